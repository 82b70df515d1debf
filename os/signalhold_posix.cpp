// The process's signals on POSIX systems.
//
// Stop requests held: blocking the signals would hold them only in the blocking thread: a
// signal sent to the process goes to any thread that does not block it, which then ends
// the process by the signal's default action. So while a holder lives the signals' action
// is, for the whole process, to note that they came; the last holder puts the actions back
// and sends the process each signal that came, which then has its usual effect. A signal
// that came more than once is sent once, with no value of its own (a real-time signal's
// sigqueue value is not kept).

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "os/signalhold.h"

namespace vorn::os {
namespace {

// Every signal whose default action ends the process, but SIGKILL and SIGSTOP, which
// cannot be caught, and the signals of a fault in the program itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS), which come from the thread that faults and
// must not be put off. The real-time signals are added when they are held: SIGRTMIN and
// SIGRTMAX are not constants.
constexpr int kFixed[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPIPE,
#ifdef SIGIO
    SIGIO,
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kMaxHeld = NSIG;

static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

std::mutex holdersLock;
int holders = 0;     // holders alive, under holdersLock
int held[kMaxHeld];  // the signals held, under holdersLock
int heldCount = 0;
struct sigaction previous[kMaxHeld];
bool replaced[kMaxHeld] = {};    // whether the action of held[i] was replaced
std::atomic<int> arrived[NSIG];  // by signal number
std::atomic<int> first{0};       // the signal that came first, 0 while none has

void Note(int sig) {
    if (sig > 0 && sig < NSIG) arrived[sig].store(1);
    int none = 0;
    first.compare_exchange_strong(none, sig);
}

// Each signal once: a system may give two names the same number.
void AddHeld(int sig) {
    if (sig <= 0 || sig >= NSIG || heldCount == kMaxHeld) return;
    for (int i = 0; i < heldCount; ++i) {
        if (held[i] == sig) return;
    }
    held[heldCount++] = sig;
}

void ListHeld() {
    heldCount = 0;
    for (int sig : kFixed) AddHeld(sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) AddHeld(sig);
#endif
}

void Hold() {
    ListHeld();
    first.store(0);
    struct sigaction note = {};
    note.sa_handler = Note;
    note.sa_flags = SA_RESTART;
    sigemptyset(&note.sa_mask);
    for (int i = 0; i < heldCount; ++i) sigaddset(&note.sa_mask, held[i]);
    for (int i = 0; i < heldCount; ++i) {
        arrived[held[i]].store(0);
        replaced[i] = false;
        if (sigaction(held[i], nullptr, &previous[i]) != 0) continue;
        if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN) continue;
        replaced[i] = sigaction(held[i], &note, nullptr) == 0;
    }
}

// Puts the actions back; the signals that came, first the one that came first, 0 after
// the last.
std::array<int, kMaxHeld + 1> Release() {
    for (int i = 0; i < heldCount; ++i) {
        if (replaced[i]) sigaction(held[i], &previous[i], nullptr);
    }
    std::array<int, kMaxHeld + 1> came = {};
    std::size_t n = 0;
    if (first.load() != 0) came[n++] = first.load();
    for (int i = 0; i < heldCount; ++i) {
        if (held[i] != came[0] && arrived[held[i]].load()) came[n++] = held[i];
    }
    return came;
}

}  // namespace

StopRequestsHeld::StopRequestsHeld() {
    std::lock_guard<std::mutex> lock(holdersLock);
    if (holders++ == 0) Hold();
}

StopRequestsHeld::~StopRequestsHeld() {
    std::array<int, kMaxHeld + 1> came = {};
    {
        std::lock_guard<std::mutex> lock(holdersLock);
        if (--holders == 0) came = Release();
    }
    // Sent to the process, not to this thread, as they came; a holder that began meanwhile
    // holds them in its turn.
    for (int sig : came) {
        if (sig == 0) break;
        kill(getpid(), sig);
    }
}

namespace {

// Set once PrepareProcessSignals has SIGPIPE ignored.
std::atomic<bool> brokenPipesIgnored{false};

}  // namespace

void PrepareProcessSignals(BrokenPipes brokenPipes) {
    // A write past the file-size limit (ulimit -f) then fails with EFBIG, reported as any
    // failed write is, instead of ending the process in the middle of a run.
    signal(SIGXFSZ, SIG_IGN);
    if (brokenPipes == BrokenPipes::FailTheWrite) {
        signal(SIGPIPE, SIG_IGN);
        brokenPipesIgnored = true;
    }
}

// The signal is blocked in this thread, so the one a write raises stays pending for it;
// it is taken away at the end unless one was pending already, which then takes effect as
// the mask is put back.
BrokenPipeWritesFail::BrokenPipeWritesFail() {
    if (brokenPipesIgnored) return;
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    held_ = pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_) == 0;
}

BrokenPipeWritesFail::~BrokenPipeWritesFail() {
    if (!held_) return;
    if (!wasPending_) {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        const struct timespec none = {0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vorn::os
