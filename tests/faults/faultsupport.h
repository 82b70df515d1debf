#pragma once

// Helpers of the fault tests: a tmpfs of a given size, running as another user, and the
// files and settings as the fault tests look at them. Child processes are the test
// support's (tests/support/process.h).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "os/bytesink.h"
#include "settings/settingsstore.h"
#include "tests/support/process.h"
#include "tests/support/recording.h"
#include "tests/support/scratchdir.h"
#include "text/messagesink.h"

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

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> List(const std::string& folder);
// The names in a folder that are temporary files of an atomic replace.
std::vector<std::string> Temporaries(const std::string& folder);

// The bytes this process has read so far through read(2) and its kin, as the kernel counts
// them (rchar of /proc/self/io); -1 when that cannot be read.
long long BytesReadSoFar();

// The unprivileged user and group that permission cases run as ("nobody").
inline constexpr unsigned kNobody = 65534;
// Runs `body` in a child process as the user and group kNobody, with no other groups; its
// exit status. Switching users needs root: without it, the child exits with kCannotSwitch.
inline constexpr int kCannotSwitch = 97;
int RunAsNobody(const std::function<int()>& body);
// Writes `bytes` through the platform's output file in three pieces, as a writer does:
// OutcomeOf(the failure's kind), which is 0 when the file was committed.
int WriteOutput(const std::string& path, const std::string& bytes);
int OutcomeOf(vorn::IoFailure kind);

// The ten values as the store holds them in the file at `path`, read without the store's
// own code; false when the file does not parse or lacks the key.
bool StoredSettings(const std::string& path, vorn::SettingsValues& values, int& present);

// Two sets of the ten values that differ in every value.
vorn::SettingsValues SetA();
vorn::SettingsValues SetB();

}  // namespace vorntest
