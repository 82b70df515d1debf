#pragma once

// What assistive technology is told beyond what Qt's widgets tell it themselves: the role of
// a plain panel of tool buttons, and the text of a status bar that paints its message itself.

#include <QStatusBar>
#include <QString>
#include <QWidget>

namespace vorn::gui {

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
