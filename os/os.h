#pragma once

// The few services that differ between operating systems: output files that keep their
// old content until committed, reading, locking, and the per-user configuration folder.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "os/bytesink.h"

namespace vorn::os {

// Opens `name` for writing its whole new content, which Commit() makes the file's: until
// then the old content stays, and a failure keeps it. The file stays the same file to
// everyone else: an existing file keeps its mode, owner, security and every one of its
// names. Usually the bytes go to a temporary file in the same folder, renamed over `name`
// at the commit; a file with more than one name, one whose owner a new file could not
// have, and one in a folder where no new file may be made are overwritten in place
// instead, with room for the new content reserved first. A device is written to
// directly, and so is a pipe that has a reader (one without fails at once). A read-only
// file (no write permission bit, whoever runs the program), a folder, an empty name or a
// missing folder fail here, with nothing created. A symbolic link is written through to
// its target.
std::unique_ptr<OutputSink> OpenOutputFile(const std::string& name, IoError& error);

// Whether `name` stands for an existing regular file that OpenOutputFile would take as it
// is (no rule refuses it, it is not marked read-only, the user may write it), and that
// is reached by a name of its own: one whose content a caller may compare with what it
// would write, and leave alone when they are the same.
bool IsWritableRegularFile(const std::string& name, IoError& error);

// Writes `bytes` as the whole new content of `path` as OpenOutputFile does, with the file
// mode `mode` when the file is new (an existing file keeps its mode).
bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode,
                         IoError& error);

// A file opened for reading. Reads return the number of bytes read, 0 at the end, -1 on
// an error.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // regularOnly refuses devices, pipes and sockets (a dialog's choice must never block).
    // On POSIX systems the name is found as an output file's is (every link on the way
    // judged by the rule for shared folders), and another user's pipe or device in such a
    // folder is refused (fs::MayUse). On Windows others may read the file meanwhile but not
    // write it, and a file that another program holds open for writing does not open.
    bool Open(const std::string& name, bool regularOnly, IoError& error);
    // Standard input, not closed by this object.
    void OpenStandardInput();
    long long Read(char* buffer, std::size_t size, IoError& error);
    // Size in bytes of a regular file, -1 for anything else.
    long long Size() const;

private:
    int fd_ = -1;
    bool owned_ = false;
};

// How ReadToEnd ended.
enum class ReadEnd { End, Stopped, TooLarge, Failed };

// Reads `file` on from where it stands into `out`, to its end (End). More than `limit`
// bytes end it with TooLarge, `out` holding what was read; a failed read with Failed and
// `error`. `stop`, when given, sees `out` after each read, with the offset of the piece
// just read; an offset other than npos that it returns ends the reading (Stopped) and
// cuts `out` there. A file of known size is read in large pieces into room reserved for
// it, so that the text is never moved; a pipe, or a file that grows meanwhile, in chunks.
ReadEnd ReadToEnd(
    InputFile& file, std::size_t limit, std::string& out, IoError& error,
    const std::function<std::size_t(const std::string& text, std::size_t piece)>& stop = {});

// Reads a whole regular file of at most maxBytes. False with error set when it cannot be
// read; a larger file sets tooLarge and is not read.
bool ReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::string& out,
                   bool& tooLarge, IoError& error);

enum class PathKind { Missing, File, Directory, Other };
PathKind KindOf(const std::string& path);

// A file the user has marked read-only: no write permission bit at all.
bool IsMarkedReadOnly(const std::string& path);
// A folder whose files we may create, replace and remove.
bool IsWritableDirectory(const std::string& path);
// Creates the folder and its parents, private to the user. True when it exists afterwards.
bool MakeDirectories(const std::string& path);

// How long a DirectoryLock waits while another holder keeps the lock.
struct LockWait {
    // It gives up after waiting this long.
    std::chrono::milliseconds limit;
    // Once it has waited this long (and goes on waiting), it calls `waiting`, once.
    std::chrono::milliseconds noticeAfter;
    std::function<void()> waiting;
};

// An exclusive lock on a folder, shared with every other process of this program that
// locks the same folder. Released when destroyed.
class DirectoryLock {
public:
    // Waits for the lock as long as another holder keeps it.
    explicit DirectoryLock(const std::string& directory);
    // Waits at most wait.limit; when another holder kept the lock that long, it is not
    // locked() and timedOut() says why.
    DirectoryLock(const std::string& directory, const LockWait& wait);
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock();
    bool timedOut() const { return timedOut_; }
#ifdef _WIN32
    bool locked() const {
        return mutex_ != nullptr;
    }

private:
    void* mutex_ = nullptr;  // a named mutex's handle
#else
    bool locked() const {
        return fd_ >= 0;
    }

private:
    int fd_ = -1;
#endif
    bool timedOut_ = false;
};

// Whether `path` is fit to hold what only the running user may change, as OpenSSH's
// StrictModes judges a user's files: the file (when it exists), the folder that holds it
// and the folder above that belong to the running user or to root, and none of them may
// be written by its group or by others. Every link on the way is judged as WalkPath judges
// it. False with error: ForeignOwner or OpenToOthers naming the file or folder that fails
// (error.subject), or why it could not be looked at. Always true on Windows, whose
// per-user store is the registry.
bool CheckPrivatePath(const std::string& path, IoError& error);

// Whether no one but the running user and root can change what `path` leads to: every
// folder on the way, every link and the last part (when it exists) stands in a folder
// that only they may write, or, in a folder with the sticky bit, belongs to one of them
// (which no one else may then rename or remove). False with error: ForeignOwner or
// OpenToOthers naming the folder that fails, or why the path could not be walked. Always
// true on Windows.
bool CheckUnalterablePath(const std::string& path, IoError& error);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config (on Windows: %APPDATA%). Empty when neither can be found.
std::string UserConfigDirectory();

#ifndef _WIN32
// Makes `folder` the current directory, found as every file is (every link on the way
// judged by the rule for shared folders) and entered by the descriptor the walk reached,
// never by the name again. False when it cannot be.
bool EnterDirectory(const std::string& folder, IoError& error);
#endif

std::string ParentDirectory(const std::string& path);
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace vorn::os
