#include "gui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>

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

// A menu item as Qt's own interface shows it, and besides: described by its hint (the
// status tip that the status line shows while it is highlighted), which screen readers read
// after its name, and with its key binding in the form AT-SPI readers take apart,
// "mnemonic;path;accelerator", so that the shortcut is read with the item ("終了(X)", then
// "Alt+X").
class MenuItemInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemInterface(QWidget* owner, QAction* action) : owner_(owner), action_(action) {}

    bool isValid() const override { return owner_ && action_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(owner_.data());
    }
    // A submenu is the only child.
    int childCount() const override { return Submenu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && Submenu() ? QAccessible::queryAccessibleInterface(Submenu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && Submenu() && child->object() == Submenu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* menu = child(0);
        return menu && menu->rect().contains(x, y) ? menu : nullptr;
    }

    QString text(QAccessible::Text type) const override {
        if (!action_) return {};
        switch (type) {
            case QAccessible::Name:
                return WithoutMnemonicMarks(action_->text());
            case QAccessible::Description:
                return action_->statusTip();
            case QAccessible::Accelerator:
                return !action_->shortcut().isEmpty()
                           ? action_->shortcut().toString()
                           : QKeySequence::mnemonic(action_->text()).toString();
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    // On the screen, where the menu or the menu bar shows it.
    QRect rect() const override {
        if (!isValid()) return {};
        QRect at;
        if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) {
            at = bar->actionGeometry(action_);
        } else if (auto* menu = qobject_cast<QMenu*>(owner_.data())) {
            at = menu->actionGeometry(action_);
        }
        return at.translated(owner_->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override {
        return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !owner_->isVisible() || !action_->isVisible();
        if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) {
            state.focused = bar->activeAction() == action_;
        } else if (auto* menu = qobject_cast<QMenu*>(owner_.data())) {
            state.focused = menu->activeAction() == action_;
        }
        state.hotTracked =
            owner_->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, owner_) != 0;
        state.disabled = action_->isSeparator() || !action_->isEnabled();
        state.checkable = action_->isCheckable();
        state.checked = action_->isChecked();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    // Pressing it runs its command; an item with a submenu opens or closes that.
    QStringList actionNames() const override {
        if (!action_ || action_->isSeparator()) return {};
        return {Submenu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!isValid() || !action_->isEnabled()) return;
        if (name == pressAction()) {
            action_->trigger();
            return;
        }
        if (name != showMenuAction() || !Submenu()) return;
        if (Submenu()->isVisible()) {
            Submenu()->hide();
        } else if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) {
            bar->setActiveAction(action_);
        } else if (auto* menu = qobject_cast<QMenu*>(owner_.data())) {
            menu->setActiveAction(action_);
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (!actionNames().contains(name)) return {};
        // The mnemonic is the underlined letter, which opens a menu of the menu bar together
        // with Alt and chooses an item of an open menu alone.
        QString mnemonic = QKeySequence::mnemonic(action_->text()).toString();
        if (!qobject_cast<QMenuBar*>(owner_.data())) mnemonic = mnemonic.section(u'+', -1);
        const QString accelerator = action_->shortcut().toString();
        if (mnemonic.isEmpty() && accelerator.isEmpty()) return {};
        return {mnemonic, QString(), accelerator};
    }

private:
    QMenu* Submenu() const { return action_ ? action_->menu<QMenu*>() : nullptr; }

    // "終了(&X)" as it reads: without the "&" that marks the mnemonic, "&&" as "&".
    static QString WithoutMnemonicMarks(const QString& text) {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'&' && i + 1 < text.size()) ++i;
            out += text[i];
        }
        return out;
    }

    QPointer<QWidget> owner_;  // the menu or the menu bar that shows it
    QPointer<QAction> action_;
};

// The menu or menu bar that shows `action`, if any does.
QWidget* MenuOf(QAction* action) {
    for (QObject* object : action->associatedObjects()) {
        if (qobject_cast<QMenu*>(object) || qobject_cast<QMenuBar*>(object)) {
            return static_cast<QWidget*>(object);
        }
    }
    return nullptr;
}

QAccessibleInterface* InterfaceOf(const QString& className, QObject* object) {
    if (className == QLatin1String(ToolBarPanel::staticMetaObject.className())) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ToolBar);
    }
    if (className == QLatin1String(StatusLine::staticMetaObject.className())) {
        return new StatusLineInterface(static_cast<QStatusBar*>(object));
    }
    if (className == QLatin1String(QAction::staticMetaObject.className())) {
        auto* action = static_cast<QAction*>(object);
        // An action shown by no menu is no menu item; Qt then asks again once one shows it.
        if (QWidget* menu = MenuOf(action)) return new MenuItemInterface(menu, action);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(InterfaceOf);
        return true;
    }();
    (void)installed;
}

ToolBarPanel::ToolBarPanel(QWidget* parent) : QWidget(parent) {
    InstallAccessibleInterfaces();
}

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent) {
    InstallAccessibleInterfaces();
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
