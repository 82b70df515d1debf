#pragma once

// The system calls under the output file (os/atomicfile.cpp), one small set per
// system: os/filesystem_posix.cpp and os/filesystem_win.cpp. Everything that
// decides how a file is written lives above them, once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "os/bytesink.h"

namespace vorn::os::fs {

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
    // `pipe`: a pipe, whose reader may go away: a write to it then fails with EPIPE and
    // does not end the process.
    explicit NativeFile(int fd, bool pipe = false) : fd_(fd), pipe_(pipe) {}
    int fd() const {
        return fd_;
    }

private:
    int fd_ = -1;
    bool pipe_ = false;
#endif
};

enum class OutputKind { Missing, Regular, Directory, Device, Pipe, Other };

// What a back end found under an output file's name beyond what is below: the walked
// folder and name on POSIX systems, the full path and an opened device on Windows. Each
// back end defines it; later steps work on it, so a name swapped meanwhile is not
// followed.
struct NativeTarget;
struct NativeTargetDeleter {
    void operator()(NativeTarget* native) const;
};

// What stands under an output file's name.
struct OutputTarget {
    OutputKind kind = OutputKind::Missing;
    bool markedReadOnly = false;     // no write permission bit; the read-only attribute
    bool linked = false;             // more than one name (hard links) for the file
    bool inPlaceOnly = false;        // reached with no name a replacement could take
    bool throughDescriptor = false;  // a descriptor of the process itself: written as it stands
    std::unique_ptr<NativeTarget, NativeTargetDeleter> native;
};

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
// otherwise the back end names it, "." + the file's own name (cut to at most 200 bytes)
// + ".vorn-" + a part of its own, so that the ones a dead writer left are found when the
// file is next written. Either way it is locked while it lives, which tells it from one
// that a dead process left.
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
// those: a live writer's temporary is locked (POSIX) or held open (Windows).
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
// Whether `path` starts with a drive letter and its colon ("C:").
bool HasDrive(const std::string& path);
#else
// An errno value as a failure, with the system's description.
IoError SystemError(int code);
#endif

}  // namespace vorn::os::fs
