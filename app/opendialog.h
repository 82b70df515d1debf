#pragma once

// The system's own open dialog, which the main window uses on Windows (where users expect
// it); elsewhere, and in tests that drive Qt's dialog, the main window uses Qt's.

#include <QString>
#include <QStringList>

class QWidget;

namespace vorn::gui {

// Whether the main window shows the system's open dialog: on Windows unless switched off.
bool UseSystemOpenDialog();
void SetUseSystemOpenDialog(bool use);

#ifdef Q_OS_WIN
// Shows the system's open dialog, modal to `owner`: `filters` as "label (pattern)" entries
// whose pattern is the text in the last brackets, the first entry selected; it starts in
// `directory` with `fileName` filled in. Returns the chosen file's full path, empty when
// the user cancels. A typed name is taken as it stands, whether or not such a file exists.
QString RunSystemOpenDialog(QWidget* owner, const QStringList& filters, const QString& directory,
                            const QString& fileName);
#endif

}  // namespace vorn::gui
