// The headless backend of the seam: a window that goes nowhere. It keeps
// what it was asked to show and plays events a test has scripted. korvent-tool
// and the tests run on it; only tests call what this header declares.
//
// Defaults: the window opens, the screen is 1024 x 768, the clock is the real
// monotonic one and there are no events. Any thread may call these.
#pragma once

#include "platform/seam.h"

#include <cstdint>
#include <vector>

struct HeadlessWindow {
    bool open = false;
    std::int32_t width = 0; // the client size asked for
    std::int32_t height = 0;
    char title[64] = {};
    bool fullscreen = false;
};

struct HeadlessPresent {
    std::uint64_t count = 0;          // frames presented since the reset
    SeamRect destination{};           // the newest frame's
    std::vector<std::uint16_t> frame; // the newest frame, 320 x 240 (empty: none yet)
};

// Back to the defaults: no window, nothing presented, no events queued.
void headless_reset();
// Whether seam_open_window succeeds from now on.
void headless_fail_open(bool fail);
void headless_set_screen_size(std::int32_t width, std::int32_t height);
// seam_ticks returns ticks from now on (seam_sleep still sleeps real time).
void headless_set_ticks(std::uint32_t ticks);
// Queues an event for seam_next_event, which gives them in order.
void headless_push_event(const SeamEvent& event);

HeadlessWindow headless_window();
HeadlessPresent headless_presented();
