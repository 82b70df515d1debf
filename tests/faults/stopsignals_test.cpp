// A request to stop (Ctrl+C, a logout, `timeout`, a service manager stopping a job) while a
// file is overwritten in place: the signal waits for the end of the pass, then ends the
// writer as it would have. The file holds the whole new content, never a part of it, and
// the writer's exit status is that of the signal. The writers are a real vorngen and a
// process with a second thread, as a program with a window has, where the signal may go
// to either thread.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "os/os.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 8;
constexpr std::size_t kListLines = 400000;
constexpr std::size_t kThreadedSize = std::size_t{24} << 20;

enum class Writer { Vorngen, Threaded };

struct StopCase {
    const char* label;
    int signal;
    Writer writer;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.label;
}

// A child starts with the actions and the mask that a shell gives a program in the
// foreground, whatever the test runner has, and dumps no core on SIGQUIT.
void UsualSignals() {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    sigset_t all;
    sigemptyset(&all);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        signal(s, SIG_DFL);
        sigaddset(&all, s);
    }
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
}

long long SizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Puts `bytes` into the file under its own inode, so that its second name keeps seeing it.
void Refill(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0) << strerror(errno);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(close(fd), 0);
}

class StopDuringInPlacePass : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override {
        WriteBytes0644OrThrow(target, old);
        ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
        if (GetParam().writer == Writer::Vorngen) {
            std::string list;
            for (std::size_t i = 0; i < kListLines; ++i) {
                list += "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) +
                        "." + std::to_string(i & 255) + "\r\n";
            }
            WriteBytes0644OrThrow(scratch / "iplist.txt", list);
            std::string output;
            ASSERT_EQ(RunProgram({VORNGEN_PATH, "--set", "WriteFile_Win32=0", "--set",
                                  "WriteFile_Win16=0", "--set", "WriteFile_Mac=0", "--set",
                                  "WriteFile_Etc=1", "--set", "FileName_Etc=" + target},
                                 {"XDG_CONFIG_HOME=" + scratch / "config"}, output),
                      0)
                << output;
        } else {
            fresh.assign(kThreadedSize, 'n');
            for (std::size_t i = 0; i < fresh.size(); i += 4096) fresh[i] = '\n';
        }
    }

    pid_t Start() {
        const std::string config = scratch / "config", folder = scratch.path();
        const StopCase& c = GetParam();
        return Spawn([&, c] {
            UsualSignals();
            if (c.writer == Writer::Vorngen) {
                const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
                if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0 || dup2(quiet, STDERR_FILENO) < 0 ||
                    chdir(folder.c_str()) != 0 ||
                    setenv("XDG_CONFIG_HOME", config.c_str(), 1) != 0) {
                    return 90;
                }
                execl(VORNGEN_PATH, VORNGEN_PATH, "iplist.txt", static_cast<char*>(nullptr));
                return 91;
            }
            // A second thread that takes no part in the write, as a window system's has.
            std::thread idle([] {
                for (;;) pause();
            });
            idle.detach();
            return WriteOutput(target, fresh);
        });
    }

    // Waits for the pass to begin: the reservation grows the file past the old content.
    bool PassBegun(pid_t child) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            if (SizeOf(target) > static_cast<long long>(old.size())) return true;
            if (!Running(child)) return false;
        }
        return false;
    }

    ScratchDir scratch;
    const std::string target = scratch / "ip.lst", other = scratch / "second-name.lst";
    const std::string old = "10.0.0.255,10.0.1.255\r\n";
    std::string fresh;  // what the writer writes
};

TEST_P(StopDuringInPlacePass, WaitsForTheWholeNewContentThenEndsTheWriter) {
    const StopCase& c = GetParam();
    // A run left alone: what it writes, and about how long its pass takes.
    pid_t child = Start();
    ASSERT_TRUE(PassBegun(child));
    const auto begun = Clock::now();
    ASSERT_EQ(Wait(child), 0);
    const long long pass = std::max<long long>(
        1000, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun).count());
    if (c.writer == Writer::Vorngen) fresh = ReadBytesOrThrow(target);
    ASSERT_EQ(ReadBytesOrThrow(target), fresh);
    ASSERT_GT(fresh.size(), old.size());

    std::mt19937 random(static_cast<unsigned>(20240917 + c.signal));
    int stopped = 0;  // rounds in which the signal reached the writer before its end
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_NO_FATAL_FAILURE(Refill(target, old));
        child = Start();
        ASSERT_TRUE(PassBegun(child)) << "round " << round;
        // The first request at a random moment of the pass, more while the writer lives.
        usleep(static_cast<useconds_t>(random() % static_cast<unsigned long long>(pass / 2)));
        ASSERT_EQ(kill(child, c.signal), 0);
        for (int more = 0; more < 3 && Running(child); ++more) {
            usleep(static_cast<useconds_t>(random() % 2000));
            kill(child, c.signal);
        }
        const int status = Wait(child);
        // 0: the writer had ended before the signal came, with the file written.
        ASSERT_TRUE(status == 128 + c.signal || status == 0) << status << ", round " << round;
        if (status != 0) ++stopped;
        const std::string now = ReadBytesOrThrow(target);
        ASSERT_TRUE(SameBytes(fresh, now)) << "a torn file after round " << round;
        ASSERT_EQ(ReadBytesOrThrow(other), now);
    }
    EXPECT_GE(stopped, 1) << "no signal came before the writer's end";
    RecordProperty("RoundsStopped", stopped);
}

const StopCase kStopCases[] = {
    {"vorngen_SIGINT", SIGINT, Writer::Vorngen},
    {"vorngen_SIGTERM", SIGTERM, Writer::Vorngen},
    {"vorngen_SIGHUP", SIGHUP, Writer::Vorngen},
    {"vorngen_SIGQUIT", SIGQUIT, Writer::Vorngen},
    {"two_threads_SIGINT", SIGINT, Writer::Threaded},
    {"two_threads_SIGTERM", SIGTERM, Writer::Threaded},
    {"two_threads_SIGHUP", SIGHUP, Writer::Threaded},
    {"two_threads_SIGQUIT", SIGQUIT, Writer::Threaded},
};

INSTANTIATE_TEST_SUITE_P(Table, StopDuringInPlacePass, ::testing::ValuesIn(kStopCases),
                         [](const auto& instance) { return std::string(instance.param.label); });

}  // namespace
