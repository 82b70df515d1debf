// The program's own start-up, as app/main.cpp does it, reporting when it is idle.

#include <QApplication>

#include "app/application.h"
#include "app/vornMain.h"
#include "idleprobe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vorn::gui::InitialiseApplication();
    vorn::gui::Forms forms;
    SDIAppForm->show();
    IdleProbe probe(SDIAppForm);
    return app.exec();
}
