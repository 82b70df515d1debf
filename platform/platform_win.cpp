// Windows implementation of the platform layer. Names are bytes in the ANSI code page and
// go to the ANSI entry points unchanged; every file is read and written in binary.

#include <windows.h>
// windows.h first: the headers below need its definitions.
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

// windows.h maps these names to their ANSI functions; ours are the platform layer's.
#undef ReplaceFile

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/message.h"
#include "platform/platform.h"

namespace vorn::platform {
namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;
constexpr int kTempAttempts = 100;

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

IoError ErrorFromCode(DWORD code) {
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

IoError LastError() {
    return ErrorFromCode(GetLastError());
}

IoError Failure(IoFailure kind) {
    IoError e;
    e.kind = kind;
    return e;
}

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

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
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

std::string BaseName(const std::string& path) {
    std::vector<std::size_t> at = Separators(path);
    std::size_t start = at.empty() ? 0 : at.back() + 1;
    if (start == 0 && HasDrive(path)) start = 2;
    return path.substr(start);
}

// Cuts `text` to at most `size` bytes without splitting a double-byte character.
std::string TruncateBytes(const std::string& text, std::size_t size) {
    std::size_t end = 0;
    while (end < text.size()) {
        std::size_t step =
            IsDBCSLeadByte(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
        if (end + step > size) break;
        end += step;
    }
    return text.substr(0, end);
}

// A path that the ANSI entry points accept, from what GetFinalPathNameByHandleA returns.
std::string WithoutLongPrefix(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
    if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

std::uint32_t TempSuffix() {
    static std::atomic<std::uint32_t> counter{0};
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    std::uint64_t mix = static_cast<std::uint64_t>(ticks.QuadPart) ^
                        (static_cast<std::uint64_t>(GetCurrentProcessId()) << 20) ^
                        (static_cast<std::uint64_t>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
    mix ^= mix >> 29;
    mix *= 0xBF58476D1CE4E5B9ull;
    mix ^= mix >> 32;
    return static_cast<std::uint32_t>(mix);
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

std::string FullPath(const std::string& name) {
    DWORD n = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
    if (n == 0) return name;
    std::string full(n, '\0');
    n = GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return name;
    full.resize(n);
    return full;
}

bool WriteAll(HANDLE file, const char* data, std::size_t size, DWORD& errorCode) {
    while (size > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) {
            errorCode = GetLastError();
            return false;
        }
        if (written == 0) {
            errorCode = ERROR_WRITE_FAULT;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

class AtomicFile final : public OutputSink {
public:
    ~AtomicFile() override { Discard(); }

    bool Open(const std::string& name, IoError& error) {
        if (name.empty()) {
            error = Failure(IoFailure::EmptyName);
            return false;
        }
        // Resolved against the current folder now, so that the file lands where the name
        // pointed when it was opened.
        target_ = FullPath(name);
        DWORD attributes = GetFileAttributesA(target_.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            DWORD code = GetLastError();
            // A new file; a missing folder is reported when the temporary file is created.
            if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
                error = ErrorFromCode(code);
                return false;
            }
        } else {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                error = Failure(IoFailure::IsDirectory);
                return false;
            }
            if (attributes & FILE_ATTRIBUTE_READONLY) {
                error = Failure(IoFailure::ReadOnly);
                return false;
            }
            // Opening for writing (without truncating) proves that the file may be
            // replaced and that it is a file on a disk, not a device.
            HANDLE existing = CreateFileA(target_.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (existing == INVALID_HANDLE_VALUE) {
                error = LastError();
                return false;
            }
            bool disk = GetFileType(existing) == FILE_TYPE_DISK;
            if (disk && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                // A symbolic link: replace what it points to, as a plain open would write.
                char buffer[MAX_PATH * 2];
                DWORD n = GetFinalPathNameByHandleA(existing, buffer, sizeof buffer,
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
                if (n > 0 && n < sizeof buffer) target_ = WithoutLongPrefix(std::string(buffer, n));
            }
            CloseHandle(existing);
            if (!disk) {
                error = Failure(IoFailure::NotRegular);
                return false;
            }
            replacing_ = true;
        }

        std::string base = TruncateBytes(BaseName(target_), 200);
        const std::string folder = ParentDirectory(target_);
        for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
            temp_ = JoinPath(folder, "." + base + ".vorn-" + Hex8(TempSuffix()));
            file_ = CreateFileA(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ != INVALID_HANDLE_VALUE) break;
            DWORD code = GetLastError();
            temp_.clear();
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
                error = ErrorFromCode(code);
                return false;
            }
        }
        if (file_ == INVALID_HANDLE_VALUE) {
            error = ErrorFromCode(ERROR_FILE_EXISTS);
            return false;
        }
        buffer_.reserve(kWriteBufferSize);
        return true;
    }

    void Write(std::string_view bytes) override {
        if (error_ || file_ == INVALID_HANDLE_VALUE) return;
        written_ += bytes.size();
        if (buffer_.size() + bytes.size() <= kWriteBufferSize) {
            buffer_.append(bytes);
            return;
        }
        if (!Flush()) return;
        if (bytes.size() >= kWriteBufferSize) {
            DWORD code = 0;
            if (!WriteAll(file_, bytes.data(), bytes.size(), code)) Fail(code);
        } else {
            buffer_.append(bytes);
        }
    }

    bool Commit() override {
        if (file_ == INVALID_HANDLE_VALUE) {
            if (!error_) error_ = Failure(IoFailure::Other);
            return false;
        }
        if (!error_ && Flush()) {
            if (!FlushFileBuffers(file_)) Fail(GetLastError());
        }
        HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(file) && !error_) Fail(GetLastError());
        if (!error_) Replace();
        if (error_) {
            DeleteFileA(temp_.c_str());
            temp_.clear();
            return false;
        }
        temp_.clear();
        return true;
    }

    const IoError& error() const override { return error_; }
    std::uint64_t bytesWritten() const override { return written_; }

private:
    void Fail(DWORD code) {
        if (!error_) error_ = ErrorFromCode(code);
    }

    // Puts the temporary file in the target's place, as one rename that replaces it. The
    // new file takes over the old one's hidden, system and not-indexed marks, and is marked
    // for archiving as any changed file; its security is the folder's, as for any file
    // created there. (ReplaceFileA would keep the old security too, but where it fails it
    // may leave a file of its own behind.)
    void Replace() {
        constexpr DWORD kKept =
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (replacing_) {
            DWORD old = GetFileAttributesA(target_.c_str());
            if (old != INVALID_FILE_ATTRIBUTES && (old & kKept)) {
                SetFileAttributesA(temp_.c_str(), (old & kKept) | FILE_ATTRIBUTE_ARCHIVE);
            }
        }
        if (!MoveFileExA(temp_.c_str(), target_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Fail(GetLastError());
        }
    }

    bool Flush() {
        if (buffer_.empty()) return true;
        DWORD code = 0;
        bool ok = WriteAll(file_, buffer_.data(), buffer_.size(), code);
        buffer_.clear();
        if (!ok) Fail(code);
        return ok;
    }

    void Discard() {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
        }
        if (!temp_.empty()) {
            DeleteFileA(temp_.c_str());
            temp_.clear();
        }
    }

    std::string target_;
    std::string temp_;
    std::string buffer_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool replacing_ = false;
    IoError error_;
    std::uint64_t written_ = 0;
};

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
    name = "Vorn.DirectoryLock." + Hex8(static_cast<std::uint32_t>(hash >> 32)) +
           Hex8(static_cast<std::uint32_t>(hash));
    return true;
}

}  // namespace

std::unique_ptr<OutputSink> OpenOutputFile(const std::string& name, IoError& error) {
    auto file = std::make_unique<AtomicFile>();
    if (!file->Open(name, error)) return nullptr;
    return file;
}

// The mode has no meaning here: a new file gets the folder's inherited security, and a
// file that is replaced keeps its own.
bool ReplaceFile(const std::string& path, const std::string& bytes, unsigned /*mode*/,
                 IoError& error) {
    AtomicFile file;
    if (!file.Open(path, error)) return false;
    file.Write(bytes);
    if (!file.Commit()) {
        error = file.error();
        return false;
    }
    return true;
}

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
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastError();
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
        error = ErrorFromCode(ERROR_INVALID_HANDLE);
        return -1;
    }
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle, buffer, chunk, &got, nullptr)) {
        DWORD code = GetLastError();
        // The writing end of a pipe was closed: the end of the input.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
        error = ErrorFromCode(code);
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
        std::string probe = JoinPath(path, ".vorn-probe-" + Hex8(TempSuffix()));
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
    std::string name;
    if (!LockName(directory, name)) return;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!mutex) return;
    DWORD result = WaitForSingleObject(mutex, INFINITE);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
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

std::string UserTextToUtf8(std::string_view bytes) {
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

}  // namespace vorn::platform
