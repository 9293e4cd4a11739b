// The monotonic millisecond count and a whole-time sleep on POSIX, shared by
// every backend that brings its own GetTickCount or Sleep.
#pragma once

#include "platform/win32.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

// Milliseconds of CLOCK_MONOTONIC, kept in unsigned arithmetic so that the
// count wraps at 2^32 as the demo's clock expects.
inline DWORD monotonic_milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto seconds = static_cast<std::uint64_t>(now.tv_sec);
    const auto millis = static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(seconds * 1000u + millis);
}

// Sleeps the whole time even when a signal interrupts it.
inline void sleep_milliseconds(DWORD milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000u),
                  static_cast<long>(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
