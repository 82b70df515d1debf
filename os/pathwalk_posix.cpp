// Resolving a file name part by part, under the rule for links in shared folders.
//
// The kernel would follow every link of a name it is given; here each part is opened
// with O_PATH | O_NOFOLLOW relative to the folder before it, so every link is seen, judged
// and, when it passes, replaced by its text, which is walked on from the link's folder.
// What the walk ends with (a folder's descriptor and a name in it) is all that later
// steps use: nothing is looked up again from the start.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "os/os.h"
#include "os/pathwalk.h"

namespace vorn::os::fs {
namespace {

constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// The parts of `text` in order; "" and "." are dropped, except that a name ending in "/"
// or "/." ends with "." (it must name a folder).
std::deque<std::string> SplitParts(const std::string& text) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string::npos) slash = text.size();
        std::string part = text.substr(start, slash - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = slash + 1;
    }
    if (!text.empty() &&
        (text.back() == '/' || (text.size() >= 2 && text.ends_with("/.")) || text == ".")) {
        parts.push_back(".");
    }
    return parts;
}

std::string Joined(const std::string& folder, const std::string& part) {
    if (folder.empty()) return part;
    return JoinPath(folder, part);
}

// The name of the folder above `folder`. A walk reaches a folder only by going down into
// it, by a link's text or by "..", so the name's own parent is the folder's.
std::string Above(const std::string& folder) {
    if (folder == "/") return folder;
    if (folder.empty() || folder == ".." || folder.ends_with("/..")) return Joined(folder, "..");
    const std::string parent = ParentDirectory(folder);
    return parent == "." ? std::string() : parent;
}

bool OpenFolder(int at, const char* name, NativeFile& folder, IoError& error) {
    int fd = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError(errno);
        return false;
    }
    folder = NativeFile(fd);
    return true;
}

// The kernel's rule for links in shared folders (fs.protected_symlinks): in a folder that
// everyone may write and that has the sticky bit, only the running user's own links and
// the folder owner's are followed.
bool MayFollow(int folder, const struct stat& link, const std::string& shown, IoError& error) {
    struct stat st;
    if (fstat(folder, &st) != 0) {
        error = SystemError(errno);
        return false;
    }
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    if (!shared || link.st_uid == geteuid() || link.st_uid == st.st_uid) return true;
    error = Failure(IoFailure::UnsafeLink);
    error.subject = shown;
    return false;
}

bool ReadLinkText(int link, std::string& text, IoError& error) {
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = readlinkat(link, "", buffer.data(), buffer.size());
    if (n < 0) {
        error = SystemError(errno);
        return false;
    }
    if (static_cast<std::size_t>(n) >= buffer.size()) {
        error = SystemError(ENAMETOOLONG);
        return false;
    }
    text.assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

bool InProc(int folder) {
    struct statfs fs;
    return fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// A link of /proc as /proc/self/fd/1 stands for an open file, which may have no name at
// all (a pipe, a deleted file) or a name that may since have been given to another: the
// kernel alone can follow it to the very file. No one but the kernel makes links there.
// Gives the followed file when it is not a folder.
bool FollowProcLink(int folder, const std::string& name, NativeFile& self, struct stat& st) {
    int fd = openat(folder, name.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    NativeFile followed(fd);
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    self = std::move(followed);
    return true;
}

// The descriptor of this process that the link `name` in the /proc folder `folder` stands
// for (/proc/self/fd/1, which /dev/stdout leads to); -1 for any other link.
int OwnDescriptor(int folder, const std::string& name) {
    if (name.empty() || name.size() > 9 ||
        name.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    std::string text;
    IoError ignored;
    NativeFile self(
        open(("/proc/self/fd/" + std::to_string(folder)).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!self.isOpen() || !ReadLinkText(self.fd(), text, ignored)) return -1;
    if (text != "/proc/" + std::to_string(getpid()) + "/fd") return -1;
    return std::stoi(name);
}

// One walk of a name: where it stands (the folder reached and that folder as a name), the
// parts still to walk, and the links followed so far. Each step opens one part relative to
// the folder before it; every failure of every step is one IoError, set once, with which
// the walk ends.
class Walk {
public:
    explicit Walk(const EntryCheck& check) : check_(check) {}

    bool Run(const std::string& name, WalkedName& out, IoError& error) {
        out = WalkedName();
        if (Resolve(name, out)) return true;
        error = std::move(error_);
        return false;
    }

private:
    enum class Next { Go, Done, Failed };

    bool Fail(int code) {
        error_ = SystemError(code);
        return false;
    }
    Next Failed(int code) {
        Fail(code);
        return Next::Failed;
    }

    // The walk itself, part by part until one ends it; false with error_ set.
    bool Resolve(const std::string& name, WalkedName& out) {
        if (name.empty()) return Fail(ENOENT);
        if (name.size() >= PATH_MAX) return Fail(ENAMETOOLONG);  // as a plain open fails
        if (!StartAt(name)) return false;
        parts_ = SplitParts(name);
        if (parts_.empty()) parts_.push_back(".");  // "/" and "//"
        Next next = Next::Go;
        while (next == Next::Go && !parts_.empty()) {
            std::string part = std::move(parts_.front());
            parts_.pop_front();
            next = Step(part, parts_.empty(), out);
        }
        if (next == Next::Failed) return false;
        if (fstat(folder_.fd(), &out.folderSt) != 0) return Fail(errno);
        out.folder = std::move(folder_);
        out.shown = shown_.empty() ? "." : shown_;
        return true;
    }

    // From "/" for an absolute name or link text, else from the current folder.
    bool StartAt(const std::string& text) {
        const bool absolute = text[0] == '/';
        shown_ = absolute ? "/" : "";
        return OpenFolder(AT_FDCWD, absolute ? "/" : ".", folder_, error_);
    }

    Next Step(const std::string& part, bool last, WalkedName& out) {
        if (part == "." && !last) return Next::Go;  // from a link's text that ends in "/"
        if (part == "." || (part == ".." && last)) return EndAtFolder(part == "..", out);
        if (part == "..") return GoUp() ? Next::Go : Next::Failed;
        return Enter(part, last, out);
    }

    // ".." goes up from the folder actually reached.
    bool GoUp() {
        if (!OpenFolder(folder_.fd(), "..", folder_, error_)) return false;
        shown_ = Above(shown_);
        return true;
    }

    // The name names a folder: the folder itself, as ".".
    Next EndAtFolder(bool up, WalkedName& out) {
        if (up && !GoUp()) return Next::Failed;
        out.name = ".";
        if (fstat(folder_.fd(), &out.st) != 0) return Failed(errno);
        out.exists = true;
        const int self = fcntl(folder_.fd(), F_DUPFD_CLOEXEC, 0);
        if (self < 0) return Failed(errno);
        out.self = NativeFile(self);
        return Next::Done;
    }

    // One part of a name in the folder reached: a folder to go into, a link to follow,
    // or the last part, there or missing.
    Next Enter(const std::string& part, bool last, WalkedName& out) {
        const std::string shown = Joined(shown_, part);
        NativeFile opened(openat(folder_.fd(), part.c_str(), kPathFlags));
        if (!opened.isOpen()) {
            if (errno != ENOENT || !last) return Failed(errno);
            out.name = part;  // a new file
            shown_ = shown;
            return Next::Done;
        }
        struct stat st;
        if (fstat(opened.fd(), &st) != 0) return Failed(errno);
        if (S_ISLNK(st.st_mode)) return FollowLink(opened, st, part, shown, last, out);
        if (!Judged(st, shown)) return Next::Failed;
        if (!last) {
            if (!S_ISDIR(st.st_mode)) return Failed(ENOTDIR);
            folder_ = std::move(opened);
            shown_ = shown;
            return Next::Go;
        }
        out.name = part;
        out.exists = true;
        out.st = st;
        out.self = std::move(opened);
        shown_ = shown;
        return Next::Done;
    }

    // A link that passes the rule for shared folders is walked on from its folder, by its
    // text; a link of /proc as the last part is the kernel's to follow.
    Next FollowLink(const NativeFile& link, const struct stat& st, const std::string& part,
                    const std::string& shown, bool last, WalkedName& out) {
        if (!MayFollow(folder_.fd(), st, shown, error_) || !Judged(st, shown)) return Next::Failed;
        if (++links_ > kMaxLinks) return Failed(ELOOP);
        if (last && InProc(folder_.fd()) && FollowProcLink(folder_.fd(), part, out.self, out.st)) {
            out.name = part;
            out.exists = true;
            out.throughProc = true;
            out.ownDescriptor = OwnDescriptor(folder_.fd(), part);
            shown_ = shown;
            return Next::Done;
        }
        std::string text;
        if (!ReadLinkText(link.fd(), text, error_)) return Next::Failed;
        if (text.empty()) return Failed(ENOENT);
        std::deque<std::string> more = SplitParts(text);
        parts_.insert(parts_.begin(), more.begin(), more.end());
        if (text[0] == '/' && !StartAt(text)) return Next::Failed;
        if (parts_.empty()) parts_.push_back(".");  // a link to "/"
        return Next::Go;
    }

    // The caller's judgement of an entry beside the folder that holds it.
    bool Judged(const struct stat& entry, const std::string& shown) {
        if (!check_) return true;
        struct stat holder;
        if (fstat(folder_.fd(), &holder) != 0) return Fail(errno);
        return check_(holder, entry, shown, error_);
    }

    const EntryCheck& check_;
    NativeFile folder_;
    std::string shown_;  // the folder reached, as a name
    std::deque<std::string> parts_;
    int links_ = 0;
    IoError error_;
};

}  // namespace

bool WalkPath(const std::string& name, WalkedName& out, IoError& error, const EntryCheck& check) {
    return Walk(check).Run(name, out, error);
}

bool MayUse(const WalkedName& walked, Use use, IoError& error) {
    if (!walked.exists || walked.name == "." || walked.throughProc) return true;
    const struct stat& folder = walked.folderSt;
    const struct stat& st = walked.st;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWGRP | S_IWOTH));
    if (!shared || S_ISDIR(st.st_mode)) return true;
    const bool foreign = st.st_uid != geteuid() && st.st_uid != folder.st_uid;
    const bool regular = S_ISREG(st.st_mode);
    const bool refused =
        use == Use::Write ? foreign && (regular || S_ISFIFO(st.st_mode)) : foreign && !regular;
    if (refused) {
        error = Failure(IoFailure::ForeignFile);
        error.subject = walked.shown;
        return false;
    }
    if (use == Use::Write && regular && st.st_nlink > 1) {
        error = Failure(IoFailure::SharedLinks);
        return false;
    }
    return true;
}

// Opens what the walk found: through the descriptor the kernel followed for a link of
// /proc, else by its name in the walked folder, never following a link.
int OpenFound(const WalkedName& walked, int flags) {
    return walked.throughProc
               ? open(("/proc/self/fd/" + std::to_string(walked.self.fd())).c_str(),
                      flags | O_CLOEXEC)
               : openat(walked.folder.fd(), walked.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

WalkedOpen OpenWalked(const WalkedName& walked, int flags) {
    WalkedOpen result;
    int fd = OpenFound(walked, flags);
    if (fd < 0) {
        result.code = errno;
        // The walk found no link there: one now is a swapped name.
        result.error = result.code == ELOOP && !walked.throughProc ? Failure(IoFailure::Changed)
                                                                   : SystemError(result.code);
        return result;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        result.error = SystemError(errno);
        close(fd);
        return result;
    }
    if (!walked.exists || st.st_dev != walked.st.st_dev || st.st_ino != walked.st.st_ino) {
        close(fd);
        result.error = Failure(IoFailure::Changed);
        return result;
    }
    result.fd = fd;
    return result;
}

int OpenForReading(const std::string& name, int flags, IoError& error) {
    // The name may be given to another file between the walk and the open (a store that
    // another copy replaces): what is opened is judged again, and a link that took the
    // name meanwhile sends the walk round once more.
    constexpr int kAttempts = 3;
    for (int attempt = 0;; ++attempt) {
        WalkedName walked;
        if (!WalkPath(name, walked, error) || !MayUse(walked, Use::Read, error)) return -1;
        if (!walked.exists) {
            error = SystemError(ENOENT);
            return -1;
        }
        const int fd = OpenFound(walked, flags);
        if (fd < 0) {
            const int code = errno;
            if (code == ELOOP && !walked.throughProc && attempt + 1 < kAttempts) continue;
            error = code == ELOOP && !walked.throughProc ? Failure(IoFailure::Changed)
                                                         : SystemError(code);
            return -1;
        }
        if (fstat(fd, &walked.st) != 0 || !MayUse(walked, Use::Read, error)) {
            if (!error) error = SystemError(errno);
            close(fd);
            return -1;
        }
        return fd;
    }
}

}  // namespace vorn::os::fs
