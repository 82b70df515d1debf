#pragma once

// Helpers of the fault tests: scratch folders, a tmpfs of a given size, whole-file reads
// and writes, child processes.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "settings/settingsstore.h"

namespace vornfault {

// A fresh folder under $TMPDIR (else /tmp), removed with its content when destroyed.
class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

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

// Runs `body` in a child process; its return value is the child's exit status. The child
// leaves by _exit, running no destructors or test machinery of the parent.
pid_t Spawn(const std::function<int()>& body);
// Waits for a child; its exit status, or 128 + the signal that ended it.
int Wait(pid_t pid);
// Whether a child has not ended yet (it is not reaped).
bool Running(pid_t pid);
// Runs a program with extra environment entries ("NAME=value"); its exit status, with its
// standard output and standard error together in `output`.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               std::string& output);

class RecordedMessages final : public vorn::MessageSink {
public:
    void ShowMessage(const vorn::Message& text) override { shown.push_back(text.utf8()); }
    std::vector<std::string> shown;
};

// The ten values as the store holds them in the file at `path`, read without the store's
// own code; false when the file does not parse or lacks the key.
bool StoredSettings(const std::string& path, vorn::SettingsValues& values, int& present);

// Two sets of the ten values that differ in every value.
vorn::SettingsValues SetA();
vorn::SettingsValues SetB();

}  // namespace vornfault
