// The POSIX back end of os/; output files are os/atomicfile.cpp.

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "os/codepage.h"
#include "os/filesystem.h"
#include "os/os.h"
#include "os/pathwalk.h"
#include "os/posix.h"

namespace vorn::os {
InputFile::~InputFile() {
    if (owned_ && fd_ >= 0) close(fd_);
}

bool InputFile::Open(const std::string& name, bool regularOnly, IoError& error) {
    if (name.empty()) {
        error = fs::Failure(IoFailure::EmptyName);
        return false;
    }
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer before the pipe
    // is judged. A caller that takes pipes then waits for the writer, as any reader of a
    // pipe does: opened without one, the first read would see an empty pipe's end.
    // Found as every file of the program is: no link on the way, and no file there, that
    // another user may have planted in a shared folder.
    int fd = fs::OpenForReading(name, O_RDONLY | O_NOCTTY | O_NONBLOCK, error);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = fs::SystemError(errno);
        close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
        error = fs::Failure(S_ISDIR(st.st_mode) ? IoFailure::IsDirectory : IoFailure::NotRegular);
        close(fd);
        return false;
    }
    if (S_ISFIFO(st.st_mode)) {
        // The very pipe that was judged, opened again to wait for its writer.
        const int waiting =
            open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        const int code = errno;
        close(fd);
        if (waiting < 0) {
            error = fs::SystemError(code);
            return false;
        }
        fd = waiting;
    } else {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            error = fs::SystemError(errno);
            close(fd);
            return false;
        }
    }
    fd_ = fd;
    owned_ = true;
    return true;
}

void InputFile::OpenStandardInput() {
    fd_ = STDIN_FILENO;
    owned_ = false;
}

long long InputFile::Read(char* buffer, std::size_t size, IoError& error) {
    const ssize_t n = fs::RetryOnInterrupt([&] { return ::read(fd_, buffer, size); });
    if (n >= 0) return n;
    error = fs::SystemError(errno);
    return -1;
}

long long InputFile::Size() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

namespace {

// What `path` names, found as a file is found to be opened; false when the walk fails or
// nothing is there.
bool Look(const std::string& path, fs::WalkedName& walked) {
    IoError error;
    return fs::WalkPath(path, walked, error) && walked.exists;
}

}  // namespace

PathKind KindOf(const std::string& path) {
    fs::WalkedName walked;
    if (!Look(path, walked)) return PathKind::Missing;
    if (S_ISREG(walked.st.st_mode)) return PathKind::File;
    if (S_ISDIR(walked.st.st_mode)) return PathKind::Directory;
    return PathKind::Other;
}

bool IsMarkedReadOnly(const std::string& path) {
    fs::WalkedName walked;
    return Look(path, walked) && (walked.st.st_mode & 0222) == 0;
}

bool IsWritableDirectory(const std::string& path) {
    fs::WalkedName walked;
    return Look(path, walked) && S_ISDIR(walked.st.st_mode) && (walked.st.st_mode & 0222) != 0 &&
           faccessat(walked.folder.fd(), walked.name.c_str(), W_OK | X_OK, AT_SYMLINK_NOFOLLOW) ==
               0;
}

namespace {

// Opens the folder `directory` for locking, found as every written file is (WalkPath).
int OpenFolderToLock(const std::string& directory) {
    fs::WalkedName walked;
    IoError error;
    if (!fs::WalkPath(directory, walked, error) || !walked.exists || !S_ISDIR(walked.st.st_mode)) {
        return -1;
    }
    return fs::OpenWalked(walked, O_RDONLY | O_DIRECTORY).fd;
}

}  // namespace

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    // Each folder of the path is found as a written file is, so that a link planted on
    // the way is not followed, and made where the walk found it missing.
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        fs::WalkedName walked;
        IoError error;
        if (!fs::WalkPath(prefix, walked, error)) return false;
        if (walked.exists) {
            if (!S_ISDIR(walked.st.st_mode)) return false;
            continue;
        }
        if (mkdirat(walked.folder.fd(), walked.name.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return KindOf(path) == PathKind::Directory;
}

DirectoryLock::DirectoryLock(const std::string& directory) {
    int fd = OpenFolderToLock(directory);
    if (fd < 0) return;
    if (fs::RetryOnInterrupt([&] { return flock(fd, LOCK_EX); }) != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

DirectoryLock::DirectoryLock(const std::string& directory, const LockWait& wait) {
    int fd = OpenFolderToLock(directory);
    if (fd < 0) return;
    switch (fs::LockExclusive(fd, wait.limit, wait.noticeAfter, wait.waiting)) {
        case fs::LockResult::Locked:
            fd_ = fd;
            return;
        case fs::LockResult::TimedOut:
            timedOut_ = true;
            break;
        case fs::LockResult::Failed:
            break;
    }
    close(fd);
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
}

namespace {

// The running user's, or root's, and writable by its owner alone.
bool IsPrivate(const struct stat& st, const std::string& shown, IoError& error) {
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        error = fs::Failure(IoFailure::ForeignOwner);
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        error = fs::Failure(IoFailure::OpenToOthers);
    } else {
        return true;
    }
    error.subject = shown;
    return false;
}

}  // namespace

namespace {

// An entry that no one else can change: in a folder that only the user and root may
// write, or the user's or root's own in a folder with the sticky bit.
bool Unalterable(const struct stat& folder, const struct stat& entry, const std::string& shown,
                 IoError& error) {
    const auto own = [](const struct stat& st) { return st.st_uid == geteuid() || st.st_uid == 0; };
    if (own(folder) && !(folder.st_mode & (S_IWGRP | S_IWOTH))) return true;
    const bool sticky = folder.st_mode & S_ISVTX;
    if (sticky && own(entry)) return true;
    if (sticky) {
        // Another's entry, which they may swap at will.
        error = fs::Failure(IoFailure::ForeignOwner);
        error.subject = shown;
    } else {
        error = fs::Failure(own(folder) ? IoFailure::OpenToOthers : IoFailure::ForeignOwner);
        error.subject = ParentDirectory(shown);
    }
    return false;
}

}  // namespace

bool CheckUnalterablePath(const std::string& path, IoError& error) {
    fs::WalkedName walked;
    return fs::WalkPath(path, walked, error, Unalterable);
}

bool CheckPrivatePath(const std::string& path, IoError& error) {
    fs::WalkedName walked;
    if (!fs::WalkPath(path, walked, error, Unalterable)) return false;
    if (walked.exists && !IsPrivate(walked.st, walked.shown, error)) return false;
    // The folders that hold it, as reached by the walk: its own and the one above.
    std::string shown = ParentDirectory(walked.shown);
    int folder = walked.name == "."
                     ? openat(walked.folder.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC)
                     : fcntl(walked.folder.fd(), F_DUPFD_CLOEXEC, 0);
    for (int level = 0; level < 2; ++level) {
        if (folder < 0) {
            error = fs::SystemError(errno);
            return false;
        }
        struct stat st;
        const bool looked = fstat(folder, &st) == 0;
        const int code = errno;
        const int above = level == 0 ? openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
        close(folder);
        if (!looked) {
            if (above >= 0) close(above);
            error = fs::SystemError(code);
            return false;
        }
        if (!IsPrivate(st, shown, error)) {
            if (above >= 0) close(above);
            return false;
        }
        folder = above;
        shown = ParentDirectory(shown);
    }
    return true;
}

std::string UserConfigDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return JoinPath(home, ".config");
    struct passwd pw;
    struct passwd* result = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/') {
        return JoinPath(result->pw_dir, ".config");
    }
    return {};
}

bool EnterDirectory(const std::string& folder, IoError& error) {
    fs::WalkedName walked;
    if (!fs::WalkPath(folder, walked, error)) return false;
    if (!walked.exists) {
        error = fs::SystemError(ENOENT);
        return false;
    }
    const int fd = walked.name == "." ? fcntl(walked.folder.fd(), F_DUPFD_CLOEXEC, 0)
                                      : openat(walked.folder.fd(), walked.name.c_str(),
                                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || fchdir(fd) != 0) {
        error = fs::SystemError(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    close(fd);
    return true;
}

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

}  // namespace vorn::os

namespace vorn::os {

// File names and list lines are shown as the bytes they are; the windows' codec makes a
// byte that is not UTF-8 visible without losing it.
std::string AnsiToUtf8(std::string_view bytes) {
    return std::string(bytes);
}

std::string Utf8ToAnsi(std::string_view utf8, bool* exact) {
    if (exact) *exact = true;
    return std::string(utf8);
}

}  // namespace vorn::os
