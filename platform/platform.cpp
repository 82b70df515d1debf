// POSIX implementation of the platform layer.

#include "platform/platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/message.h"

namespace vorn::platform {
namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;
constexpr int kMaxLinkDepth = 40;

IoError ErrorFromErrno(int code) {
    IoError e;
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            e.kind = IoFailure::NotFound;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            e.kind = IoFailure::AccessDenied;
            break;
        case EISDIR:
            e.kind = IoFailure::IsDirectory;
            break;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            e.kind = IoFailure::DiskFull;
            break;
        case ENAMETOOLONG:
            e.kind = IoFailure::NameTooLong;
            break;
        default:
            e.kind = IoFailure::Other;
            break;
    }
    e.detail = std::strerror(code);
    return e;
}

IoError Failure(IoFailure kind) {
    IoError e;
    e.kind = kind;
    return e;
}

mode_t CurrentUmask() {
    static const mode_t mask = [] {
        mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

std::string BaseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links the way open() would, so that replacing the result replaces
// what a plain open of `name` would have written to.
bool ResolveLinks(const std::string& name, std::string& path, IoError& error) {
    path = name;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;  // a new file, or a dangling link's target
            error = ErrorFromErrno(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            error = ErrorFromErrno(errno);
            return false;
        }
        std::string target(buffer.data(), static_cast<std::size_t>(n));
        // A relative target is joined to the link's folder, so /home/u/out pointing to data/x goes
        // on as /home/u/data/x. The loop then looks at that path, which may be a link again.
        path = (!target.empty() && target[0] == '/') ? target
                                                     : JoinPath(ParentDirectory(path), target);
    }
    error = ErrorFromErrno(ELOOP);
    return false;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. EINTR means
// nothing was written, and the same bytes are tried again. errorCode is set only on failure.
bool WriteAll(int fd, const char* data, std::size_t size, int& errorCode) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            errorCode = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Gathers bytes in a buffer, writes them to a temporary file and renames that over the target in
// Commit. The order is Open, any number of Writes, then Commit; an object destroyed before that
// removes the temporary file and leaves the target as it was. The first error sticks: later writes
// do nothing and Commit returns false.
class AtomicFile final : public OutputSink {
public:
    ~AtomicFile() override { Discard(); }

    bool Open(const std::string& name, unsigned newFileMode, IoError& error) {
        if (name.empty()) {
            error = Failure(IoFailure::EmptyName);
            return false;
        }
        if (!ResolveLinks(name, target_, error)) return false;

        struct stat st;
        // A new file asked for with 0666 under a mask of 022 gets 0644. The mode of an existing
        // file takes this one's place below and is not masked.
        mode_t mode = static_cast<mode_t>(newFileMode) & ~CurrentUmask();
        if (stat(target_.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                error = Failure(IoFailure::IsDirectory);
                return false;
            }
            if (!S_ISREG(st.st_mode)) {
                error = Failure(IoFailure::NotRegular);
                return false;
            }
            // access() lets root write to a file that has no write bit at all, so the mark is
            // tested separately.
            if ((st.st_mode & 0222) == 0) {
                error = Failure(IoFailure::ReadOnly);
                return false;
            }
            if (access(target_.c_str(), W_OK) != 0) {
                error = ErrorFromErrno(errno);
                return false;
            }
            mode = st.st_mode & 07777;
        } else if (errno != ENOENT) {
            error = ErrorFromErrno(errno);
            return false;
        }

        std::string base = BaseName(target_);
        if (base.size() > 200) base.resize(200);
        temp_ = JoinPath(ParentDirectory(target_), "." + base + ".vorn-XXXXXX");
        fd_ = mkostemp(temp_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            int code = errno;
            temp_.clear();
            // A name too long for the system fails here as well as on the final rename.
            error = ErrorFromErrno(code);
            return false;
        }
        // mkostemp creates the file with mode 0600, so the wanted mode has to be set. On failure
        // errno is recorded first, as the close and unlink in Discard could change it.
        if (fchmod(fd_, mode) != 0) {
            Fail(errno);
            error = error_;
            Discard();
            return false;
        }
        buffer_.reserve(kWriteBufferSize);
        return true;
    }

    void Write(std::string_view bytes) override {
        if (error_ || fd_ < 0) return;
        written_ += bytes.size();
        // With 60000 bytes held and 10000 arriving, 70000 would pass the limit of 65536: the 60000
        // are flushed and the 10000 start the buffer anew.
        if (buffer_.size() + bytes.size() <= kWriteBufferSize) {
            buffer_.append(bytes);
            return;
        }
        if (!Flush()) return;
        // A block at least as large as the buffer gains nothing from being copied. It can go
        // straight out because the flush above has already sent the earlier bytes.
        if (bytes.size() >= kWriteBufferSize) {
            int code = 0;
            if (!WriteAll(fd_, bytes.data(), bytes.size(), code)) Fail(code);
        } else {
            buffer_.append(bytes);
        }
    }

    bool Commit() override {
        if (fd_ < 0) {
            if (!error_) error_ = Failure(IoFailure::Other);
            return false;
        }
        if (!error_ && Flush()) {
            // The data must reach the disk before the rename; otherwise a crash could leave the
            // target's name on a file with missing content.
            if (fsync(fd_) != 0) Fail(errno);
        }
        int fd = fd_;
        // Cleared before the close, so that Discard does not close the number again. A second
        // Commit finds no open file and returns false.
        fd_ = -1;
        if (close(fd) != 0 && !error_) Fail(errno);
        if (!error_ && rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
        if (error_) {
            unlink(temp_.c_str());
            temp_.clear();
            return false;
        }
        temp_.clear();
        SyncDirectory(ParentDirectory(target_));
        return true;
    }

    const IoError& error() const override { return error_; }
    std::uint64_t bytesWritten() const override { return written_; }

private:
    void Fail(int code) {
        if (!error_) error_ = ErrorFromErrno(code);
    }

    bool Flush() {
        if (buffer_.empty()) return true;
        int code = 0;
        bool ok = WriteAll(fd_, buffer_.data(), buffer_.size(), code);
        buffer_.clear();
        if (!ok) Fail(code);
        return ok;
    }

    void Discard() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        if (!temp_.empty()) {
            unlink(temp_.c_str());
            temp_.clear();
        }
    }

    static void SyncDirectory(const std::string& directory) {
        int dfd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fsync(dfd);  // best effort: the rename itself has succeeded
            close(dfd);
        }
    }

    std::string target_;
    std::string temp_;
    std::string buffer_;
    int fd_ = -1;
    IoError error_;
    std::uint64_t written_ = 0;
};

}  // namespace

std::unique_ptr<OutputSink> OpenOutputFile(const std::string& name, IoError& error) {
    auto file = std::make_unique<AtomicFile>();
    if (!file->Open(name, 0666, error)) return nullptr;
    return file;
}

// Write returns nothing, so a failed write shows only in Commit. No lock is taken here: FileHive
// holds a DirectoryLock from its load until this call is done.
bool ReplaceFile(const std::string& path, const std::string& bytes, unsigned mode, IoError& error) {
    AtomicFile file;
    if (!file.Open(path, mode, error)) return false;
    file.Write(bytes);
    if (!file.Commit()) {
        error = file.error();
        return false;
    }
    return true;
}

InputFile::~InputFile() {
    if (owned_ && fd_ >= 0) close(fd_);
}

bool InputFile::Open(const std::string& name, bool regularOnly, IoError& error) {
    if (name.empty()) {
        error = Failure(IoFailure::EmptyName);
        return false;
    }
    // Where only regular files will do, O_NONBLOCK keeps the open of a named pipe from
    // waiting for a writer. A caller that takes pipes waits for the writer, as any reader
    // of a pipe does: opened without one, the first read would see an empty pipe's end.
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
        error = ErrorFromErrno(errno);
        return false;
    }
    struct stat st;
    // Asking the open descriptor and not the path makes the answer hold for the very file that
    // will be read.
    if (fstat(fd, &st) != 0) {
        error = ErrorFromErrno(errno);
        close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
        error = Failure(S_ISDIR(st.st_mode) ? IoFailure::IsDirectory : IoFailure::NotRegular);
        close(fd);
        return false;
    }
    // O_NONBLOCK was wanted for the open alone; reads should wait for data as usual.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    owned_ = true;
    return true;
}

void InputFile::OpenStandardInput() {
    fd_ = STDIN_FILENO;
    // Keeps the destructor from closing the process's standard input.
    owned_ = false;
}

// Returns the number of bytes read, 0 at the end of the input, or -1 with error set. A read broken
// off by a signal before any byte came is repeated.
long long InputFile::Read(char* buffer, std::size_t size, IoError& error) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error = ErrorFromErrno(errno);
        return -1;
    }
}

long long InputFile::Size() const {
    struct stat st;
    // Pipes and terminals have no size to report, so -1 keeps them apart from an empty file, which
    // gives 0.
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

PathKind KindOf(const std::string& path) {
    struct stat st;
    // stat follows links, so a link counts as what it leads to and a dangling one as Missing.
    if (stat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::File;
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    return PathKind::Other;
}

bool IsMarkedReadOnly(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// Making entries in a folder takes both write and search permission, hence W_OK | X_OK. The mode
// bits are tested as well because access() grants root writing even when they are all off.
bool IsWritableDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0222) != 0 &&
           access(path.c_str(), W_OK | X_OK) == 0;
}

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading slash: /home/u/.config yields /home, /home/u
        // and then, when no slash is left, the whole path.
        pos = path.find('/', pos + 1);
        std::string prefix = path.substr(0, pos);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // mkdir also reports EEXIST when a plain file has the name, so the end result is checked.
    return KindOf(path) == PathKind::Directory;
}

// An flock belongs to one open of the folder, so a second DirectoryLock on it waits even within
// the same process; a thread that takes one while holding another never gets on. The folder is
// locked and not the file, because each replace puts a new file under the name.
DirectoryLock::DirectoryLock(const std::string& directory) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return;
        }
    }
    fd_ = fd;
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
}

// Relative values are passed over, since they would tie the result to the working directory. When
// neither variable nor the password entry gives an absolute path the result is empty, and a
// FileHive on the default path then opens no key.
std::string UserConfigDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return JoinPath(home, ".config");
    struct passwd pw;
    struct passwd* result = nullptr;
    std::vector<char> buffer(16384);
    // getpwuid_r returns 0 with a null result when the user has no entry. The strings of pw lie in
    // buffer, which must outlive their use.
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/') {
        return JoinPath(result->pw_dir, ".config");
    }
    return {};
}

// "f" gives ".", "/f" gives "/" and "/a/b" gives "/a", so the result can be opened as a folder
// even for a bare name.
std::string ParentDirectory(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// Names and list lines are shown as the bytes they are; the windows' codec makes a byte
// that is not UTF-8 visible without losing it.
std::string UserTextToUtf8(std::string_view bytes) {
    return std::string(bytes);
}

}  // namespace vorn::platform
