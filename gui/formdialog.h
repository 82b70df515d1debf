#pragma once

// What the program's dialogs share: a fixed frame with a close box only, Escape that does
// nothing (none of them has a cancel button), and centring on the screen.

#include <QDialog>

class QWidget;

namespace vorn::gui {

// Moves `window` so that its frame sits in the middle of its screen's free area.
void CentreOnScreen(QWidget* window);

// Puts the top-left corner of `window`'s frame at `topLeft` on the screen, where a form's
// designed position puts it. Call it once the window is built, before it is first shown.
void PlaceWindow(QWidget* window, QPoint topLeft);

class FormDialog : public QDialog {
    Q_OBJECT

public:
    explicit FormDialog(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vorn::gui
