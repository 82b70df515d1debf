// The floor of start-up: an empty QMainWindow of the given size, shown.

#include <QApplication>
#include <QMainWindow>
#include <cstdlib>

#include "idleprobe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    if (argc >= 3) window.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    window.show();
    IdleProbe probe(&window);
    return app.exec();
}
