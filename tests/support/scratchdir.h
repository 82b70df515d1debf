#pragma once

// Scratch folders for tests and benchmarks.

#include <string>

namespace vorntest {

// A fresh folder below `base` (by default $TMPDIR, else the system's temporary folder),
// removed with everything in it when destroyed, read-only content included. Throws
// std::runtime_error when no folder can be made.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& base = {});
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return File(name); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A new folder named `prefix` and a unique suffix below the temporary folder; empty when
// none could be made.
std::string MakeScratchFolder(const char* prefix, const std::string& base = {});

}  // namespace vorntest
