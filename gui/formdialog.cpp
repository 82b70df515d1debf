#include "gui/formdialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>

namespace vorn::gui {

void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void PlaceWindow(QWidget* window, QPoint topLeft) {
    // Qt takes the position of a window that does not exist yet as its frame's; but when
    // the window changes size after it has been made, as a window sized by its layout does
    // when it is first shown, the position is taken as the client area's from then on. So
    // the window gets its final size first.
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    window->move(topLeft);
}

FormDialog::FormDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
}

void FormDialog::keyPressEvent(QKeyEvent* event) {
    // No button is a cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace vorn::gui
