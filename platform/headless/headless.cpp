// The headless backend: presentation kept but shown nowhere, input from a
// script, the real clock unless a test sets the ticks.
#include "platform/headless/headless.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

// Except for seam_sleep, each function here takes this lock for itself. It is not recursive, so
// code that holds it must not call another function that takes it.
static std::mutex lock;
static HeadlessSetup setup;          // guarded by lock
static HeadlessState state;          // guarded by lock
static std::deque<SeamEvent> script; // guarded by lock
static SeamGamepad gamepad;          // guarded by lock

void headless_reset(const HeadlessSetup& newSetup) {
    std::lock_guard<std::mutex> guard(lock);
    setup = newSetup;
    state = HeadlessState{};
    script.clear();
    gamepad = SeamGamepad{};
}

void headless_set_ticks(std::uint32_t ticks) {
    std::lock_guard<std::mutex> guard(lock);
    // From here seam_ticks returns this fixed value until it is set again or a reset replaces the
    // setup.
    setup.ticks = ticks;
}

void headless_push_event(const SeamEvent& event) {
    std::lock_guard<std::mutex> guard(lock);
    script.push_back(event);
}

void headless_set_gamepad(const SeamGamepad& pad) {
    std::lock_guard<std::mutex> guard(lock);
    gamepad = pad;
}

void seam_gamepad(SeamGamepad* pad) {
    std::lock_guard<std::mutex> guard(lock);
    *pad = gamepad;
}

HeadlessState headless_state() {
    std::lock_guard<std::mutex> guard(lock);
    // The copy is made while the lock is held, so later frames do not change what the caller got.
    return state;
}

std::int32_t seam_open_window(std::int32_t width, std::int32_t height, const char* title,
                              bool fullscreen) {
    std::lock_guard<std::mutex> guard(lock);
    // A failed open returns before state is touched; 0 means failure, otherwise the result is the
    // refresh rate.
    if (setup.openFails) {
        return 0;
    }
    state.open = true;
    state.width = width;
    state.height = height;
    state.fullscreen = fullscreen;
    // Copies at most 63 characters and relies on the reset having zeroed the last byte; a longer
    // title is cut. A shorter one is padded with zeros, so nothing of the old title remains.
    std::strncpy(state.title, title, sizeof state.title - 1);
    state.frame.reserve(seam_frame_pixels); // later frames are copied in place
    return 60;
}

void seam_work_area(SeamRect* area) {
    std::lock_guard<std::mutex> guard(lock);
    *area = setup.workArea.width > 0 ? setup.workArea
                                     : SeamRect{0, 0, setup.screenWidth, setup.screenHeight};
}

void seam_screen_size(std::int32_t* width, std::int32_t* height) {
    std::lock_guard<std::mutex> guard(lock);
    *width = setup.screenWidth;
    *height = setup.screenHeight;
}

void seam_present(const std::uint16_t* frame, SeamRect destination) {
    std::lock_guard<std::mutex> guard(lock);
    // Without an open window the frame is dropped and not counted.
    if (state.open) {
        state.frame.assign(frame, frame + seam_frame_pixels);
        state.destination = destination;
        state.frameBits = 16;
        state.frameWidth = seam_frame_width;
        state.frameHeight = seam_frame_height;
        ++state.presented;
    }
}

void seam_present_pixels(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                         SeamRect destination) {
    std::lock_guard<std::mutex> guard(lock);
    if (state.open) {
        // Both factors are widened first so that the product is not computed in 32 bits.
        // state.frame keeps the last 16-bit frame; frameBits tells which is newest.
        state.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) *
                                                 static_cast<std::size_t>(height));
        state.destination = destination;
        state.frameBits = 32;
        state.frameWidth = width;
        state.frameHeight = height;
        ++state.presented;
    }
}

bool seam_next_event(SeamEvent* event, std::uint32_t waitMs) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!script.empty()) {
            *event = script.front();
            script.pop_front();
            return true;
        }
    }
    // The lock is released by now, so other threads can push events meanwhile. Such an event does
    // not cut the wait short; a later call returns it.
    seam_sleep(waitMs);
    return false;
}

std::uint32_t seam_ticks() {
    std::lock_guard<std::mutex> guard(lock);
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so 4294967301 ms reads as 5.
    return setup.ticks.value_or(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

// The switch is done at once, and its resize event follows.
void seam_set_window(std::int32_t width, std::int32_t height, bool fullscreen) {
    std::lock_guard<std::mutex> guard(lock);
    // Full screen ignores the size passed: 640 x 480 on the default screen gives 1024 x 768, in
    // the event too.
    state.width = fullscreen ? setup.screenWidth : width;
    state.height = fullscreen ? setup.screenHeight : height;
    state.fullscreen = fullscreen;
    // Pushed directly because headless_push_event would take the held lock again; events already
    // queued come first.
    script.push_back({SeamEventKind::resize, 0, false, state.width, state.height});
}

void seam_set_title(const char* title) {
    std::lock_guard<std::mutex> guard(lock);
    std::strncpy(state.title, title, sizeof state.title - 1);
}

void seam_sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
