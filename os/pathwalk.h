#pragma once

// Finding what a file name stands for, one part at a time, so that no link on the way is
// followed unless the program would follow it itself (POSIX only).

#ifndef _WIN32

#include <sys/stat.h>

#include <functional>
#include <string>

#include "os/bytesink.h"
#include "os/filesystem.h"

namespace vorn::os::fs {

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

// The most links one walk follows before it fails with ELOOP, as the kernel counts them.
inline constexpr int kMaxLinks = 40;

// Walks `name` from "/" or from the current folder, as the kernel resolves it: every
// part is opened relative to the folder before it, without following a link; ".." goes
// up from the folder actually reached. A symbolic link met anywhere, as a folder of the
// path or as its last part, is followed only if it passes the kernel's rule for shared
// folders (fs.protected_symlinks), whatever the system's setting says: in a folder that
// everyone may write and that has the sticky bit, only links owned by the running user or
// by the folder's owner. A link that fails the rule is an UnsafeLink failure naming it;
// one that passes is walked on from the folder it lives in. A missing last part is not a
// failure (exists is false); a missing folder is.
//
// `check`, when given, judges every entry the walk opens (each folder on the way, each
// link, the last part) beside the folder that holds it; when it returns false the walk
// fails with the error it set.
using EntryCheck = std::function<bool(const struct stat& folder, const struct stat& entry,
                                      const std::string& shown, IoError& error)>;
bool WalkPath(const std::string& name, WalkedName& out, IoError& error,
              const EntryCheck& check = {});

// What a walked name is opened for.
enum class Use { Read, Write };

// The kernel's other rules for shared folders, whatever the system's settings say, for the
// file a walk found: in a folder that has the sticky bit and that its group or everyone may
// write, a regular file or a pipe that belongs neither to the running user nor to the
// folder's owner is not written (fs.protected_regular, fs.protected_fifos: another user
// would decide what it holds, or who reads it), and such a pipe or device is not read
// (a list that another user feeds, or that never ends); both fail with ForeignFile naming
// it. Nor is a file with more than one name written in place there (SharedLinks): with
// fs.protected_hardlinks off, another user may have linked the name to a private file of
// the writer's. A missing file and a folder pass.
bool MayUse(const WalkedName& walked, Use use, IoError& error);

// What OpenWalked opened, or why it could not.
struct WalkedOpen {
    int fd = -1;    // the descriptor, the caller's to close; -1 on a failure
    IoError error;  // the failure, when fd is -1
    int code = 0;   // the system's error number of an open that failed, else 0, for the
                    // caller to tell its cases apart (ENXIO: a pipe with no reader)
};

// Opens the walked file with `flags` (O_NOFOLLOW is added), and checks that it is still
// the file that was looked at: a name swapped meanwhile fails with Changed.
WalkedOpen OpenWalked(const WalkedName& walked, int flags);

// The one way a name is opened for reading: walked as WalkPath walks it, judged by MayUse,
// opened with `flags` (O_NOFOLLOW is added) relative to the folder the walk reached, and
// what was opened judged by MayUse again. A file that replaced the old one under its name
// since the walk is read as it is (as a plain open would read it); a link that took the
// name is walked in its turn. Pass O_NONBLOCK where a pipe must not keep the open waiting
// for a writer. A missing file is NotFound.
int OpenForReading(const std::string& name, int flags, IoError& error);

}  // namespace vorn::os::fs

#endif
