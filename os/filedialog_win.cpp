// The system's open dialog, GetOpenFileNameW.

#include <windows.h>
// windows.h first: commdlg.h needs its definitions.
#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "os/filedialog.h"

namespace vorn::os {

std::optional<std::wstring> ChooseFileToOpen(void* owner, const std::wstring& filter,
                                             const std::wstring& directory,
                                             const std::wstring& fileName) {
    // Room for the longest path the system takes.
    std::vector<wchar_t> file(32768, L'\0');
    if (fileName.size() < file.size()) std::copy(fileName.begin(), fileName.end(), file.begin());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    HWND ownerWindow = static_cast<HWND>(owner);
    ofn.hwndOwner = ownerWindow && IsWindow(ownerWindow) ? ownerWindow : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = directory.c_str();
    // No title or default extension of its own; the read-only box hidden. Without
    // OFN_NOCHANGEDIR the chosen file's folder becomes the current directory.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    return std::wstring(file.data());
}

}  // namespace vorn::os
