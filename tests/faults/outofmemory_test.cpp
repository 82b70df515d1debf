// vorngen when the memory it may use runs out: the limit on its address space (RLIMIT_AS,
// set in the child before it starts vorngen) is far below what reading a whole file of
// 64 MB needs. It says so in words and exits with 2, instead of naming the exception or
// ending by a signal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/support.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_ASAN 1
#endif
#endif

namespace {

using namespace vorntest;

TEST(OutOfMemory, VorngenSaysSoInWords) {
#ifdef VORN_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit leaves";
#else
    constexpr rlim_t kLimit = 32 * 1024 * 1024;
    ScratchDir scratch;
    const std::string out = scratch / "out", err = scratch / "err";
    const char* const program = VORNGEN_PATH;
    const pid_t parent = getpid();
    // --import reads standard input to its end, up to 64 MB; /dev/zero has no end.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(120);
        const int in = open("/dev/zero", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) {
            _exit(121);
        }
        const struct rlimit limit = {kLimit, kLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(122);
        execl(program, program, "--import", "-", static_cast<char*>(nullptr));
        _exit(123);
    }
    EXPECT_EQ(Wait(pid), 2);
    EXPECT_EQ(ReadBytesOrThrow(err), "vorngen: メモリが足りません\n");
    EXPECT_EQ(ReadBytesOrThrow(out), "");
#endif
}

}  // namespace
