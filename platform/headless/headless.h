// The headless backend of korvent-tool and the tests: it keeps what it is
// asked to show and plays the events a test scripts. Tests call these, from
// any thread. Defaults: the window opens, a 1024 x 768 screen, the real
// clock, no events, 60 Hz.
#pragma once

#include "platform/seam.h"

#include <vector>

struct HeadlessWindow {
    bool open = false;
    std::int32_t width = 0, height = 0; // the client size asked for (the screen's in full screen)
    char title[64] = {};
    bool fullscreen = false;
};

struct HeadlessPresent {
    std::uint64_t count = 0;          // frames presented since the reset
    SeamRect destination{};           // the newest frame's
    std::vector<std::uint16_t> frame; // the newest frame, 320 x 240 (empty: none yet)
};

// Back to the defaults: no window, nothing presented, no events.
void headless_reset();
void headless_fail_open(bool fail); // seam_open_window fails from now on
void headless_set_screen_size(std::int32_t width, std::int32_t height);
void headless_set_ticks(std::uint32_t ticks);     // seam_ticks from now on; sleeps stay real
void headless_push_event(const SeamEvent& event); // seam_next_event gives them in order
HeadlessWindow headless_window();
HeadlessPresent headless_presented();
