#pragma once

// Qt's own texts (the open dialog's buttons and labels, the text area's context menu) in
// the language of the user's desktop. The program's own texts are Japanese whatever the
// language; only what Qt draws itself follows it.

#include <QString>

namespace vorn::gui {

// Loads Qt's translation for the system's locale, once: on Windows from the folder
// "translations" beside the program, elsewhere from Qt's own translations folder. Without
// a translation for that language Qt's texts stay English. Returns the file it loaded, or
// an empty string.
QString InstallQtTranslation();

}  // namespace vorn::gui
