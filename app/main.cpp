#include <QApplication>

#include "app/application.h"
#include "app/commandline.h"
#include "app/vornMain.h"
#include "os/signalhold.h"
#include "os/startfolder.h"

int main(int argc, char** argv) {
    // A file past the file-size limit fails its write and is reported, as a full disk is;
    // no signal ends the program with the user's work.
    vorn::os::PrepareProcessSignals(vorn::os::BrokenPipes::EndTheProcess);
    // Started with nothing to open in the folder of its own files, as its Start-menu entry
    // starts it: the user's Documents instead.
    if (argc == 1) vorn::os::LeaveProgramFolder();
    vorn::gui::PrepareForAnswer(argc, argv);
    QApplication app(argc, argv);
    // Before anything else: --help and --version end the program here, and so does an
    // argument it does not take, with no window made and the settings untouched.
    const vorn::gui::CommandLine command =
        vorn::gui::ReadCommandLine(QCoreApplication::arguments(), argc, argv);
    if (command.exitStatus) return *command.exitStatus;
    vorn::gui::InitialiseApplication();
    vorn::gui::Forms forms(command.listFile);
    SDIAppForm->show();
    return app.exec();
}
