// Stop requests held on Windows: the console's events reach a process as a call of its
// control handlers on a thread of their own. The handler here waits there while a holder
// lives, then passes the event on to the next handler, by default the one that ends the
// process.

#include <windows.h>

#include "os/signalhold.h"

namespace vorn::os {
namespace {

SRWLOCK holdersLock = SRWLOCK_INIT;
CONDITION_VARIABLE noHolders = CONDITION_VARIABLE_INIT;
int holders = 0;  // under holdersLock
bool handlerAdded = false;

BOOL WINAPI WaitForHolders(DWORD) {
    AcquireSRWLockExclusive(&holdersLock);
    while (holders > 0) SleepConditionVariableSRW(&noHolders, &holdersLock, INFINITE, 0);
    ReleaseSRWLockExclusive(&holdersLock);
    return FALSE;
}

}  // namespace

StopRequestsHeld::StopRequestsHeld() {
    AcquireSRWLockExclusive(&holdersLock);
    ++holders;
    // Added once and kept: with no holder it passes every event straight on.
    if (!handlerAdded) handlerAdded = SetConsoleCtrlHandler(WaitForHolders, TRUE) != 0;
    ReleaseSRWLockExclusive(&holdersLock);
}

StopRequestsHeld::~StopRequestsHeld() {
    AcquireSRWLockExclusive(&holdersLock);
    if (--holders == 0) WakeAllConditionVariable(&noHolders);
    ReleaseSRWLockExclusive(&holdersLock);
}

// A write past a quota or to a closed pipe fails with an error here; no signal ends the
// process.
void PrepareProcessSignals(BrokenPipes) {}

BrokenPipeWritesFail::BrokenPipeWritesFail() = default;
BrokenPipeWritesFail::~BrokenPipeWritesFail() = default;

}  // namespace vorn::os
