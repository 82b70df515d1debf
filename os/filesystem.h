#pragma once

// The system calls under the output file (os/atomicfile.cpp), one small set per
// system: os/filesystem_posix.cpp and os/filesystem_win.cpp. Everything that
// decides how a file is written lives above them, once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "os/bytesink.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vorn::os::fs {

struct OutputTarget;

// An open file of the system, closed when destroyed.
class NativeFile {
public:
    NativeFile() = default;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    NativeFile(NativeFile&& other) noexcept;
    NativeFile& operator=(NativeFile&& other) noexcept;
    ~NativeFile();

    bool isOpen() const;

    // Writes all of `bytes` at the current position.
    bool WriteAll(std::string_view bytes, IoError& error);
    // Writes all of `bytes` at `offset`, leaving the position alone where the system can.
    bool WriteAllAt(std::string_view bytes, std::uint64_t offset, IoError& error);
    // Reads up to `size` bytes at `offset`: how many, 0 at the end, -1 on an error.
    long long ReadAt(char* buffer, std::size_t size, std::uint64_t offset, IoError& error);
    // Makes room for `size` bytes from the start without changing any byte there: a full
    // disk fails here, before anything is overwritten. The file may then be longer, up to
    // `size`, the bytes past its old end zero. On a failure the file is cut back to its old
    // length, and error.unchanged says that it was.
    bool Reserve(std::uint64_t size, IoError& error);
    // Cuts the file to `size` bytes.
    bool Truncate(std::uint64_t size, IoError& error);
    // Flushes the file's data to the disk. A device or pipe has nothing to flush.
    bool Sync(IoError& error);
    // Closes the file, reporting what the system reports on closing.
    bool Close(IoError& error);

#ifdef _WIN32
    explicit NativeFile(void* handle) : handle_(handle) {}
    void* handle() const {
        return handle_;
    }

private:
    void* handle_ = nullptr;  // a HANDLE; null when closed
#else
    explicit NativeFile(int fd) : fd_(fd) {}
    int fd() const {
        return fd_;
    }

private:
    friend bool OpenDirect(OutputTarget& target, NativeFile& file, IoError& error);
    int fd_ = -1;
    bool pipe_ = false;  // a pipe: a write to it must not raise SIGPIPE
#endif
};

#ifndef _WIN32
// Where a name led: the folder that holds its last part, and that part's name in it.
struct WalkedName {
    NativeFile folder;  // opened as a path (O_PATH), never reopened by name
    std::string name;   // never a symbolic link; "." when the name names a folder itself
    std::string shown;  // the name with its links replaced by their texts, for messages
    bool exists = false;
    struct stat st {};        // what `name` was when it was looked at, when it exists
    struct stat folderSt {};  // what the folder was when the walk ended in it
    // The last part itself, opened as a path, when it exists. For a link of /proc to a
    // device or pipe (/dev/stdout leads there) the kernel has followed the link, and
    // `name` is the link: the file is reached through this descriptor only.
    NativeFile self;
    bool throughProc = false;
    // A link of /proc/self/fd to one of this process's own descriptors: that descriptor,
    // else -1. Writing through a duplicate of it keeps its offset and O_APPEND, as the
    // shell's redirection meant.
    int ownDescriptor = -1;
};

#endif

enum class OutputKind { Missing, Regular, Directory, Device, Pipe, Other };

// What stands under an output file's name.
struct OutputTarget {
    std::string path;  // what a plain open of the name writes to: links followed
    OutputKind kind = OutputKind::Missing;
    bool markedReadOnly = false;     // no write permission bit; the read-only attribute
    bool linked = false;             // more than one name (hard links) for the file
    bool inPlaceOnly = false;        // reached with no name a replacement could take
    bool throughDescriptor = false;  // a descriptor of the process itself: written as it stands
    unsigned mode = 0;               // permission bits (POSIX)
    long long owner = -1;            // owner and group (POSIX), -1 when unknown
    long long group = -1;
    // A device or pipe that had to be opened to be told apart (Windows): the open file,
    // for the output to take over.
    NativeFile opened;
#ifndef _WIN32
    // Where the name led (os/pathwalk.h): every later step works on the folder and the
    // name found there, so a name swapped meanwhile is not followed.
    WalkedName walked;
#endif
};

// The temporary files of an output file are named "." + the file's own name (at most its
// first 200 bytes, as CutName cuts them) + ".vorn-" + a part of kUniquePartLength letters
// and digits: on POSIX systems first one of a few fixed parts, so that the ones a dead
// writer left are found without listing the folder, else (and always on Windows) a
// random one, UniquePart().
std::string TemporaryPrefix(const std::string& fileName);
std::string TemporaryName(const std::string& fileName);
// Whether `name` is the name of a temporary file whose name starts with `prefix`.
bool IsTemporaryName(const std::string& name, const std::string& prefix);

// Cuts a file's name to at most `size` bytes, never inside a double-byte character of the
// system's code page (Windows); elsewhere at the byte.
std::string CutName(const std::string& name, std::size_t size);
// A part of a temporary file's name, different on each call.
std::string UniquePart();
extern const std::size_t kUniquePartLength;

// Follows the name to what it stands for and looks at that. False only for a failure to
// look, and for a symbolic link that must not be followed: one in a folder that everyone
// may write and that has the sticky bit, owned by neither the running user nor the
// folder's owner (another user may have planted it there). A missing file is an OutputTarget of
// kind Missing.
bool InspectTarget(const std::string& name, OutputTarget& target, IoError& error);

// Whether the running user may write the existing regular file `target`.
bool MayWrite(const OutputTarget& target, IoError& error);

enum class TempOutcome {
    Created,
    FolderRefused,  // no new file may be made in the folder
    IdentityLost,   // the new file could not be given the old one's owner, ACL or attributes
    Failed,
};

// The replacement of a file while it is being written. Where the system allows, it has no
// name until the commit, so that a process killed meanwhile leaves nothing behind;
// otherwise it is named as TemporaryName() says. Either way it is locked while it lives,
// which tells it from one that a dead process left.
struct Temporary {
    NativeFile file;
    std::string path;  // its name, empty while it has none
};

// Creates an empty temporary file in the target's folder, with the old file's mode, owner,
// group, access control list and extended attributes when it exists, else as a plain open
// with `newFileMode` would create it. Nothing is left behind unless the outcome is Created.
TempOutcome CreateTemporary(const OutputTarget& target, unsigned newFileMode, Temporary& temp,
                            IoError& error);

// Flushes the temporary file, puts it in the target's place with one rename and closes
// it. On Windows the new file takes over the old one's security and marks first. On a
// failure the temporary is removed.
bool CommitTemporary(Temporary& temp, const OutputTarget& target, IoError& error);

// Closes and removes a temporary file that is not to be committed.
void DiscardTemporary(Temporary& temp, const OutputTarget& target);

// Removes the temporary files that processes now dead left beside the target, and only
// those: a live writer's temporary is locked (POSIX) or held open (Windows). On POSIX
// systems the fixed names are looked at first; only when every one of them stays taken
// (the only case in which a writer takes a random name) is the folder listed for the
// random-named ones.
void RemoveStaleTemporaries(const OutputTarget& target);

// Flushes the target's folder entries to the disk, best effort.
void SyncFolder(const OutputTarget& target);

// Opens the existing regular file for writing where it stands, without truncating it.
bool OpenInPlace(const OutputTarget& target, NativeFile& file, IoError& error);

// How long a lock of this program waits for another holder, then gives up: an overwrite in
// place for another writer's lock on the same file, a store of settings for its folder's.
inline constexpr std::chrono::seconds kLockWaitLimit{10};
inline constexpr int kOverwriteLockWaitSeconds = static_cast<int>(kLockWaitLimit.count());

// Takes the exclusive lock that every writer of this program holds on a file while it
// overwrites the file in place, so that two runs on one file take turns. Waits at most
// kOverwriteLockWaitSeconds for another holder.
bool LockForOverwrite(NativeFile& file, IoError& error);

#ifndef _WIN32
enum class LockResult { Locked, TimedOut, Failed };

// Takes an exclusive flock on `fd`. It is tried without blocking, with pauses between the
// tries that grow from a millisecond to a fiftieth of a second, for at most `limit`;
// `waiting`, when given, is called once when the wait has lasted `noticeAfter`. Failed
// when the file system has no such locks.
LockResult LockExclusive(int fd, std::chrono::milliseconds limit,
                         std::chrono::milliseconds noticeAfter = {},
                         const std::function<void()>& waiting = {});
#endif

// Opens an anonymous scratch file in the system's temporary folder, for reading and
// writing, gone when closed: room for content too large to hold in memory. `folder` is
// set to that folder; a failure to use it is of the kind IoFailure::Scratch.
bool OpenScratch(NativeFile& file, std::string& folder, IoError& error);

// Opens a device or a pipe for writing as a plain open would, except that a pipe without
// a reader fails at once instead of waiting for one.
bool OpenDirect(OutputTarget& target, NativeFile& file, IoError& error);

// A failure of the kind given, with no system text.
inline IoError Failure(IoFailure kind, std::string detail = {}) {
    return IoError{kind, std::move(detail)};
}

// The scratch folder `folder` failed as `cause` says: the failure names the folder, with
// the system's text of the cause.
inline IoError ScratchFailure(const std::string& folder, const IoError& cause) {
    IoError e = Failure(IoFailure::Scratch, cause.detail);
    e.subject = folder;
    return e;
}

#ifdef _WIN32
// A Windows error code as a failure, with the system's description.
IoError SystemError(unsigned long code);
// GetLastError() as a failure.
IoError LastSystemError();
// Eight hexadecimal digits, different on each call: names of temporary files.
std::string UniqueHex();
std::string Hex8(std::uint32_t value);
#else
// An errno value as a failure, with the system's description.
IoError SystemError(int code);
#endif

}  // namespace vorn::os::fs
