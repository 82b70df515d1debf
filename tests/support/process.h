#pragma once

// Another program run to its end, as the tests and the benchmarks start vorngen, the window
// probes and the system's tools (POSIX only).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratchdir.h"

namespace vorntest {

struct ProcessRun {
    std::vector<std::string> argv;  // argv[0] is the program's path
    // "NAME=value" entries that replace or add to this process's environment.
    std::vector<std::string> env;
    std::string cwd;    // the child's current folder; empty: this process's
    std::string input;  // its standard input, from a file holding these bytes
    // Standard output to this file (such as /dev/null or /dev/full) instead of `out`.
    std::string outPath;
    // Standard error to this file instead of `err`.
    std::string errPath;
    // Standard error into `out`, interleaved with standard output as the program wrote it.
    bool mergeErr = false;
};

struct ProcessOutcome {
    bool started = false;
    int exitCode = -1;  // or 128 + the signal that ended it
    std::string out;
    std::string err;
    // CLOCK_MONOTONIC in nanoseconds, just before the start and just after the child was
    // reaped.
    long long startedAt = 0;
    long long endedAt = 0;
};

// Runs a program and waits for its end. A program that cannot be started gives
// started == false.
ProcessOutcome RunProcess(const ProcessRun& run);

// Runs a program with extra environment entries ("NAME=value"); its exit status, with its
// standard output and standard error together in `output`. Throws std::runtime_error when
// the program cannot be started.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               std::string& output);

// A copy of a program that any user may start, for as long as it lives: the file copied
// with mode 0755 into a scratch folder of mode 0755 below the temporary folder. A program
// that a test runs as another user is started from such a copy, since the folder it was
// built in may be closed to others (a clone in a home folder of mode 0700). The program
// must read nothing else from the folder it was built in. Throws std::runtime_error when
// it cannot be copied.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::string& program);
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;
    const std::string& path() const { return path_; }

private:
    ScratchDir dir_;
    std::string path_;
};

// Runs `body` in a child process; its return value is the child's exit status. The child
// leaves by _exit, running no destructors or test machinery of the parent.
pid_t Spawn(const std::function<int()>& body);
// Waits for a child; its exit status, or 128 + the signal that ended it.
int Wait(pid_t pid);
// Whether a child has not ended yet (it is not reaped).
bool Running(pid_t pid);

// Holds an exclusive flock on a file or folder in a child process until Release() or its
// own end: another program's lock, as the program's writers would meet it.
class LockHolder {
public:
    explicit LockHolder(const std::string& path);
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder();
    bool held() const { return held_; }
    // Lets go of the lock; the child's exit status (0 when all went well).
    int Release();

private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
    int status_ = -1;
};

}  // namespace vorntest
