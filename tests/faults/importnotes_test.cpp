// vorngen --import of a registry file with hundreds of thousands of gaps between its keys:
// every gap is a note on standard error, and the notes go out in a few large writes, not a
// write for each piece of each note.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/support.h"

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
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ProgramStart start;
    start.argv = {VORNGEN_PATH, "--import", file};
    start.err = err;
    const pid_t pid = err < 0 ? -1 : StartProgram(start);
    if (err >= 0) close(err);
    if (pid < 0) {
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
