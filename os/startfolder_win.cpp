// The folder the program starts its work in, on Windows.

#include <windows.h>
// windows.h first: shlobj.h needs its definitions.
#include <shlobj.h>

#include <string>

#include "os/startfolder.h"

namespace vorn::os {
namespace {

// The folder's identity: its volume and its file index, the same for every spelling of
// its name (case, short names, a trailing backslash).
bool FolderIdentity(const wchar_t* path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE folder = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(folder, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(folder);
    return known;
}

}  // namespace

bool LeaveProgramFolder() {
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (n == 0) return false;
        if (n < program.size()) {
            program.resize(n);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::size_t slash = program.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return false;
    program.resize(slash + 1);

    BY_HANDLE_FILE_INFORMATION own;
    BY_HANDLE_FILE_INFORMATION current;
    if (!FolderIdentity(program.c_str(), own) || !FolderIdentity(L".", current)) return false;
    if (own.dwVolumeSerialNumber != current.dwVolumeSerialNumber ||
        own.nFileIndexHigh != current.nFileIndexHigh ||
        own.nFileIndexLow != current.nFileIndexLow) {
        return false;
    }
    wchar_t documents[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, documents))) {
        return false;
    }
    return SetCurrentDirectoryW(documents) != 0;
}

}  // namespace vorn::os
