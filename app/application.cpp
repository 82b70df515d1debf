#include "app/application.h"

#include <QApplication>

#include "app/about/About.h"
#include "app/vornMain.h"
#include "gui/appearance.h"
#include "settings/setup.h"

namespace vorn::gui {

void InitialiseApplication() {
    QApplication::setApplicationName(QStringLiteral("Vorn"));
    // Ties the windows to the installed desktop entry (its icon and name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.mirtland.Vorn"));
    QApplication::setWindowIcon(ProgramIcon());
    InstallFontSubstitutes();
}

Forms::Forms() {
    // The main window's creation performs the settings store's start-up step; the
    // settings dialog, created after it, reads what that step may have just written.
    SDIAppForm = new TSDIAppForm();
    AboutBox = new TAboutBox(SDIAppForm);
    Setup1 = new TSetup1(SDIAppForm);
}

Forms::~Forms() {
    delete SDIAppForm;  // owns the two dialogs
    SDIAppForm = nullptr;
    AboutBox = nullptr;
    Setup1 = nullptr;
}

}  // namespace vorn::gui
