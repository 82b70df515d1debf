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

// How the keyboard reaches the address list, which the Tab key does not: F6 moves the focus
// between the tool bar and the list. Read with the tool bar, where the focus starts, and
// with the list.
inline const QString kToolBarDescription = QStringLiteral("F6 キーでアドレスリストへ移動します");
inline const QString kAddressListDescription = QStringLiteral("F6 キーでツールバーへ戻ります");

// The accessible name of a file-name field: what the file is for, then "ファイル名".
inline QString FileNameFieldName(const QString& target) {
    return target + QStringLiteral("のファイル名");
}

// The accessible name of the label before a file-name field: what the file is for, then the
// label's own text. Screen readers read a field by the label tied to it, so the five labels
// "ﾌｧｲﾙ名" are told apart by their names.
inline QString FileNameLabelName(const QString& target, const QString& labelText) {
    return target + QLatin1Char(' ') + labelText;
}

}  // namespace vorn::gui
