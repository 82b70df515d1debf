#pragma once

// The folder a program of the packages starts its work in.

namespace vorn::os {

// On Windows: when the current folder is the program's own, the folder holding its .exe
// (where its Start-menu entry starts it, an installed copy being every user's), makes the
// user's Documents the current folder, so that relative names land among the user's files
// rather than the program's. True when it did. Elsewhere, and in any other folder, it does
// nothing.
#ifdef _WIN32
bool LeaveProgramFolder();
#else
inline bool LeaveProgramFolder() {
    return false;
}
#endif

}  // namespace vorn::os
