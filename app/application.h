#pragma once

// Start-up: the application's title, then the three windows, each created once, in the
// order main window, About box, settings dialog.

#include <optional>
#include <string>

class QWidget;

namespace vorn::gui {

// Sets the title, the icon, the font substitutes and Qt's translation on the running
// QApplication.
void InitialiseApplication();
// Keeps Qt's own QSettings files from being read or written.
void KeepNoQtSettings();

// Owns the three windows for as long as it lives; the globals SDIAppForm, AboutBox and
// Setup1 point at them meanwhile. With `listFile`, the main window loads that list at
// start-up in place of the one the settings name.
class Forms {
public:
    explicit Forms(const std::optional<std::string>& listFile = std::nullopt);
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;
    ~Forms();

private:
    QWidget* mainWindow_ = nullptr;  // owns the two dialogs
};

}  // namespace vorn::gui
