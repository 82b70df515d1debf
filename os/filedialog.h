#pragma once

// The system's own dialog for choosing a file to open, where the system has one that its
// users expect (Windows).

#include <optional>
#include <string>

namespace vorn::os {

#ifdef _WIN32
// Shows the system's open dialog, modal to `owner` when it is one of the system's windows
// (a window handle; null or anything else, such as a window of Qt's offscreen platform,
// makes the dialog stand alone). `filter` is the dialog's list of file types: pairs of a
// label and its pattern, each ended by NUL, the list by another NUL; the first is selected.
// It starts in `directory` with `fileName` filled in. Returns the chosen file's full path,
// nothing when the user cancels. A typed name is taken as it stands, whether or not such a
// file exists.
std::optional<std::wstring> ChooseFileToOpen(void* owner, const std::wstring& filter,
                                             const std::wstring& directory,
                                             const std::wstring& fileName);
#endif

}  // namespace vorn::os
