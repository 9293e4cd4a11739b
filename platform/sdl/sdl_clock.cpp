// The tick count and Sleep for the windowed program.
//
// The main thread sleeps 40 ms after taking each message; the picture must
// keep moving meanwhile, so its Sleep goes on presenting frames and taking
// SDL's events until the time is up. Any other thread simply sleeps.
#include "platform/posix/posix_time.h"
#include "platform/sdl/sdl_layer.h"
#include "platform/threads/thread_control.h"

#include <algorithm>
#include <chrono>

DWORD GetTickCount() {
    thread_checkpoint();
    return monotonic_milliseconds();
}

void Sleep(DWORD milliseconds) {
    if (!layer_on_video_thread()) {
        sleep_milliseconds(milliseconds);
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
