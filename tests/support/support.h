#pragma once

// Helpers shared by the tests: scratch folders, whole-file reads and writes, output files
// written as the program writes them, golden files, byte comparison with a readable report,
// and a message sink that records.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/addresslist.h"
#include "os/bytesink.h"
#include "tests/support/recording.h"
#include "tests/support/scratchdir.h"
#include "text/error.h"
#include "text/messagesink.h"

namespace vorntest {

// Makes `dir` the current directory and restores the previous one when it ends.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::string& dir);
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;
    ~ScopedChdir();

private:
    std::string previous_;
};

// Sets an environment variable for as long as it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// The error message of what `fn` throws; "" when it throws nothing.
template <typename Fn>
std::string ThrownMessage(Fn fn) {
    try {
        fn();
    } catch (const vorn::Error& e) {
        return e.what();
    }
    return {};
}

// The whole content of a file; nullopt when it cannot be read.
std::optional<std::string> ReadBytes(const std::string& path);
// Creates or replaces a file with exactly these bytes (fails the test when it cannot).
void WriteBytes(const std::string& path, std::string_view bytes);
// Whether the name itself is there (lstat on POSIX): a link counts, dangling or not.
bool PathExists(const std::string& path);
bool IsSymlink(const std::string& path);
unsigned FileMode(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);

#ifndef _WIN32
// ReadBytes for what must be there: whatever open(2) opens, a fifo or a device too, read
// with read(2) until it gives no more; throws std::runtime_error when it cannot be opened.
std::string ReadBytesOrThrow(const std::string& path);
// WriteBytes with the mode the permission cases rely on: a file it creates gets 0644 (less
// the umask) from open(2); throws std::runtime_error when it cannot create or write.
void WriteBytes0644OrThrow(const std::string& path, const std::string& bytes);
// Whether `path` leads to something once links are followed (access(2)), unlike PathExists.
bool PathExistsFollowingLinks(const std::string& path);
#endif

// The names in a folder that are temporary files of an output file's atomic replace.
std::vector<std::string> Temporaries(const std::string& folder);
// 0 for IoFailure::None, else an exit status of its own for each kind of failure.
int OutcomeOf(vorn::IoFailure kind);
// Writes `bytes` through the system's output file (os/os.h) in three pieces, as a writer does:
// OutcomeOf(the failure's kind), which is 0 when the file was committed.
int WriteOutput(const std::string& path, const std::string& bytes);

// The bytes of a golden file in tests/golden.
std::string GoldenPath(const std::string& name);
std::string Golden(const std::string& name);

// Bytes written as "00 0a ff"; the first `limit` bytes only, followed by "..." if cut.
std::string Hex(std::string_view bytes, std::size_t limit = 64);
// Parses "00 0A FF" (blanks ignored) into bytes.
std::string Unhex(std::string_view hex);

// Equal bytes, or a report with both sizes and the first difference in hex.
::testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual);

vorn::AddressList Lines(std::initializer_list<std::string> lines);
vorn::AddressList Lines(const std::vector<std::string>& lines);

// The thirteen lines of tests/golden/edge.list.txt, built here byte for byte.
std::vector<std::string> EdgeLines();
// The two lines of the example golden files (tests/golden/example.*).
std::vector<std::string> ExampleLines();

#ifdef __linux__
// The bytes this process has read so far through read(2) and its kin, as the kernel counts
// them (rchar of /proc/self/io); -1 when that cannot be read.
long long BytesReadSoFar();

// How many times `body` renames a file onto `name` in `folder`, as the folder's watcher
// sees it: each atomic replace of a file is one such rename.
int RenamesOnto(const std::string& folder, const std::string& name,
                const std::function<void()>& body);
#endif

}  // namespace vorntest
