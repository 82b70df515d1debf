#pragma once

// Helpers of the fault tests: a tmpfs of a given size, and running as another user. The
// files, output files and settings as the tests look at them are the test support's
// (tests/support/support.h, storedsettings.h), and so are child processes (process.h).

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "tests/support/scratchdir.h"

namespace vorntest {

// A tmpfs of `bytes` mounted on a scratch folder for as long as it lives. Mounting needs
// root (CAP_SYS_ADMIN); when it fails, mounted() is false and why() says why.
class Tmpfs {
public:
    explicit Tmpfs(std::size_t bytes);
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    ~Tmpfs();
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

    // Writes a file of zeros until the file system is full; returns its size.
    std::size_t Fill(const std::string& name);

private:
    ScratchDir dir_;
    bool mounted_ = false;
    std::string why_;
};

// The unprivileged user and group that permission cases run as ("nobody").
inline constexpr unsigned kNobody = 65534;
// Runs `body` in a child process as the user and group kNobody, with no other groups; its
// exit status. Switching users needs root: without it, the child exits with kCannotSwitch.
inline constexpr int kCannotSwitch = 97;
int RunAsNobody(const std::function<int()>& body);
// Starts `body` in a child process as `user` (its group too), with no other groups; Wait()
// gives its exit status, kCannotSwitch when the switch failed.
pid_t SpawnAs(unsigned user, const std::function<int()>& body);

}  // namespace vorntest
