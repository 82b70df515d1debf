// The output file's system calls on POSIX systems.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/filesystem.h"
#include "platform/platform.h"

namespace vorn::platform::fs {
namespace {

constexpr int kMaxLinkDepth = 40;
// With the leading dot and the 12 characters of ".vorn-XXXXXX", a full 200-byte base gives a
// 213-byte name, below the 255 bytes that common file systems allow.
constexpr std::size_t kMaxTempBaseName = 200;

// The mask can be read only by setting it, so it is set to 0 and put straight back. The value is
// kept from the first call on; a later change of the process's mask is not seen here.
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
            error = SystemError(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        // Some links, such as those under /proc, report a size of 0, so 255 stands in for it.
        // readlink adds no terminating NUL, which is why the string below is built from n.
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            error = SystemError(errno);
            return false;
        }
        std::string target(buffer.data(), static_cast<std::size_t>(n));
        // A relative target counts from the folder of the link, not from the working directory:
        // /a/b pointing to c/d continues with /a/c/d.
        path = (!target.empty() && target[0] == '/') ? target
                                                     : JoinPath(ParentDirectory(path), target);
    }
    error = SystemError(ELOOP);
    return false;
}

// Keeps a write to a pipe whose reader has gone from ending the process with SIGPIPE:
// the signal is held while it lives, and one that the write raised is taken away, so
// that the write fails with EPIPE alone.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE pending before the write does not belong to it, so this is noted before
        // blocking and the destructor then leaves that signal alone.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        held_ = pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_) == 0;
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;
    ~SigpipeHeld() {
        if (!held_) return;
        // This has to come before the mask is restored, or the pending signal would be delivered
        // at that moment. The zero timeout makes sigtimedwait return at once when nothing is
        // pending.
        if (!wasPending_) {
            const struct timespec none = {0, 0};
            while (sigtimedwait(&pipeOnly_, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipeOnly_;
    sigset_t previous_;
    bool wasPending_ = false;
    bool held_ = false;
};

// A negative offset writes at the descriptor's own position, which pipes need because pwrite fails
// on them. A call may take only part of the bytes: with 10 bytes at offset 0 and 6 written, the
// next round sends the last 4 at offset 6.
bool WriteLoop(int fd, std::string_view bytes, long long offset, IoError& error) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = SystemError(errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

}  // namespace

IoError SystemError(int code) {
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
    // Several codes share one kind, so the system's own text goes along to tell them apart.
    e.detail = std::strerror(code);
    return e;
}

NativeFile::NativeFile(NativeFile&& other) noexcept : fd_(other.fd_), pipe_(other.pipe_) {
    // The source gives up its descriptor; otherwise both destructors would close the same number,
    // which may by then belong to another file.
    other.fd_ = -1;
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        pipe_ = other.pipe_;
        other.fd_ = -1;
    }
    return *this;
}

NativeFile::~NativeFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool NativeFile::isOpen() const {
    return fd_ >= 0;
}

bool NativeFile::WriteAll(std::string_view bytes, IoError& error) {
    if (!pipe_) return WriteLoop(fd_, bytes, -1, error);
    // Lives until WriteLoop has returned. By then errno has been turned into error, so the signal
    // calls in the destructor cannot spoil it.
    SigpipeHeld held;
    return WriteLoop(fd_, bytes, -1, error);
}

bool NativeFile::WriteAllAt(std::string_view bytes, std::uint64_t offset, IoError& error) {
    return WriteLoop(fd_, bytes, static_cast<long long>(offset), error);
}

bool NativeFile::Reserve(std::uint64_t size, IoError& error) {
    // posix_fallocate rejects a length of 0 with EINVAL, and there is nothing to reserve.
    if (size == 0) return true;
    // The error number is the return value; errno is not set. The call can lengthen the file but
    // does not shorten it, so a shorter new content still needs Truncate after the write.
    int code = posix_fallocate(fd_, 0, static_cast<off_t>(size));
    switch (code) {
        case 0:
            return true;
        case EINVAL:
        case EOPNOTSUPP:
        case ENODEV:
        case ESPIPE:
            return true;  // this file system cannot reserve; the writes will tell
        default:
            error = SystemError(code);
            return false;
    }
}

bool NativeFile::Truncate(std::uint64_t size, IoError& error) {
    while (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        if (errno == EINTR) continue;
        error = SystemError(errno);
        return false;
    }
    return true;
}

bool NativeFile::Sync(IoError& error) {
    if (fsync(fd_) == 0) return true;
    error = SystemError(errno);
    return false;
}

bool NativeFile::Close(IoError& error) {
    int fd = fd_;
    // Forgotten before the close, so that the destructor does not close the number a second time
    // even when close reports an error.
    fd_ = -1;
    if (::close(fd) == 0) return true;
    error = SystemError(errno);
    return false;
}

bool InspectTarget(const std::string& name, Target& target, IoError& error) {
    if (!ResolveLinks(name, target.path, error)) return false;
    struct stat st;
    if (stat(target.path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = SystemError(errno);
            return false;
        }
        // Only path and kind are set on this way out; CreateTemporary reads the mode, owner and
        // group for a Regular target alone.
        target.kind = TargetKind::Missing;
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        target.kind = TargetKind::Regular;
    } else if (S_ISDIR(st.st_mode)) {
        target.kind = TargetKind::Directory;
    } else if (S_ISCHR(st.st_mode)) {
        target.kind = TargetKind::Device;
    } else if (S_ISFIFO(st.st_mode)) {
        target.kind = TargetKind::Pipe;
    } else {
        target.kind = TargetKind::Other;  // a socket, a block device
    }
    target.markedReadOnly = (st.st_mode & 0222) == 0;
    target.linked = st.st_nlink > 1;
    target.mode = st.st_mode & 07777;
    target.owner = st.st_uid;
    target.group = st.st_gid;
    return true;
}

bool MayWrite(const Target& target, IoError& error) {
    if (access(target.path.c_str(), W_OK) == 0) return true;
    error = SystemError(errno);
    return false;
}

TempOutcome CreateTemporary(const Target& target, unsigned newFileMode, NativeFile& file,
                            std::string& tempPath, IoError& error) {
    std::string base = BaseName(target.path);
    if (base.size() > kMaxTempBaseName) base.resize(kMaxTempBaseName);
    // rename cannot cross file systems, so the temporary file has to stand in the target's own
    // folder. mkostemp fills in the six X's in this string.
    tempPath = JoinPath(ParentDirectory(target.path), "." + base + ".vorn-XXXXXX");
    int fd = mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        tempPath.clear();
        // A name too long for the system fails here as well as on the final rename.
        error = SystemError(code);
        // The outcome steers AtomicFile: for an existing file, FolderRefused and IdentityLost lead
        // to a write in place, while Failed ends the open.
        return code == EACCES || code == EPERM ? TempOutcome::FolderRefused : TempOutcome::Failed;
    }
    NativeFile temp(fd);
    // The error is stored before each call of this, since closing and unlinking could change
    // errno. The cleared path tells AtomicFile that no temporary file is left to remove.
    auto dropped = [&](TempOutcome outcome) {
        temp = NativeFile();
        unlink(tempPath.c_str());
        tempPath.clear();
        return outcome;
    };
    // fchmod ignores the umask, so it is applied by hand: 0666 under a mask of 022 gives 0644.
    mode_t mode = static_cast<mode_t>(newFileMode) & ~CurrentUmask();
    if (target.kind == TargetKind::Regular) {
        mode = static_cast<mode_t>(target.mode);
        // The owner first: a change of owner clears the set-user-ID and set-group-ID bits.
        struct stat st;
        if (fstat(fd, &st) != 0) {
            error = SystemError(errno);
            return dropped(TempOutcome::Failed);
        }
        if (static_cast<long long>(st.st_uid) != target.owner ||
            static_cast<long long>(st.st_gid) != target.group) {
            if (fchown(fd, static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group)) !=
                0) {
                error = SystemError(errno);
                return dropped(TempOutcome::IdentityLost);
            }
        }
    }
    if (fchmod(fd, mode) != 0) {
        error = SystemError(errno);
        return dropped(TempOutcome::Failed);
    }
    file = std::move(temp);
    return TempOutcome::Created;
}

bool RenameOver(const std::string& tempPath, const Target& target, IoError& error) {
    if (rename(tempPath.c_str(), target.path.c_str()) == 0) return true;
    error = SystemError(errno);
    return false;
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

// Without this flush a crash could bring back the old folder entry although the rename had
// returned.
void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);  // best effort: the rename itself has succeeded
        close(fd);
    }
}

bool OpenInPlace(const Target& target, NativeFile& file, IoError& error) {
    // There is no O_TRUNC here: the old content has to stand until the commit has reserved room
    // for the new.
    int fd = open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = SystemError(errno);
        return false;
    }
    file = NativeFile(fd);
    return true;
}

bool OpenDirect(Target& target, NativeFile& file, IoError& error) {
    const bool pipe = target.kind == TargetKind::Pipe;
    // A pipe opened for writing waits for a reader; without waiting, the open fails at
    // once with ENXIO when there is none.
    int fd = open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (pipe ? O_NONBLOCK : 0));
    if (fd < 0) {
        if (pipe && errno == ENXIO) {
            error = Failure(IoFailure::NotRegular, "読み手のいないパイプです");
        } else {
            error = SystemError(errno);
        }
        return false;
    }
    if (pipe) {
        // With a reader there, writes wait for it as they would on any pipe.
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    file = NativeFile(fd);
    // Set after the move, because the assignment above also copies pipe_ from the temporary
    // object. WriteAll relies on it to hold SIGPIPE back.
    file.pipe_ = pipe;
    return true;
}

}  // namespace vorn::platform::fs
