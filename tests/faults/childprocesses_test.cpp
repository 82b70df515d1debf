// The tests' own child processes end with the process that started them, whatever the
// timing, so that none outlives its test holding the test runner's output open: one that
// Spawn starts, one that SpawnAs starts as another user (the switch takes the first tie
// away), and one forked by hand whose parent has already ended when it ties itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "faultsupport.h"
#include "tests/support/process.h"

namespace {

using namespace vorntest;

enum class Start { Spawned, SpawnedAsNobody, ForkedAfterTheParentEnded };

struct ChildCase {
    const char* label;
    Start start;
};

void PrintTo(const ChildCase& c, std::ostream* os) {
    *os << c.label;
}

class ChildOfATest : public ::testing::TestWithParam<ChildCase> {};

// A middle process starts a child that would live for ever, then is killed: the child ends
// too. The child and the middle hold the write end of `alive`, whose read end here comes to
// its end once both have ended.
TEST_P(ChildOfATest, EndsWithTheProcessThatStartedIt) {
    const ChildCase& c = GetParam();
    if (c.start == Start::SpawnedAsNobody && geteuid() != 0) {
        GTEST_SKIP() << "switching users needs root";
    }
    int alive[2], ready[2], go[2];
    ASSERT_EQ(pipe2(alive, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
    const pid_t middle = Spawn([&] {
        LetGoOfTestOutput();
        close(alive[0]);
        close(ready[0]);
        close(go[1]);
        const pid_t self = getpid();
        // The child: says who it is once it is tied, then waits to be killed.
        const auto child = [&] {
            const pid_t me = getpid();
            if (write(ready[1], &me, sizeof me) != static_cast<ssize_t>(sizeof me)) return 1;
            for (;;) pause();
        };
        switch (c.start) {
            case Start::Spawned:
                Spawn(child);
                break;
            case Start::SpawnedAsNobody:
                SpawnAs(kNobody, child);
                break;
            case Start::ForkedAfterTheParentEnded: {
                const pid_t forked = fork();
                if (forked == 0) {
                    // Ties itself only once the test has killed this middle process.
                    char byte = 0;
                    while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
                    }
                    TieToParent(self);
                    _exit(child());
                }
                if (forked < 0 || write(ready[1], &forked, sizeof forked) !=
                                      static_cast<ssize_t>(sizeof forked)) {
                    return 1;
                }
                break;
            }
        }
        close(ready[1]);
        close(go[0]);
        for (;;) pause();
    });
    close(alive[1]);
    close(ready[1]);
    close(go[0]);

    pid_t child = -1;
    const bool started = read(ready[0], &child, sizeof child) == static_cast<ssize_t>(sizeof child);
    kill(middle, SIGKILL);
    EXPECT_EQ(Wait(middle), 128 + SIGKILL);
    ASSERT_TRUE(started) << "the child did not start";
    if (c.start == Start::ForkedAfterTheParentEnded) {
        ASSERT_EQ(write(go[1], "g", 1), 1);
    }
    // A hang guard, not a measure: a child that outlives its parent never ends on its own.
    pollfd end{alive[0], POLLIN, 0};
    const bool ended = poll(&end, 1, 60000) == 1;
    if (!ended) kill(child, SIGKILL);
    EXPECT_TRUE(ended) << "the child outlived the process that started it";
    // The child forked by hand never went past its tie.
    pid_t more = -1;
    EXPECT_EQ(read(ready[0], &more, sizeof more), 0);
    for (int fd : {alive[0], ready[0], go[1]}) close(fd);
}

const ChildCase kChildren[] = {
    {"spawned", Start::Spawned},
    {"spawned_as_nobody", Start::SpawnedAsNobody},
    {"forked_after_the_parent_ended", Start::ForkedAfterTheParentEnded},
};

INSTANTIATE_TEST_SUITE_P(Table, ChildOfATest, ::testing::ValuesIn(kChildren),
                         [](const auto& instance) { return std::string(instance.param.label); });

}  // namespace
