#pragma once

// What the POSIX back ends of os/ share beyond the path walk.

#ifndef _WIN32

#include <cerrno>

namespace vorn::os::fs {

// Makes the system call `call` until no signal handler interrupts it (EINTR): its result,
// with errno as the last call left it. `call` returns a number, negative on a failure.
template <typename Call>
auto RetryOnInterrupt(Call call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

}  // namespace vorn::os::fs

#endif
