#pragma once

// Finding what a file name stands for, one part at a time, so that no link on the way is
// followed unless the program would follow it itself (POSIX only).

#ifndef _WIN32

#include <string>

#include "os/bytesink.h"
#include "os/filesystem.h"

namespace vorn::os::fs {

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
bool WalkPath(const std::string& name, WalkedName& out, IoError& error);

// Opens the walked file with `flags` (O_NOFOLLOW is added), and checks that it is still
// the file that was looked at: a name swapped meanwhile fails with Changed.
int OpenWalked(const WalkedName& walked, int flags, IoError& error);

}  // namespace vorn::os::fs

#endif
