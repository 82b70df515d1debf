#pragma once

// Another program run to its end, as the tests and the benchmarks start vorngen, the window
// probes and the system's tools (POSIX only).

#include <string>
#include <vector>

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

}  // namespace vorntest
