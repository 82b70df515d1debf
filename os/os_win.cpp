// The Windows back end of os/; output files are os/atomicfile.cpp.
// Names are bytes in the ANSI code page and go to the ANSI entry points unchanged; every
// file is read in binary.

#include <windows.h>
// windows.h first: the headers below need its definitions.
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/codepage.h"
#include "os/filesystem.h"
#include "os/os.h"

namespace vorn::os {
namespace {

using fs::Failure;
using fs::HasDrive;

constexpr int kTempAttempts = 100;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Positions of the separators of `path`, skipping the second byte of a double-byte
// character of the ANSI code page (which may be 0x5C, the backslash, in Shift-JIS).
std::vector<std::size_t> Separators(const std::string& path) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsDBCSLeadByte(c) && i + 1 < path.size()) {
            ++i;
        } else if (IsSeparator(path[i])) {
            at.push_back(i);
        }
    }
    return at;
}

// Length of the part of `path` that names a root: "C:", "C:\", "\", "\\server\share\".
std::size_t RootLength(const std::string& path) {
    if (HasDrive(path)) return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        std::vector<std::size_t> at = Separators(path);
        // \\server\share\ : the fourth separator ends the root.
        return at.size() >= 4 ? at[3] + 1 : path.size();
    }
    if (!path.empty() && IsSeparator(path[0])) return 1;
    return 0;
}

HANDLE OsHandle(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A name for the lock of `directory`, the same for every spelling of that folder.
bool LockName(const std::string& directory, std::string& name) {
    HANDLE dir = CreateFileA(directory.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool isDirectory = GetFileInformationByHandle(dir, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    char buffer[MAX_PATH * 2];
    DWORD n = GetFinalPathNameByHandleA(dir, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    CloseHandle(dir);
    if (!isDirectory) return false;
    std::string path = n > 0 && n < sizeof buffer ? std::string(buffer, n) : directory;
    // Folder names compare without regard to case; a hash keeps the name short and free
    // of backslashes, which kernel object names may not hold.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : path) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z') u = static_cast<unsigned char>(u - 'A' + 'a');
        if (u == '/') u = '\\';
        hash = (hash ^ u) * 0x100000001b3ull;
    }
    name = "Vorn.DirectoryLock." + fs::Hex8(static_cast<std::uint32_t>(hash >> 32)) +
           fs::Hex8(static_cast<std::uint32_t>(hash));
    return true;
}

// The named mutex that stands for the lock of `directory`; null when there is none.
HANDLE LockMutex(const std::string& directory) {
    std::string name;
    if (!LockName(directory, name)) return nullptr;
    return CreateMutexA(nullptr, FALSE, name.c_str());
}

// A wait's outcome that holds the mutex: its release, or its holder's end.
bool Acquired(DWORD result) {
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

// A time for WaitForSingleObject: whole milliseconds, short of INFINITE.
DWORD WaitMilliseconds(std::chrono::milliseconds time) {
    return static_cast<DWORD>(std::clamp<long long>(time.count(), 0, INFINITE - 1));
}

}  // namespace

InputFile::~InputFile() {
    if (owned_ && fd_ >= 0) _close(fd_);
}

bool InputFile::Open(const std::string& name, bool regularOnly, IoError& error) {
    if (name.empty()) {
        error = Failure(IoFailure::EmptyName);
        return false;
    }
    DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = Failure(IoFailure::IsDirectory);
        return false;
    }
    // While the file is read, others may read it too but not write it; a file that
    // another program holds open for writing does not open.
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = fs::LastSystemError();
        return false;
    }
    if (regularOnly && GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        error = Failure(IoFailure::NotRegular);
        return false;
    }
    int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        error = Failure(IoFailure::Other);
        return false;
    }
    fd_ = fd;
    owned_ = true;
    return true;
}

void InputFile::OpenStandardInput() {
    // Binary, so that CR LF and the byte 1A reach the reader as they stand.
    _setmode(0, _O_BINARY);
    fd_ = 0;
    owned_ = false;
}

long long InputFile::Read(char* buffer, std::size_t size, IoError& error) {
    HANDLE handle = OsHandle(fd_);
    if (handle == INVALID_HANDLE_VALUE) {
        error = fs::SystemError(ERROR_INVALID_HANDLE);
        return -1;
    }
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle, buffer, chunk, &got, nullptr)) {
        DWORD code = GetLastError();
        // The writing end of a pipe was closed: the end of the input.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
        error = fs::SystemError(code);
        return -1;
    }
    return got;
}

long long InputFile::Size() const {
    if (fd_ < 0) return -1;
    HANDLE handle = OsHandle(fd_);
    LARGE_INTEGER size;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileSizeEx(handle, &size)) {
        return -1;
    }
    return size.QuadPart;
}

PathKind KindOf(const std::string& path) {
    if (path.empty()) return PathKind::Missing;
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
    HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return PathKind::File;  // exists, but in use
    DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? PathKind::File : PathKind::Other;
}

// The read-only attribute of a file. On folders Windows ignores it (Explorer sets it on
// customised ones), so a folder is never read-only here.
bool IsMarkedReadOnly(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether a file can be created in the folder is decided by its security, which only an
// attempt answers reliably: a probe file that vanishes when closed.
bool IsWritableDirectory(const std::string& path) {
    if (KindOf(path) != PathKind::Directory) return false;
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string probe = JoinPath(path, ".vorn-probe-" + fs::UniqueHex());
        HANDLE handle = CreateFileA(
            probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            return true;
        }
        DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    const std::size_t root = RootLength(path);
    std::vector<std::size_t> at = Separators(path);
    at.push_back(path.size());
    for (std::size_t end : at) {
        if (end <= root || (end > 0 && end < path.size() && IsSeparator(path[end - 1]))) {
            continue;  // the root itself, or a doubled separator
        }
        std::string prefix = path.substr(0, end);
        if (!CreateDirectoryA(prefix.c_str(), nullptr)) {
            DWORD code = GetLastError();
            if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) return false;
            // Access to a folder that exists may be refused above the user's own: only the
            // last one has to be there in the end.
        }
    }
    return KindOf(path) == PathKind::Directory;
}

// A named mutex per folder: every copy of the program that locks the same folder waits
// for it. A copy that dies holding it leaves it abandoned, and the next one takes it over.
DirectoryLock::DirectoryLock(const std::string& directory) {
    HANDLE mutex = LockMutex(directory);
    if (!mutex) return;
    if (!Acquired(WaitForSingleObject(mutex, INFINITE))) {
        CloseHandle(mutex);
        return;
    }
    mutex_ = mutex;
}

// The wait is cut in two at wait.noticeAfter, where `waiting` is told.
DirectoryLock::DirectoryLock(const std::string& directory, const LockWait& wait) {
    HANDLE mutex = LockMutex(directory);
    if (!mutex) return;
    const DWORD limit = WaitMilliseconds(wait.limit);
    const DWORD notice = std::min(WaitMilliseconds(wait.noticeAfter), limit);
    DWORD result = WaitForSingleObject(mutex, notice);
    if (result == WAIT_TIMEOUT && notice < limit) {
        if (wait.waiting) wait.waiting();
        result = WaitForSingleObject(mutex, limit - notice);
    }
    if (!Acquired(result)) {
        timedOut_ = result == WAIT_TIMEOUT;
        CloseHandle(mutex);
        return;
    }
    mutex_ = mutex;
}

DirectoryLock::~DirectoryLock() {
    if (mutex_) {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
}

// The roaming application data folder (%APPDATA%).
bool CheckPrivatePath(const std::string&, IoError&) {
    return true;
}

bool CheckUnalterablePath(const std::string&, IoError&) {
    return true;
}

std::string UserConfigDirectory() {
    const char* appdata = std::getenv("APPDATA");
    if (appdata && appdata[0] && RootLength(appdata) > 1) return appdata;
    char buffer[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        return buffer;
    }
    return {};
}

std::string ParentDirectory(const std::string& path) {
    const std::size_t root = RootLength(path);
    std::vector<std::size_t> at = Separators(path);
    if (at.empty() || at.back() < root) {
        if (root > 0) return path.substr(0, root);  // "C:name", "\\server\share\name"
        return ".";
    }
    return path.substr(0, at.back());
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    std::vector<std::size_t> at = Separators(directory);
    bool endsWithSeparator = !at.empty() && at.back() + 1 == directory.size();
    bool driveOnly = directory.size() == 2 && HasDrive(directory);
    if (endsWithSeparator || driveOnly) return directory + name;
    return directory + "\\" + name;
}

}  // namespace vorn::os

namespace vorn::os {

std::string AnsiToUtf8(std::string_view bytes) {
    if (bytes.empty()) return {};
    // ANSI code page to UTF-16: a byte the code page does not define becomes the
    // replacement character rather than ending the text.
    const int inSize = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, bytes.data(), inSize, nullptr, 0);
    if (wideSize <= 0) return std::string(bytes);
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), inSize, wide.data(), wideSize);
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string(bytes);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, text.data(), size, nullptr, nullptr);
    return text;
}

std::string Utf8ToAnsi(std::string_view utf8, bool* exact) {
    if (exact) *exact = true;
    // UTF-8 needs no conversion, and takes no question about characters it lacks.
    if (utf8.empty() || GetACP() == CP_UTF8) return std::string(utf8);
    const int inSize = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX));
    const int wideSize = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inSize, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(wideSize, 0)), L'\0');
    if (wideSize > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inSize, wide.data(), wideSize);
    // Without a look-alike, a missing character becomes the default one, which tells.
    const DWORD flags = exact ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    BOOL* const tellDefault = exact ? &usedDefault : nullptr;
    const int size = wideSize > 0 ? WideCharToMultiByte(CP_ACP, flags, wide.data(), wideSize,
                                                        nullptr, 0, nullptr, tellDefault)
                                  : 0;
    if (size > 0 && !usedDefault) {
        std::string text(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_ACP, flags, wide.data(), wideSize, text.data(), size, nullptr,
                            tellDefault);
        if (!usedDefault) return text;
    }
    if (exact) *exact = false;
    return {};
}

}  // namespace vorn::os
