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
    // The largest file the program may write (RLIMIT_FSIZE), in bytes; -1: this process's.
    long long fileSizeLimit = -1;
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

// Every child process of the tests ends with the test, whatever the timing, so that none
// outlives it holding the test runner's output open: each is tied to its parent as below.

// In a child just forked from `parent` (the parent's getpid() taken before the fork): has
// the system kill the child with SIGKILL when the thread that forked it ends, and ends the
// child at once when the parent has ended already, before the request was made. A change
// of user or group takes the request away: a child that changes them calls this again
// after the change. Only async-signal-safe calls, so that a child of a process with
// threads may call it.
void TieToParent(pid_t parent);
// Points standard output and standard error at /dev/null, in a child that writes nothing
// to them: one that lives on for a moment after the test does not hold the test runner's
// output open.
void LetGoOfTestOutput();

// A program started in a child process tied to this one, with its standard streams on
// the given file descriptors (-1: /dev/null). The descriptors stay open in the caller.
struct ProgramStart {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<std::string> env;   // as ProcessRun::env
    std::string cwd;                // empty: this process's
    int in = -1, out = -1, err = -1;
    // Signals set back to their default action and unblocked in the program, as a shell
    // leaves them to its commands.
    std::vector<int> defaultSignals;
    long long fileSizeLimit = -1;  // as ProcessRun::fileSizeLimit
};
// Starts the program; its process id, to be waited for with Wait() by the thread that
// started it, or -1 with errno set when it cannot be started (the child is reaped then).
pid_t StartProgram(const ProgramStart& start);

// Runs `body` in a child process tied to this one; its return value is the child's exit
// status. The child leaves by _exit, running no destructors or test machinery of the
// parent.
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
