// The headless backend of korvent-tool and the tests: it keeps what it is
// asked to show and plays the events a test scripts. Tests call these, from
// any thread.
#pragma once

#include "platform/seam.h"

#include <optional>
#include <vector>

// What the backend is given; each reset sets it anew.
struct HeadlessSetup {
    bool openFails = false; // seam_open_window fails
    std::int32_t screenWidth = 1024, screenHeight = 768;
    SeamRect workArea{0, 0, 0, 0}; // empty: the whole screen
    // seam_ticks; none: the real clock (sleeps stay real).
    std::optional<std::uint32_t> ticks = std::nullopt;
};

// What the backend was asked to do.
struct HeadlessState {
    bool open = false;
    std::int32_t width = 0, height = 0; // the client size asked for (the screen's in full screen)
    char title[64] = {};
    bool fullscreen = false;
    std::uint64_t presented = 0;      // frames presented since the reset
    SeamRect destination{};           // the newest frame's
    std::vector<std::uint16_t> frame; // the newest RGB565 frame, 320 x 240 (empty: none yet)
    // The newest frame of any kind: 16 (seam_present) or 32 bits a pixel
    // (seam_present_pixels, its pixels in `pixels`); 0 before the first.
    std::int32_t frameBits = 0;
    std::int32_t frameWidth = 0, frameHeight = 0;
    std::vector<std::uint32_t> pixels;
};

// No window, nothing presented, no events; a window has a 60 Hz display.
void headless_reset(const HeadlessSetup& setup = {});
void headless_set_ticks(std::uint32_t ticks);     // while the program runs
void headless_push_event(const SeamEvent& event); // seam_next_event gives them in order
// What seam_gamepad gives from now on (the reset: none connected).
void headless_set_gamepad(const SeamGamepad& pad);
HeadlessState headless_state();
