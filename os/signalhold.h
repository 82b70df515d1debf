#pragma once

// Requests to stop that wait for a short piece of work to end.

namespace vorn::os {

// While one of these lives, the requests that end a process as a user or the system asks
// for it (SIGINT, SIGTERM, SIGHUP and SIGQUIT on POSIX; the console's Ctrl+C, Ctrl+Break,
// close, log-off and shut-down events on Windows) wait: one that arrives meanwhile takes
// effect when the last holder in the process ends, with the action it has then (by
// default, the process ends by that signal). A signal that the process ignores stays
// ignored. SIGKILL cannot be held, nor a power loss.
class StopRequestsHeld {
public:
    StopRequestsHeld();
    StopRequestsHeld(const StopRequestsHeld&) = delete;
    StopRequestsHeld& operator=(const StopRequestsHeld&) = delete;
    ~StopRequestsHeld();
};

}  // namespace vorn::os
