// A request to stop (Ctrl+C, a logout, `timeout`, a service manager stopping a job, any
// signal that ends a process by default) while a file is overwritten in place: the signal
// waits for the end of the pass, then has the effect it would have had: it ends the writer,
// runs the handler the writer installed, or is ignored as the writer ignores it. The file
// holds the whole new content, never a part of it, and the writer's exit status is that of
// the signal. The writers are a real vorngen and a process with a second thread, as a
// program with a window has, where the signal may go to either thread.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// The signals whose default action ends a process, but SIGKILL and SIGSTOP, which cannot
// be caught, and those of a fault in the program itself.
std::vector<int> EndingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,   SIGPWR};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    return signals;
}

// A child starts with the actions and the mask that a shell gives a program in the
// foreground, whatever the test runner has, and dumps no core on SIGQUIT, SIGXCPU and
// SIGXFSZ.
void UsualSignals() {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    sigset_t all;
    sigemptyset(&all);
    for (int s : EndingSignals()) {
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

// A writer of a file with two names, which it overwrites in place, from a large list when
// it is vorngen.
class InPlacePass : public ::testing::Test {
protected:
    void Prepare(Writer writer) {
        WriteBytes0644OrThrow(target, old);
        ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
        if (writer == Writer::Vorngen) {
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

    // Starts the writer; `prepare`, when given, sets the child's signals up after the usual
    // ones, as the program would at its start.
    pid_t Start(Writer writer, const std::function<void()>& prepare = {}) {
        const std::string config = scratch / "config", folder = scratch.path();
        return Spawn([&, writer] {
            UsualSignals();
            if (prepare) prepare();
            if (writer == Writer::Vorngen) {
                const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
                if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0 || dup2(quiet, STDERR_FILENO) < 0 ||
                    chdir(folder.c_str()) != 0 ||
                    setenv("XDG_CONFIG_HOME", config.c_str(), 1) != 0) {
                    return 90;
                }
                execl(VORNGEN_PATH, VORNGEN_PATH, "iplist.txt", static_cast<char*>(nullptr));
                return 91;
            }
            LetGoOfTestOutput();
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

class StopDuringInPlacePass : public InPlacePass, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Prepare(GetParam().writer)); }
};

TEST_P(StopDuringInPlacePass, WaitsForTheWholeNewContentThenEndsTheWriter) {
    const StopCase& c = GetParam();
    // A run left alone: what it writes, and about how long its pass takes.
    pid_t child = Start(c.writer);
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
        child = Start(c.writer);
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

// ---------------------------------------------------------------------------------------
// Every signal that ends a process by default, sent while the pass is seen under way: the
// writer is stopped (SIGSTOP) once its file has its new length but not yet its whole new
// content, the signal is sent, and the writer goes on (SIGCONT).

// What the signal does once the pass is over.
enum class Effect {
    Ends,     // the writer ends by it
    Handled,  // the handler that the writer installed runs: it exits with kHandled
    Ignored,  // nothing: the writer ignores it and ends as it would have, with 0
};

constexpr int kHandled = 77;
// Runs after which a writer never seen in the middle of its pass fails the test.
constexpr int kAttempts = 20;

struct SignalCase {
    const char* label;
    int (*number)();
    Writer writer;
    Effect effect;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.label;
}

void ExitHandled(int) {
    _exit(kHandled);
}

// Stops the child and waits until it has stopped: false when it ended first (it is not
// reaped then).
bool StopChild(pid_t child) {
    if (kill(child, SIGSTOP) != 0) return false;
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) return false;
    }
    return info.si_code == CLD_STOPPED;
}

class SignalDuringInPlacePass : public InPlacePass,
                                public ::testing::WithParamInterface<SignalCase> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Prepare(GetParam().writer)); }
};

TEST_P(SignalDuringInPlacePass, TakesEffectOnlyOnceTheFileIsWhole) {
    const SignalCase& c = GetParam();
    const int sig = c.number();
    ASSERT_GT(sig, 0);
    // A run left alone: what it writes.
    ASSERT_EQ(Wait(Start(c.writer)), 0);
    if (c.writer == Writer::Vorngen) fresh = ReadBytesOrThrow(target);
    ASSERT_EQ(ReadBytesOrThrow(target), fresh);
    ASSERT_GT(fresh.size(), old.size());

    // The writer's own action for the signal; vorngen has its own.
    const Effect effect = c.effect;
    const std::function<void()> prepare = [effect, sig] {
        if (effect == Effect::Handled) {
            struct sigaction handled = {};
            handled.sa_handler = ExitHandled;
            sigemptyset(&handled.sa_mask);
            sigaction(sig, &handled, nullptr);
        } else if (effect == Effect::Ignored) {
            signal(sig, SIG_IGN);
        }
    };
    const int expected = c.effect == Effect::Ends      ? 128 + sig
                         : c.effect == Effect::Handled ? kHandled
                                                       : 0;
    bool caught = false;
    for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(Refill(target, old));
        const pid_t child =
            Start(c.writer, c.writer == Writer::Threaded ? prepare : std::function<void()>());
        if (!PassBegun(child) || !StopChild(child)) {
            kill(child, SIGKILL);
            Wait(child);
            FAIL() << "the writer ended before its pass was seen";
        }
        // New length, content not yet whole: the pass is under way, and the writer holds
        // the signal or, should it not, ends by it with its file torn.
        caught = ReadBytesOrThrow(target) != fresh;
        if (caught) {
            ASSERT_EQ(kill(child, sig), 0);
        }
        ASSERT_EQ(kill(child, SIGCONT), 0);
        const int status = Wait(child);
        const std::string now = ReadBytesOrThrow(target);
        ASSERT_TRUE(SameBytes(fresh, now)) << "a torn file; exit status " << status;
        ASSERT_EQ(ReadBytesOrThrow(other), now);
        ASSERT_EQ(status, caught ? expected : 0);
    }
    EXPECT_TRUE(caught) << "the pass was never seen under way in " << kAttempts << " runs";
}

const SignalCase kSignalCases[] = {
    {"vorngen_SIGHUP", [] { return SIGHUP; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGINT", [] { return SIGINT; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGQUIT", [] { return SIGQUIT; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGTERM", [] { return SIGTERM; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGUSR1", [] { return SIGUSR1; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGUSR2", [] { return SIGUSR2; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGALRM", [] { return SIGALRM; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGPROF", [] { return SIGPROF; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGVTALRM", [] { return SIGVTALRM; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGXCPU", [] { return SIGXCPU; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGIO", [] { return SIGIO; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGPWR", [] { return SIGPWR; }, Writer::Vorngen, Effect::Ends},
#ifdef SIGSTKFLT
    {"vorngen_SIGSTKFLT", [] { return SIGSTKFLT; }, Writer::Vorngen, Effect::Ends},
#endif
    {"vorngen_SIGRTMIN", [] { return SIGRTMIN; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGRTMIN_1", [] { return SIGRTMIN + 1; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGRT_middle", [] { return (SIGRTMIN + SIGRTMAX) / 2; }, Writer::Vorngen,
     Effect::Ends},
    {"vorngen_SIGRTMAX_1", [] { return SIGRTMAX - 1; }, Writer::Vorngen, Effect::Ends},
    {"vorngen_SIGRTMAX", [] { return SIGRTMAX; }, Writer::Vorngen, Effect::Ends},
    // vorngen ignores these two from its start: a write past the file-size limit or to a
    // closed pipe fails instead.
    {"vorngen_SIGXFSZ", [] { return SIGXFSZ; }, Writer::Vorngen, Effect::Ignored},
    {"vorngen_SIGPIPE", [] { return SIGPIPE; }, Writer::Vorngen, Effect::Ignored},
    // A program that leaves them at their default ends by them.
    {"two_threads_SIGXFSZ", [] { return SIGXFSZ; }, Writer::Threaded, Effect::Ends},
    {"two_threads_SIGPIPE", [] { return SIGPIPE; }, Writer::Threaded, Effect::Ends},
    {"two_threads_SIGRTMAX", [] { return SIGRTMAX; }, Writer::Threaded, Effect::Ends},
    {"two_threads_handled_SIGTERM", [] { return SIGTERM; }, Writer::Threaded, Effect::Handled},
    {"two_threads_handled_SIGUSR1", [] { return SIGUSR1; }, Writer::Threaded, Effect::Handled},
    {"two_threads_handled_SIGRTMIN", [] { return SIGRTMIN; }, Writer::Threaded, Effect::Handled},
    {"two_threads_ignored_SIGUSR2", [] { return SIGUSR2; }, Writer::Threaded, Effect::Ignored},
    {"two_threads_ignored_SIGRTMAX", [] { return SIGRTMAX; }, Writer::Threaded, Effect::Ignored},
};

INSTANTIATE_TEST_SUITE_P(Table, SignalDuringInPlacePass, ::testing::ValuesIn(kSignalCases),
                         [](const auto& instance) { return std::string(instance.param.label); });

}  // namespace
