// Stop requests held on POSIX systems. Blocking the signals would hold them only in the
// blocking thread: a signal sent to the process goes to any thread that does not block
// it, which then ends the process by the signal's default action. So while a holder lives
// the signals' action is, for the whole process, to note that they came; the last holder
// puts the actions back and sends the process each signal that came, which then has its
// usual effect.

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "os/signalhold.h"

namespace vorn::os {
namespace {

constexpr int kHeld[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kHeldCount = sizeof kHeld / sizeof kHeld[0];

static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

std::mutex holdersLock;
int holders = 0;  // holders alive, under holdersLock
struct sigaction previous[kHeldCount];
bool replaced[kHeldCount] = {};  // whether the action of kHeld[i] was replaced
std::atomic<int> arrived[kHeldCount];
std::atomic<int> first{0};  // the signal that came first, 0 while none has

void Note(int sig) {
    for (int i = 0; i < kHeldCount; ++i) {
        if (kHeld[i] == sig) arrived[i].store(1);
    }
    int none = 0;
    first.compare_exchange_strong(none, sig);
}

void Hold() {
    first.store(0);
    struct sigaction note = {};
    note.sa_handler = Note;
    note.sa_flags = SA_RESTART;
    sigemptyset(&note.sa_mask);
    for (int sig : kHeld) sigaddset(&note.sa_mask, sig);
    for (int i = 0; i < kHeldCount; ++i) {
        arrived[i].store(0);
        replaced[i] = false;
        if (sigaction(kHeld[i], nullptr, &previous[i]) != 0) continue;
        if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN) continue;
        replaced[i] = sigaction(kHeld[i], &note, nullptr) == 0;
    }
}

// Puts the actions back; the signals that came, first the one that came first, 0 after
// the last.
std::array<int, kHeldCount + 1> Release() {
    for (int i = 0; i < kHeldCount; ++i) {
        if (replaced[i]) sigaction(kHeld[i], &previous[i], nullptr);
    }
    std::array<int, kHeldCount + 1> came = {};
    std::size_t n = 0;
    if (first.load() != 0) came[n++] = first.load();
    for (int i = 0; i < kHeldCount; ++i) {
        if (kHeld[i] != came[0] && arrived[i].load()) came[n++] = kHeld[i];
    }
    return came;
}

}  // namespace

StopRequestsHeld::StopRequestsHeld() {
    std::lock_guard<std::mutex> lock(holdersLock);
    if (holders++ == 0) Hold();
}

StopRequestsHeld::~StopRequestsHeld() {
    std::array<int, kHeldCount + 1> came = {};
    {
        std::lock_guard<std::mutex> lock(holdersLock);
        if (--holders == 0) came = Release();
    }
    // Sent to the process, not to this thread, as they came; a holder that began meanwhile
    // holds them in its turn.
    for (int sig : came) {
        if (sig != 0) kill(getpid(), sig);
    }
}

}  // namespace vorn::os
