// The floor of the program's start-up: a window that shows what the main window shows and
// nothing more, in the same fonts and sizes: the menu bar with its one caption, the two
// tool buttons with their pictures, the text area and the status line. No dialogs, no
// settings store, no menu items behind the caption.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolButton>

#include "gui/appearance.h"
#include "idleprobe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(vorn::gui::ProgramIcon());
    vorn::gui::InstallFontSubstitutes();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vorn"));
    window.setFont(vorn::gui::FormFont(vorn::gui::kFaceSystem, 13));
    window.move(505, 207);
    window.menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));

    auto* client = new QWidget(&window);
    client->setFixedSize(206, 229);
    window.setCentralWidget(client);
    const QIcon icons[] = {vorn::gui::OpenFolderIcon(), vorn::gui::FloppyIcon()};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QToolButton(client);
        button->setGeometry(1 + 29 * i, 0, 28, 28);
        button->setIcon(icons[i]);
        button->setIconSize(QSize(20, 20));
    }
    auto* memo = new QPlainTextEdit(client);
    memo->setGeometry(4, 32, 198, 193);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* status = new QStatusBar(&window);
    status->setFixedHeight(20);
    status->setSizeGripEnabled(false);
    status->setFont(vorn::gui::FormFont(vorn::gui::kFacePGothic, 12));
    window.setStatusBar(status);

    window.show();
    IdleProbe probe(&window);
    return app.exec();
}
