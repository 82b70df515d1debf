#include "gui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vorn::gui {

namespace {

// The status line's message as a text of its own: screen readers read a status bar by its
// text, and Qt's status bar offers none.
class StatusLineInterface final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusLineInterface(QStatusBar* bar)
        : QAccessibleWidget(bar, QAccessible::StatusBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name && widget()->accessibleName().isEmpty()) return Message();
        return QAccessibleWidget::text(type);
    }

    // The text: the message, read only, without a cursor or a selection.
    QString text(int startOffset, int endOffset) const override {
        return Message().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Message().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }

private:
    QString Message() const { return static_cast<QStatusBar*>(widget())->currentMessage(); }
};

QAccessibleInterface* InterfaceOf(const QString& className, QObject* object) {
    if (className == QLatin1String(ToolBarPanel::staticMetaObject.className())) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ToolBar);
    }
    if (className == QLatin1String(StatusLine::staticMetaObject.className())) {
        return new StatusLineInterface(static_cast<QStatusBar*>(object));
    }
    return nullptr;
}

// Before any interface of the widgets is asked for: Qt keeps the first one it made.
void InstallInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(InterfaceOf);
        return true;
    }();
    (void)installed;
}

}  // namespace

ToolBarPanel::ToolBarPanel(QWidget* parent) : QWidget(parent) {
    InstallInterfaces();
}

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent) {
    InstallInterfaces();
    connect(this, &QStatusBar::messageChanged, this, &StatusLine::Announce);
}

void StatusLine::Announce(const QString& message) {
    if (message == announced_) return;
    // The whole text replaced; the name, which is the message, changes with it.
    QAccessibleTextUpdateEvent text(this, 0, announced_, message);
    QAccessible::updateAccessibility(&text);
    announced_ = message;
}

}  // namespace vorn::gui
