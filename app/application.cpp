#include "app/application.h"

#include <QApplication>
#include <QSettings>

#include "app/about/About.h"
#include "app/vornMain.h"
#include "gui/appearance.h"
#include "gui/translation.h"
#include "settings/setup.h"

namespace vorn::gui {

void InitialiseApplication() {
    QApplication::setApplicationName(QStringLiteral("Vorn"));
    // Ties the windows to the installed desktop entry (its icon and name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.mirtland.Vorn"));
    QApplication::setWindowIcon(ProgramIcon());
    InstallFontSubstitutes();
    InstallQtTranslation();
    KeepNoQtSettings();
}

void KeepNoQtSettings() {
    // Qt's widgets keep state of their own through QSettings (the file dialog its history,
    // last folder and column widths), read when they are built and written when they go.
    // The program's configuration is its settings store alone: such files are given a
    // folder below the program's own file, which can never exist, so nothing is read from
    // them and nothing is written.
    const QString nowhere = QCoreApplication::applicationFilePath() + QStringLiteral("/settings");
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(format, scope, nowhere);
        }
    }
}

Forms::Forms(const std::optional<std::string>& listFile) {
    // The main window's creation performs the settings store's start-up step; the
    // settings dialog, created after it, reads what that step may have just written.
    SDIAppForm = new TSDIAppForm(nullptr, listFile);
    AboutBox = new TAboutBox(SDIAppForm);
    Setup1 = new TSetup1(SDIAppForm);
    mainWindow_ = SDIAppForm;
}

Forms::~Forms() {
    // The globals name these windows unless a later set of forms has taken them over.
    if (SDIAppForm == mainWindow_) {
        SDIAppForm = nullptr;
        AboutBox = nullptr;
        Setup1 = nullptr;
    }
    delete mainWindow_;
}

}  // namespace vorn::gui
