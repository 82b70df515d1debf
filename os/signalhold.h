#pragma once

// The process's signals: requests to stop that wait for a short piece of work to end, and
// the signals that a failed write would otherwise end the process with.

#ifndef _WIN32
#include <signal.h>
#endif

namespace vorn::os {

// While one of these lives, the requests that end a process as a user, the system or
// another program asks for it wait: on POSIX every signal whose default action ends the
// process (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF,
// SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO, SIGPWR, SIGSTKFLT where the system has them,
// and the real-time signals SIGRTMIN to SIGRTMAX), but SIGKILL and SIGSTOP, which cannot
// be held, and the signals of a fault in the program (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGABRT, SIGSYS); on Windows the console's Ctrl+C, Ctrl+Break, close, log-off
// and shut-down events. One that arrives meanwhile takes effect when the last holder in
// the process ends, with the action it has then: by default the process ends by that
// signal, and a handler that the program installed runs as it would have. A signal that
// the process ignores stays ignored. Nor can a power loss be held.
class StopRequestsHeld {
public:
    StopRequestsHeld();
    StopRequestsHeld(const StopRequestsHeld&) = delete;
    StopRequestsHeld& operator=(const StopRequestsHeld&) = delete;
    ~StopRequestsHeld();
};

// What a write to a pipe whose reader has gone does to the process.
enum class BrokenPipes {
    EndTheProcess,  // SIGPIPE keeps its action (the output files' writes fail all the same)
    FailTheWrite,   // SIGPIPE is ignored: every such write fails with EPIPE
};

// Called once at a program's start, before any other thread: a write past the file-size
// limit (RLIMIT_FSIZE, `ulimit -f`) fails with IoFailure::FileTooLarge instead of ending
// the process by SIGXFSZ, and `brokenPipes` says what a closed pipe does. Does nothing on
// Windows, which has neither signal. This and BrokenPipeWritesFail are the only code that
// decides what SIGPIPE does.
void PrepareProcessSignals(BrokenPipes brokenPipes);

// While one lives, a write of this thread to a pipe whose reader has gone fails with
// EPIPE alone, whatever PrepareProcessSignals chose: SIGPIPE is blocked in the thread,
// and the one the write raised is taken away before the mask is put back (one that was
// pending before stays pending). An output file that is a pipe is written under one.
// Nothing to do where PrepareProcessSignals has SIGPIPE ignored, or on Windows.
class BrokenPipeWritesFail {
public:
    BrokenPipeWritesFail();
    BrokenPipeWritesFail(const BrokenPipeWritesFail&) = delete;
    BrokenPipeWritesFail& operator=(const BrokenPipeWritesFail&) = delete;
    ~BrokenPipeWritesFail();

private:
#ifndef _WIN32
    sigset_t previous_;  // the thread's signal mask before
    bool wasPending_ = false;
    bool held_ = false;
#endif
};

}  // namespace vorn::os
