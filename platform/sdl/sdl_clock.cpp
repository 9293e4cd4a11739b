// The tick count and Sleep for the windowed program.
//
// The main thread sleeps 40 ms after taking each message; the picture must
// keep moving meanwhile, so its Sleep goes on presenting frames and taking
// SDL's events until the time is up. Any other thread simply sleeps.
#include "platform/sdl/sdl_layer.h"
#include "platform/threads/thread_control.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

// Milliseconds of CLOCK_MONOTONIC, wrapping at 2^32.
DWORD GetTickCount() {
    thread_checkpoint();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto seconds = static_cast<std::uint64_t>(now.tv_sec);
    const auto millis = static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(seconds * 1000u + millis);
}

static void sleep_plainly(DWORD milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000u),
                  static_cast<long>(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void Sleep(DWORD milliseconds) {
    if (!layer_on_video_thread()) {
        sleep_plainly(milliseconds);
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        layer_present_due();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            return;
        }
        auto wait = std::min<std::int64_t>(left.count(), layer_ms_until_present_due());
        layer_pump_events(static_cast<std::int32_t>(wait));
    }
}
