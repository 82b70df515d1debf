#include <QDir>
#include <QWidget>
#include <string>

#include "app/opendialog.h"
#include "os/filedialog.h"

namespace vorn::gui {
namespace {

bool& UseSystem() {
    static bool use = true;
    return use;
}

// "label (pattern)" becomes label, NUL, pattern, NUL.
void AppendFilter(std::wstring& out, const QString& entry) {
    const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
    const qsizetype close = entry.lastIndexOf(QLatin1Char(')'));
    const QString pattern =
        open >= 0 && close > open ? entry.mid(open + 1, close - open - 1) : QStringLiteral("*.*");
    out += entry.toStdWString();
    out += L'\0';
    out += pattern.toStdWString();
    out += L'\0';
}

}  // namespace

bool UseSystemOpenDialog() {
    return UseSystem();
}

void SetUseSystemOpenDialog(bool use) {
    UseSystem() = use;
}

QString RunSystemOpenDialog(QWidget* owner, const QStringList& filters, const QString& directory,
                            const QString& fileName) {
    std::wstring filter;
    for (const QString& entry : filters) AppendFilter(filter, entry);
    filter += L'\0';
    const std::wstring initialDir = QDir::toNativeSeparators(directory).toStdWString();
    // The owner's window as the system knows it (on Qt's offscreen platform, none of the
    // system's).
    void* ownerWindow = owner ? reinterpret_cast<void*>(owner->window()->winId()) : nullptr;
    const std::optional<std::wstring> chosen =
        os::ChooseFileToOpen(ownerWindow, filter, initialDir, fileName.toStdWString());
    return chosen ? QString::fromStdWString(*chosen) : QString();
}

}  // namespace vorn::gui
