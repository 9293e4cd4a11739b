// The tick count and sleeping on the POSIX monotonic clock.
#include "platform/win32.h"

#include <cerrno>
#include <ctime>

// Milliseconds of CLOCK_MONOTONIC, kept in unsigned arithmetic so that the
// count wraps at 2^32 as the demo's clock expects.
DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto seconds = static_cast<std::uint64_t>(now.tv_sec);
    const auto millis = static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(seconds * 1000u + millis);
}

// Sleeps the whole time even when a signal interrupts it.
void Sleep(DWORD milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000u),
                  static_cast<long>(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
