// vorngen --import of a registry file with hundreds of thousands of gaps between its keys:
// every gap is a note on standard error, and the notes go out in a few large writes, not a
// write for each piece of each note.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/support.h"

extern char** environ;

namespace {

using namespace vorntest;

struct ImportRun {
    int exitCode = -1;
    long long writeCalls = -1;  // syscw of /proc/<pid>/io, read before the child is reaped
    std::string err;
};

// Runs vorngen --import `file`, standard output thrown away and standard error to a file.
ImportRun Import(const std::string& file, const std::string& errFile) {
    ImportRun run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = VORNGEN_PATH, option = "--import", name = file;
    char* argv[] = {program.data(), option.data(), name.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start vorngen";
        return run;
    }
    // Ended but not reaped, the child's counts of its system calls can still be read.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "syscw:") run.writeCalls = value;
    }
    run.exitCode = Wait(pid);
    run.err = ReadBytesOrThrow(errFile);
    return run;
}

TEST(ImportNotes, ManyGapsAreWrittenInBlocks) {
    ScratchDir scratch;
    // Keys 0, 2, 4, ...: a gap before every key but the first.
    constexpr int kKeys = 20000;
    std::string file = "REGEDIT4\r\n", expected;
    for (int i = 0; i < kKeys; ++i) {
        file += "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\" +
                std::to_string(2 * i) + "]\r\n@=\"10.0.0.1\"\r\n";
        if (i > 0) {
            expected += "vorngen: " + (scratch / "gaps.reg") + ": no key BroadCast\\" +
                        std::to_string(2 * i - 1) + ": BroadCast\\" + std::to_string(2 * i) +
                        " follows in its place\n";
        }
    }
    WriteBytes0644OrThrow(scratch / "gaps.reg", file);

    const ImportRun run = Import(scratch / "gaps.reg", scratch / "err.txt");
    EXPECT_EQ(run.exitCode, 0) << run.err.substr(0, 200);
    EXPECT_EQ(run.err, expected);
    if (run.writeCalls < 0) GTEST_SKIP() << "/proc/<pid>/io cannot be read here";
    // About 1.4 MB of notes: a few dozen blocks at most, where a write for each piece of
    // each note would be 100,000.
    EXPECT_LT(run.writeCalls, 200);
}

}  // namespace
