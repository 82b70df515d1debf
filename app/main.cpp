#include <QApplication>

#include "app/application.h"
#include "app/vornMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vorn::gui::InitialiseApplication();
    vorn::gui::Forms forms;
    SDIAppForm->show();
    return app.exec();
}
