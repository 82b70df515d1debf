#pragma once

// What assistive technology is told beyond what Qt's widgets tell it themselves: the role of
// a plain panel of tool buttons, the text of a status bar that paints its message itself,
// and, for each menu item, its hint and its shortcut as screen readers read them.

#include <QStatusBar>
#include <QString>
#include <QWidget>

namespace vorn::gui {

// Makes Qt ask this program first for the accessible interfaces of its tool bar, its status
// line and its menu items. Qt keeps the first interface it made for an object, so this is
// called before any is asked for; the tool bar and the status line call it themselves.
void InstallAccessibleInterfaces();

// A panel that holds tool buttons at places of their own, known to assistive technology as
// a tool bar (a plain widget would be a nameless filler).
class ToolBarPanel final : public QWidget {
    Q_OBJECT

public:
    explicit ToolBarPanel(QWidget* parent = nullptr);
};

// A status bar whose message assistive technology reads as its name and its text, and
// hears of when it changes.
class StatusLine final : public QStatusBar {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

private:
    void Announce(const QString& message);

    QString announced_;  // the message assistive technology was last told of
};

}  // namespace vorn::gui
