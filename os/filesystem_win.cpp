// The output file's system calls on Windows. Names are bytes in the ANSI code page and go
// to the ANSI entry points unchanged; every file is written in binary.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "os/filesystem.h"
#include "os/os.h"

namespace vorn::os::fs {

// The name as the system resolves it, and a device or pipe opened to tell it apart.
struct NativeTarget {
    std::string path;   // what a plain open of the name writes to: links followed
    NativeFile opened;  // a device or pipe, for the output to take over
};

void NativeTargetDeleter::operator()(NativeTarget* native) const {
    delete native;
}

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

namespace {

constexpr int kTempAttempts = 100;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's description of a Windows error code, as UTF-8.
std::string SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer) {
        int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr,
                                       nullptr);
        if (size > 0) {
            text.resize(static_cast<std::size_t>(size));
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), text.data(), size, nullptr,
                                nullptr);
        }
    }
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) text = "Windows error " + std::to_string(code);
    return text;
}

// The last part of `path`, skipping the second byte of a double-byte character of the
// ANSI code page (which may be 0x5C, the backslash, in Shift-JIS).
std::string BaseName(const std::string& path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;
        } else if (path[i] == '\\' || path[i] == '/') {
            start = i + 1;
        }
    }
    if (start == 0 && HasDrive(path)) start = 2;
    return path.substr(start);
}

// A path that the ANSI entry points accept, from what GetFinalPathNameByHandleA returns.
std::string WithoutLongPrefix(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
    if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

std::string FullPath(const std::string& name) {
    DWORD n = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
    if (n == 0) return name;
    std::string full(n, '\0');
    n = GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return name;
    full.resize(n);
    return full;
}

bool Seek(HANDLE file, std::uint64_t offset, IoError& error) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) return true;
    error = LastSystemError();
    return false;
}

// Gives the open file `file` the access control list of the file at `path`: what the
// old file allowed and refused, the new one does.
bool CopyAccessControl(const std::string& path, HANDLE file) {
    DWORD needed = 0;
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return false;
    std::vector<unsigned char> descriptor(needed);
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                          &needed)) {
        return false;
    }
    return SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor.data()) != FALSE;
}

}  // namespace

IoError SystemError(unsigned long code) {
    IoError e;
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_DRIVE:
            e.kind = IoFailure::NotFound;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            e.kind = IoFailure::AccessDenied;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE:
            e.kind = IoFailure::DiskFull;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            e.kind = IoFailure::NameTooLong;
            break;
        default:
            e.kind = IoFailure::Other;
            break;
    }
    e.detail = SystemMessage(code);
    return e;
}

IoError LastSystemError() {
    return SystemError(GetLastError());
}

std::string Hex8(std::uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xf];
        value >>= 4;
    }
    return text;
}

std::string UniqueHex() {
    static std::atomic<std::uint32_t> counter{0};
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    std::uint64_t mix = static_cast<std::uint64_t>(ticks.QuadPart) ^
                        (static_cast<std::uint64_t>(GetCurrentProcessId()) << 20) ^
                        (static_cast<std::uint64_t>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
    mix ^= mix >> 29;
    mix *= 0xBF58476D1CE4E5B9ull;
    mix ^= mix >> 32;
    return Hex8(static_cast<std::uint32_t>(mix));
}

NativeFile::NativeFile(NativeFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

NativeFile::~NativeFile() {
    if (handle_) CloseHandle(handle_);
}

bool NativeFile::isOpen() const {
    return handle_ != nullptr;
}

bool NativeFile::WriteAll(std::string_view bytes, IoError& error) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, data, chunk, &written, nullptr)) {
            error = LastSystemError();
            return false;
        }
        if (written == 0) {
            error = SystemError(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool NativeFile::WriteAllAt(std::string_view bytes, std::uint64_t offset, IoError& error) {
    return Seek(handle_, offset, error) && WriteAll(bytes, error);
}

long long NativeFile::ReadAt(char* buffer, std::size_t size, std::uint64_t offset, IoError& error) {
    if (!Seek(handle_, offset, error)) return -1;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD read = 0;
    if (ReadFile(handle_, buffer, chunk, &read, nullptr)) return read;
    error = LastSystemError();
    return -1;
}

// Setting the end of the file past its old end allocates the room for it.
bool NativeFile::Reserve(std::uint64_t size, IoError& error) {
    LARGE_INTEGER current;
    if (!GetFileSizeEx(handle_, &current)) {
        error = LastSystemError();
        return false;
    }
    const std::uint64_t oldSize = static_cast<std::uint64_t>(current.QuadPart);
    if (size <= oldSize || Truncate(size, error)) return true;
    IoError cut;
    if (Truncate(oldSize, cut)) error.unchanged = true;
    return false;
}

bool NativeFile::Truncate(std::uint64_t size, IoError& error) {
    if (!Seek(handle_, size, error)) return false;
    if (SetEndOfFile(handle_)) return true;
    error = LastSystemError();
    return false;
}

bool NativeFile::Sync(IoError& error) {
    if (FlushFileBuffers(handle_)) return true;
    error = LastSystemError();
    return false;
}

bool NativeFile::Close(IoError& error) {
    HANDLE handle = handle_;
    handle_ = nullptr;
    if (CloseHandle(handle)) return true;
    error = LastSystemError();
    return false;
}

bool InspectTarget(const std::string& name, OutputTarget& target, IoError& error) {
    target.native.reset(new NativeTarget);
    std::string& path = target.native->path;
    // Resolved against the current folder now, so that the file lands where the name
    // pointed when it was opened.
    path = FullPath(name);
    // "\\.\NUL", "\\.\COM1": devices have no attributes to look at.
    const bool deviceName = path.rfind("\\\\.\\", 0) == 0;
    DWORD attributes = 0;
    if (!deviceName) {
        attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            DWORD code = GetLastError();
            // A new file; a missing folder is reported when the temporary file is created.
            if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
                error = SystemError(code);
                return false;
            }
            target.kind = OutputKind::Missing;
            return true;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            target.kind = OutputKind::Directory;
            return true;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            target.kind = OutputKind::Regular;
            target.markedReadOnly = true;
            return true;
        }
    }
    // Opening for writing (without truncating) proves that the file may be written, and
    // tells a file on a disk from a device or a pipe, which stays open for the output.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastSystemError();
        return false;
    }
    switch (GetFileType(file)) {
        case FILE_TYPE_CHAR:
            target.kind = OutputKind::Device;
            target.native->opened = NativeFile(file);
            return true;
        case FILE_TYPE_PIPE:
            target.kind = OutputKind::Pipe;
            target.native->opened = NativeFile(file);
            return true;
        case FILE_TYPE_DISK:
            break;
        default:
            target.kind = OutputKind::Other;
            CloseHandle(file);
            return true;
    }
    target.kind = OutputKind::Regular;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info)) target.linked = info.nNumberOfLinks > 1;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A symbolic link: write what it points to, as a plain open would.
        char buffer[MAX_PATH * 2];
        DWORD n = GetFinalPathNameByHandleA(file, buffer, sizeof buffer,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n > 0 && n < sizeof buffer) path = WithoutLongPrefix(std::string(buffer, n));
    }
    CloseHandle(file);
    return true;
}

bool MayWrite(const OutputTarget& /*target*/, IoError& /*error*/) {
    return true;  // InspectTarget opened the file for writing
}

namespace {

// Temporary files are named "." + the file's own name (at most its first 200 bytes, never
// cut inside a double-byte character of the code page) + ".vorn-" + eight hexadecimal
// digits of UniqueHex().
constexpr std::size_t kUniquePartLength = 8;

std::string CutName(const std::string& name, std::size_t size) {
    std::size_t end = 0;
    while (end < name.size()) {
        std::size_t step =
            IsDBCSLeadByte(static_cast<unsigned char>(name[end])) && end + 1 < name.size() ? 2 : 1;
        if (end + step > size) break;
        end += step;
    }
    return name.substr(0, end);
}

std::string TemporaryPrefix(const std::string& fileName) {
    constexpr std::size_t kMaxBaseName = 200;
    std::string prefix = ".";
    prefix += CutName(fileName, kMaxBaseName);
    prefix += ".vorn-";
    return prefix;
}

// Whether `name` is the name of a temporary file whose name starts with `prefix`.
bool IsTemporaryName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kUniquePartLength ||
        name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // UniqueHex() gives letters and digits only.
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
}

const std::string& PathOf(const OutputTarget& target) {
    return target.native->path;
}

}  // namespace

TempOutcome CreateTemporary(const OutputTarget& target, unsigned /*newFileMode*/, Temporary& temp,
                            IoError& error) {
    const std::string folder = ParentDirectory(PathOf(target));
    temp = Temporary();
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kTempAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temp.path = JoinPath(folder, TemporaryPrefix(BaseName(PathOf(target))) + UniqueHex());
        // Shared with no one: while it is open, no other process may delete it, which
        // tells a live writer's temporary from one that a dead process left.
        handle = CreateFileA(temp.path.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) break;
        DWORD code = GetLastError();
        temp.path.clear();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = SystemError(code);
            return code == ERROR_ACCESS_DENIED ? TempOutcome::FolderRefused : TempOutcome::Failed;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error = SystemError(ERROR_FILE_EXISTS);
        return TempOutcome::Failed;
    }
    temp.file = NativeFile(handle);
    // A new file takes the folder's inherited security; a replacement keeps the old one's.
    if (target.kind == OutputKind::Regular && !CopyAccessControl(PathOf(target), handle)) {
        error = LastSystemError();
        DiscardTemporary(temp, target);
        return TempOutcome::IdentityLost;
    }
    return TempOutcome::Created;
}

// The new file takes over the old one's hidden, system and not-indexed marks, and is
// marked for archiving as any changed file.
bool CommitTemporary(Temporary& temp, const OutputTarget& target, IoError& error) {
    if (!temp.file.Sync(error) || !temp.file.Close(error)) {
        DiscardTemporary(temp, target);
        return false;
    }
    constexpr DWORD kKept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (target.kind == OutputKind::Regular) {
        DWORD old = GetFileAttributesA(PathOf(target).c_str());
        if (old != INVALID_FILE_ATTRIBUTES && (old & kKept)) {
            SetFileAttributesA(temp.path.c_str(), (old & kKept) | FILE_ATTRIBUTE_ARCHIVE);
        }
    }
    if (!MoveFileExA(temp.path.c_str(), PathOf(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = LastSystemError();
        DiscardTemporary(temp, target);
        return false;
    }
    temp.path.clear();
    return true;
}

void DiscardTemporary(Temporary& temp, const OutputTarget& /*target*/) {
    temp.file = NativeFile();
    if (!temp.path.empty()) DeleteFileA(temp.path.c_str());
    temp.path.clear();
}

void RemoveStaleTemporaries(const OutputTarget& target) {
    const std::string folder = ParentDirectory(PathOf(target));
    const std::string prefix = TemporaryPrefix(BaseName(PathOf(target)));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(folder, prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (!IsTemporaryName(name, prefix) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        // A live writer holds its temporary open, shared with no one: this fails for it.
        DeleteFileA(JoinPath(folder, name).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void SyncFolder(const OutputTarget& /*target*/) {
    // The rename was written through (MOVEFILE_WRITE_THROUGH).
}

// The lock is one byte far past any real file's end: Windows' locks keep others from
// the bytes they cover, and this one covers none that anyone reads or writes.
bool LockForOverwrite(NativeFile& file, IoError& error) {
    constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
    const ULONGLONG deadline = GetTickCount64() + kOverwriteLockWaitSeconds * 1000ull;
    for (;;) {
        OVERLAPPED at = {};
        at.OffsetHigh = kLockOffsetHigh;
        if (LockFileEx(file.handle(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &at)) {
            return true;  // released when the file is closed
        }
        DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) return true;
        if (GetTickCount64() >= deadline) {
            error = Failure(IoFailure::Busy);
            return false;
        }
        Sleep(20);
    }
}

bool OpenScratch(NativeFile& file, std::string& folder, IoError& error) {
    char path[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof path, path);
    if (n == 0 || n > MAX_PATH) {
        folder.clear();
        error = LastSystemError();  // no folder to name
        return false;
    }
    folder.assign(path, n);
    // Named without its last backslash, as a folder is shown, unless that is a root's.
    if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        const std::string name = JoinPath(folder, "vorn-scratch-" + UniqueHex() + ".tmp");
        HANDLE handle =
            CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file = NativeFile(handle);
            return true;
        }
        DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = ScratchFailure(folder, SystemError(code));
            return false;
        }
    }
    error = ScratchFailure(folder, SystemError(ERROR_FILE_EXISTS));
    return false;
}

bool OpenInPlace(const OutputTarget& target, NativeFile& file, IoError& error) {
    HANDLE handle = CreateFileA(PathOf(target).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastSystemError();
        return false;
    }
    file = NativeFile(handle);
    return true;
}

bool OpenDirect(OutputTarget& target, NativeFile& file, IoError& error) {
    file = std::move(target.native->opened);
    if (file.isOpen()) return true;
    error = Failure(IoFailure::NotRegular);
    return false;
}

}  // namespace vorn::os::fs
