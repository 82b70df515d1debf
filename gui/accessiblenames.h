#pragma once

// Names that assistive technology reads for controls whose own text does not say what
// they hold.

#include <QString>

namespace vorn::gui {

// The main window's text area, and the settings dialog's field for the name of the file
// that fills it.
inline const QString kAddressListName = QStringLiteral("アドレスリスト");

// The main window's bar of tool buttons.
inline const QString kToolBarName = QStringLiteral("ツールバー");

// The accessible name of a file-name field: what the file is for, then "ファイル名".
inline QString FileNameFieldName(const QString& target) {
    return target + QStringLiteral("のファイル名");
}

}  // namespace vorn::gui
