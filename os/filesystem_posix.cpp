// The output file's system calls on POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "os/filesystem.h"
#include "os/os.h"
#include "os/pathwalk.h"
#include "os/posix.h"
#include "os/signalhold.h"

namespace vorn::os::fs {

// Where the name led (os/pathwalk.h): every later step works on the folder and the name
// found there, so a name swapped meanwhile is not followed.
struct NativeTarget {
    WalkedName walked;
    unsigned mode = 0;  // the permission bits of the file there
    long long owner = -1;
    long long group = -1;
};

void NativeTargetDeleter::operator()(NativeTarget* native) const {
    delete native;
}

namespace {

const WalkedName& Walked(const OutputTarget& target) {
    return target.native->walked;
}

void Describe(const struct stat& st, OutputTarget& target) {
    if (S_ISREG(st.st_mode)) {
        target.kind = OutputKind::Regular;
    } else if (S_ISDIR(st.st_mode)) {
        target.kind = OutputKind::Directory;
    } else if (S_ISCHR(st.st_mode)) {
        target.kind = OutputKind::Device;
    } else if (S_ISFIFO(st.st_mode)) {
        target.kind = OutputKind::Pipe;
    } else {
        target.kind = OutputKind::Other;  // a socket, a block device
    }
    target.markedReadOnly = (st.st_mode & 0222) == 0;
    target.linked = st.st_nlink > 1;
    target.native->mode = st.st_mode & 07777;
    target.native->owner = st.st_uid;
    target.native->group = st.st_gid;
}

std::string ProcFdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The names of a file's extended attributes (ACLs included); empty where the file system
// has none. The file is `fd`, or the open file that `path`, a /proc/self/fd link, leads to
// (a descriptor opened with O_PATH has no attribute calls of its own).
bool ListAttributes(const std::string* path, int fd, std::vector<std::string>& names) {
    names.clear();
    for (;;) {
        ssize_t size = path ? listxattr(path->c_str(), nullptr, 0) : flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        size = path ? listxattr(path->c_str(), buffer.data(), buffer.size())
                    : flistxattr(fd, buffer.data(), buffer.size());
        if (size < 0) {
            if (errno == ERANGE) continue;  // one was added meanwhile
            return false;
        }
        for (ssize_t i = 0; i < size;) {
            std::string name(&buffer[static_cast<std::size_t>(i)]);
            i += static_cast<ssize_t>(name.size()) + 1;
            if (!name.empty()) names.push_back(std::move(name));
        }
        return true;
    }
}

bool GetAttribute(const std::string* path, int fd, const std::string& name, std::string& value) {
    for (;;) {
        ssize_t size = path ? getxattr(path->c_str(), name.c_str(), nullptr, 0)
                            : fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.assign(static_cast<std::size_t>(size), '\0');
        size = path ? getxattr(path->c_str(), name.c_str(), value.data(), value.size())
                    : fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (size < 0) {
            if (errno == ERANGE) continue;
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        return true;
    }
}

// Gives the new file `fd` exactly the extended attributes of the old file: its ACL, its
// user attributes, its security label. What the new file got from its folder (a default
// ACL) and the old one lacks is taken away. False when any of it cannot be done.
bool CopyAttributes(const OutputTarget& target, int fd) {
    // The very file that was looked at, not whatever has its name now.
    const std::string old = ProcFdPath(Walked(target).self.fd());
    std::vector<std::string> oldNames, newNames;
    if (!ListAttributes(&old, -1, oldNames) || !ListAttributes(nullptr, fd, newNames)) {
        return false;
    }
    for (const std::string& name : newNames) {
        if (std::find(oldNames.begin(), oldNames.end(), name) != oldNames.end()) continue;
        if (fremovexattr(fd, name.c_str()) != 0) return false;
    }
    std::string value, present;
    for (const std::string& name : oldNames) {
        if (!GetAttribute(&old, -1, name, value)) return false;
        if (GetAttribute(nullptr, fd, name, present) && present == value) continue;
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool WriteLoop(int fd, std::string_view bytes, long long offset, IoError& error) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t n = RetryOnInterrupt([&] {
            return offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        });
        if (n < 0) {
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
            e.kind = IoFailure::DiskFull;
            break;
        case EFBIG:
            e.kind = IoFailure::FileTooLarge;
            break;
        case ENOMEM:
            e.kind = IoFailure::OutOfMemory;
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

NativeFile::NativeFile(NativeFile&& other) noexcept : fd_(other.fd_), pipe_(other.pipe_) {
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
    BrokenPipeWritesFail held;
    return WriteLoop(fd_, bytes, -1, error);
}

bool NativeFile::WriteAllAt(std::string_view bytes, std::uint64_t offset, IoError& error) {
    return WriteLoop(fd_, bytes, static_cast<long long>(offset), error);
}

long long NativeFile::ReadAt(char* buffer, std::size_t size, std::uint64_t offset, IoError& error) {
    const ssize_t n =
        RetryOnInterrupt([&] { return pread(fd_, buffer, size, static_cast<off_t>(offset)); });
    if (n >= 0) return n;
    error = SystemError(errno);
    return -1;
}

namespace {

// Whether fallocate's error says that the file system cannot reserve room that way.
bool CannotAllocate(int code) {
    return code == EOPNOTSUPP || code == ENOSYS || code == EINVAL;
}

// Room taken by writing it: zeros from `from` to `to`, all past the file's old end.
bool WriteZeros(int fd, std::uint64_t from, std::uint64_t to, IoError& error) {
    constexpr std::uint64_t kZeroBlock = std::uint64_t{1} << 20;
    const std::string zeros(static_cast<std::size_t>(std::min(kZeroBlock, to - from)), '\0');
    while (from < to) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), to - from));
        if (!WriteLoop(fd, std::string_view(zeros.data(), n), static_cast<long long>(from),
                       error)) {
            return false;
        }
        from += n;
    }
    return true;
}

}  // namespace

// fallocate itself, not posix_fallocate: where the file system cannot allocate, glibc's
// stand-in reads the file (which a descriptor opened for writing only cannot) and writes
// zero bytes among the old ones. Mode 0, not FALLOC_FL_KEEP_SIZE: the file grows to
// `size` at once, as it does where the room has to be written, so that every file system
// ends the reservation in the same state, and the overwrite's writes past the old end land
// in room the file already has rather than in blocks kept past its end, which not every
// file system keeps for it. On a file system without fallocate only the bytes past the old
// end are written; the holes of a sparse old file are then not reserved.
bool NativeFile::Reserve(std::uint64_t size, IoError& error) {
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        error = SystemError(errno);
        return false;
    }
    if (size == 0 || !S_ISREG(st.st_mode)) return true;
    const std::uint64_t oldSize = static_cast<std::uint64_t>(st.st_size);
    const int code =
        RetryOnInterrupt([&] { return fallocate(fd_, 0, 0, static_cast<off_t>(size)); }) == 0
            ? 0
            : errno;
    if (code == 0) return true;
    IoError failure;
    if (!CannotAllocate(code)) {
        failure = SystemError(code);
    } else if (size <= oldSize || WriteZeros(fd_, oldSize, size, failure)) {
        return true;
    }
    // A failed fallocate may have taken part of the room and grown the file; so may the
    // zeros. The old content itself was never touched.
    IoError cut;
    if (Truncate(oldSize, cut)) failure.unchanged = true;
    error = failure;
    return false;
}

bool NativeFile::Truncate(std::uint64_t size, IoError& error) {
    if (RetryOnInterrupt([&] { return ftruncate(fd_, static_cast<off_t>(size)); }) == 0) {
        return true;
    }
    error = SystemError(errno);
    return false;
}

bool NativeFile::Sync(IoError& error) {
    if (fsync(fd_) == 0) return true;
    error = SystemError(errno);
    return false;
}

bool NativeFile::Close(IoError& error) {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) == 0) return true;
    error = SystemError(errno);
    return false;
}

bool InspectTarget(const std::string& name, OutputTarget& target, IoError& error) {
    target.native.reset(new NativeTarget);
    WalkedName& walked = target.native->walked;
    if (!WalkPath(name, walked, error) || !MayUse(walked, Use::Write, error)) return false;
    target.kind = OutputKind::Missing;
    if (walked.exists) Describe(walked.st, target);
    // A file reached through a descriptor of the process (/dev/stdout) has no name in a
    // folder that a replacement could take. One of this process's own is written through
    // that very descriptor, where the redirection left it (at its end, for >>).
    target.inPlaceOnly = walked.throughProc;
    target.throughDescriptor = walked.ownDescriptor >= 0 && target.kind == OutputKind::Regular;
    return true;
}

bool MayWrite(const OutputTarget& target, IoError& error) {
    const WalkedName& walked = Walked(target);
    const int result =
        walked.throughProc
            ? faccessat(AT_FDCWD, ProcFdPath(walked.self.fd()).c_str(), W_OK, 0)
            : faccessat(walked.folder.fd(), walked.name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW);
    if (result == 0) return true;
    error = SystemError(errno);
    return false;
}

// ---------------------------------------------------------------------------------------
// Temporaries: their names, their creation, the name given at the commit, the commit and
// the clean-up of the ones that dead writers left, all here.

namespace {

constexpr int kTempAttempts = 100;
constexpr std::size_t kRandomSuffixLength = 6;

// A temporary that must have a name (where the file system makes no unnamed files) is
// named "." + the file's own name (at most its first 200 bytes) + ".vorn-" + six letters
// and digits. It takes the first free one of a few fixed names, "000000" to "000015"
// after the prefix, so that finding the ones a dead writer left takes a look at those
// names and never a listing of the folder, however many files it holds. Only when all of
// them are taken (by live writers, or by files someone else put there) is a random name
// tried.
constexpr int kTemporarySlots = 16;

std::string SlotPart(int slot) {
    std::string part(kRandomSuffixLength, '0');
    part[kRandomSuffixLength - 2] = static_cast<char>('0' + slot / 10);
    part[kRandomSuffixLength - 1] = static_cast<char>('0' + slot % 10);
    return part;
}

// Letters and digits, for the names of temporary files.
std::string RandomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomSuffixLength];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned long long counter = 0;
        unsigned long long mix = static_cast<unsigned long long>(getpid()) * 0x9E3779B97F4A7C15ull ^
                                 static_cast<unsigned long long>(time(nullptr)) ^ ++counter;
        for (auto& b : bytes) {
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string suffix;
    for (unsigned char b : bytes) suffix += letters[b % (sizeof letters - 1)];
    return suffix;
}

std::string TemporaryPrefix(const std::string& fileName) {
    constexpr std::size_t kMaxBaseName = 200;
    std::string prefix = ".";
    prefix += fileName.substr(0, kMaxBaseName);
    prefix += ".vorn-";
    return prefix;
}

// Whether `name` is the name of a temporary file whose name starts with `prefix`.
bool IsTemporaryName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kRandomSuffixLength ||
        name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // RandomSuffix() and SlotPart() give letters and digits only.
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
}

// The name a named temporary tries on its `attempt`th try: the fixed ones first.
std::string CandidateTemporaryName(const std::string& fileName, int attempt) {
    return TemporaryPrefix(fileName) +
           (attempt < kTemporarySlots ? SlotPart(attempt) : RandomSuffix());
}

// A named temporary, locked before it is used. A process cleaning up might have taken
// the name away between its creation and the lock: then it is made again.
int CreateNamedTemporary(const OutputTarget& target, mode_t mode, std::string& name, int& code) {
    const int folder = Walked(target).folder.fd();
    for (int attempt = 0; attempt < kTemporarySlots + kTempAttempts; ++attempt) {
        name = CandidateTemporaryName(Walked(target).name, attempt);
        int fd = openat(folder, name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            code = errno;
            name.clear();
            return -1;
        }
        struct stat own, named;
        RetryOnInterrupt([&] { return flock(fd, LOCK_EX); });
        if (fstat(fd, &own) == 0 &&
            fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(own, named)) {
            return fd;
        }
        close(fd);
    }
    code = EEXIST;
    name.clear();
    return -1;
}

// Gives an unnamed temporary file a temporary name in the target's folder.
bool NameTemporary(Temporary& temp, const OutputTarget& target, IoError& error) {
    const int folder = Walked(target).folder.fd();
    for (int attempt = 0; attempt < kTemporarySlots + kTempAttempts; ++attempt) {
        std::string name = CandidateTemporaryName(Walked(target).name, attempt);
        int result = linkat(AT_FDCWD, ProcFdPath(temp.file.fd()).c_str(), folder, name.c_str(),
                            AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT) {
            // No /proc: the system call itself, which some systems allow.
            result = linkat(temp.file.fd(), "", folder, name.c_str(), AT_EMPTY_PATH);
        }
        if (result == 0) {
            temp.path = std::move(name);
            return true;
        }
        if (errno != EEXIST) {
            error = SystemError(errno);
            return false;
        }
    }
    error = SystemError(EEXIST);
    return false;
}

}  // namespace

TempOutcome CreateTemporary(const OutputTarget& target, unsigned newFileMode, Temporary& temp,
                            IoError& error) {
    const bool replacing = target.kind == OutputKind::Regular;
    // A new file is created as a plain open would create it: the user's mask, or the
    // folder's default ACL, decide its permissions.
    const mode_t createMode = replacing ? 0600 : static_cast<mode_t>(newFileMode & 07777);
    temp = Temporary();
    int fd = openat(Walked(target).folder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    int code = errno;
    if (fd < 0 && (code == EOPNOTSUPP || code == EISDIR || code == EINVAL)) {
        fd = CreateNamedTemporary(target, createMode, temp.path, code);
    }
    if (fd < 0) {
        // A name too long for the system fails here as well as on the final rename.
        error = SystemError(code);
        return code == EACCES || code == EPERM ? TempOutcome::FolderRefused : TempOutcome::Failed;
    }
    temp.file = NativeFile(fd);
    if (temp.path.empty()) flock(fd, LOCK_EX | LOCK_NB);  // no one else can reach it yet
    auto dropped = [&](TempOutcome outcome, int errorCode) {
        error = SystemError(errorCode);
        DiscardTemporary(temp, target);
        return outcome;
    };
    if (!replacing) return TempOutcome::Created;
    // The owner first: a change of owner clears the set-user-ID and set-group-ID bits.
    struct stat st;
    if (fstat(fd, &st) != 0) return dropped(TempOutcome::Failed, errno);
    const NativeTarget& old = *target.native;
    if (static_cast<long long>(st.st_uid) != old.owner ||
        static_cast<long long>(st.st_gid) != old.group) {
        if (fchown(fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) != 0) {
            return dropped(TempOutcome::IdentityLost, errno);
        }
    }
    if (fchmod(fd, static_cast<mode_t>(old.mode)) != 0) {
        return dropped(TempOutcome::Failed, errno);
    }
    // The ACL comes last: setting it sets the mode's group bits to its mask, as the old
    // file has them.
    if (!CopyAttributes(target, fd)) return dropped(TempOutcome::IdentityLost, errno);
    if (fstat(fd, &st) != 0) return dropped(TempOutcome::Failed, errno);
    if ((st.st_mode & 07777) != old.mode) return dropped(TempOutcome::IdentityLost, EPERM);
    return TempOutcome::Created;
}

bool CommitTemporary(Temporary& temp, const OutputTarget& target, IoError& error) {
    const WalkedName& walked = Walked(target);
    const int folder = walked.folder.fd();
    if (!temp.file.Sync(error) || (temp.path.empty() && !NameTemporary(temp, target, error))) {
        DiscardTemporary(temp, target);
        return false;
    }
    // Where the name was free when it was looked at, a file that took it since is not
    // replaced: it may be someone else's.
    const bool wasFree = target.kind == OutputKind::Missing;
    int renamed = wasFree ? static_cast<int>(syscall(SYS_renameat2, folder, temp.path.c_str(),
                                                     folder, walked.name.c_str(), RENAME_NOREPLACE))
                          : renameat(folder, temp.path.c_str(), folder, walked.name.c_str());
    if (renamed != 0 && wasFree && (errno == EINVAL || errno == ENOSYS)) {
        // A file system or kernel without RENAME_NOREPLACE: the plain rename.
        renamed = renameat(folder, temp.path.c_str(), folder, walked.name.c_str());
    }
    if (renamed != 0) {
        error = errno == EEXIST ? Failure(IoFailure::Changed) : SystemError(errno);
        DiscardTemporary(temp, target);
        return false;
    }
    temp.path.clear();
    // Closed only now: until the rename, the lock tells everyone the file is in use.
    return temp.file.Close(error);
}

void DiscardTemporary(Temporary& temp, const OutputTarget& target) {
    // Removed while it is still locked, so that no one else removes a file of that name
    // in between.
    if (!temp.path.empty() && target.native && Walked(target).folder.isOpen()) {
        unlinkat(Walked(target).folder.fd(), temp.path.c_str(), 0);
    }
    temp.path.clear();
    temp.file = NativeFile();
}

namespace {

// A temporary that a dead writer of this user left: a regular file of one name, the
// running user's (root's own only, when root runs), that no live writer holds locked.
// Anything else that merely looks like one, another user's file above all, stays.
// Whether the name is still taken afterwards.
bool RemoveIfOwnDeadTemporary(int folder, const std::string& name) {
    struct stat named;
    if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno != ENOENT;
    auto own = [](const struct stat& st) {
        return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid();
    };
    if (!own(named)) return true;
    int fd =
        openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;
    NativeFile file(fd);
    struct stat opened, again;
    // A live writer holds the lock for as long as the file has this name; the lock taken
    // here is held until the file is removed.
    if (fstat(fd, &opened) == 0 && own(opened) && SameFile(opened, named) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(folder, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, again) && own(again)) {
        return unlinkat(folder, name.c_str(), 0) != 0;
    }
    return true;
}

// The random-named temporaries beside the file, which only a writer that found every
// fixed name taken makes: found by listing the folder.
void RemoveRandomNamedTemporaries(int folder, const std::string& prefix) {
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        return;
    }
    std::vector<std::string> found;
    while (const struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (IsTemporaryName(name, prefix)) found.push_back(std::move(name));
    }
    closedir(listing);
    for (const std::string& name : found) RemoveIfOwnDeadTemporary(folder, name);
}

}  // namespace

void RemoveStaleTemporaries(const OutputTarget& target) {
    if (!target.native || !Walked(target).folder.isOpen()) return;
    const int folder = Walked(target).folder.fd();
    // The fixed names: the folder is listed only when every one of them stays taken (the
    // only case in which a writer takes a random name), so a write beside many files costs
    // what it costs beside none.
    const std::string prefix = TemporaryPrefix(Walked(target).name);
    int taken = 0;
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        if (RemoveIfOwnDeadTemporary(folder, prefix + SlotPart(slot))) ++taken;
    }
    if (taken == kTemporarySlots) RemoveRandomNamedTemporaries(folder, prefix);
}

void SyncFolder(const OutputTarget& target) {
    int fd = openat(Walked(target).folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);  // best effort: the rename itself has succeeded
        close(fd);
    }
}

bool OpenInPlace(const OutputTarget& target, NativeFile& file, IoError& error) {
    // Without waiting: a pipe swapped in for the file since it was looked at would make a
    // blocking open wait for a reader before the check below could refuse it.
    const WalkedOpen opened = OpenWalked(Walked(target), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    const int fd = opened.fd;
    if (fd < 0) {
        // A pipe with no reader.
        error = opened.code == ENXIO ? Failure(IoFailure::Changed) : opened.error;
        return false;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = SystemError(errno);
        close(fd);
        return false;
    }
    file = NativeFile(fd);
    return true;
}

LockResult LockExclusive(int fd, std::chrono::milliseconds limit,
                         std::chrono::milliseconds noticeAfter,
                         const std::function<void()>& waiting) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kLongestPause{20};
    const Clock::time_point start = Clock::now();
    std::chrono::milliseconds pause{1};
    bool told = false;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::Locked;
        if (errno != EWOULDBLOCK && errno != EINTR) return LockResult::Failed;
        const Clock::duration waited = Clock::now() - start;
        if (waited >= limit) return LockResult::TimedOut;
        if (waiting && !told && waited >= noticeAfter) {
            told = true;
            waiting();
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, limit - waited));
        pause = std::min(pause * 2, kLongestPause);
    }
}

bool LockForOverwrite(NativeFile& file, IoError& error) {
    switch (LockExclusive(file.fd(), std::chrono::seconds(kOverwriteLockWaitSeconds))) {
        case LockResult::Locked:
        case LockResult::Failed:  // a file system without locks: written unlocked
            return true;
        case LockResult::TimedOut:
            break;
    }
    error = Failure(IoFailure::Busy);
    return false;
}

bool OpenScratch(NativeFile& file, std::string& folder, IoError& error) {
    const char* tmpdir = std::getenv("TMPDIR");
    folder = tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
    // Found as every file is, and used by its descriptor from then on.
    WalkedName walked;
    IoError walkError;
    if (!WalkPath(folder, walked, walkError)) {
        error = ScratchFailure(folder, walkError);
        return false;
    }
    NativeFile dir(walked.name == "." ? fcntl(walked.folder.fd(), F_DUPFD_CLOEXEC, 0)
                                      : openat(walked.folder.fd(), walked.name.c_str(),
                                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.isOpen()) {
        error = ScratchFailure(folder, SystemError(errno));
        return false;
    }
    int fd = openat(dir.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A name of its own, gone as soon as it is open.
        for (int attempt = 0; attempt < kTempAttempts && fd < 0; ++attempt) {
            const std::string name = ".vorn-scratch-" + RandomSuffix();
            fd = openat(dir.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
            if (fd >= 0) {
                unlinkat(dir.fd(), name.c_str(), 0);
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    if (fd < 0) {
        error = ScratchFailure(folder, SystemError(errno));
        return false;
    }
    file = NativeFile(fd);
    return true;
}

bool OpenDirect(OutputTarget& target, NativeFile& file, IoError& error) {
    if (target.throughDescriptor) {
        const int fd = fcntl(Walked(target).ownDescriptor, F_DUPFD_CLOEXEC, 0);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            error = SystemError(errno);
            if (fd >= 0) close(fd);
            return false;
        }
        if (!SameFile(st, Walked(target).st)) {
            close(fd);
            error = Failure(IoFailure::Changed);
            return false;
        }
        file = NativeFile(fd);
        return true;
    }
    const bool pipe = target.kind == OutputKind::Pipe;
    // A pipe opened for writing waits for a reader; without waiting, the open fails at
    // once with ENXIO when there is none. A device is opened so too, in case a pipe took
    // its name since it was looked at: the check of what was opened refuses that one.
    const WalkedOpen opened = OpenWalked(Walked(target), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    const int fd = opened.fd;
    if (fd < 0) {
        error = opened.error.kind != IoFailure::Changed && opened.code == ENXIO
                    ? Failure(pipe ? IoFailure::NoReader : IoFailure::Changed)
                    : opened.error;
        return false;
    }
    // With a reader there, writes wait for it as they would on any pipe.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = SystemError(errno);
        close(fd);
        return false;
    }
    file = NativeFile(fd, pipe);
    return true;
}

}  // namespace vorn::os::fs
