// The headless backend: presentation that goes nowhere but is kept, input
// from a script, the real clock unless a test sets the ticks.
#include "platform/headless/headless.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr std::size_t framePixels = 320 * 240;

std::mutex lock; // guards everything below
HeadlessWindow window;
HeadlessPresent presented;
std::deque<SeamEvent> script;
bool openFails = false;
std::int32_t screenWidth = 1024;
std::int32_t screenHeight = 768;
bool ticksSet = false;
std::uint32_t setTicks = 0;

} // namespace

void headless_reset() {
    std::lock_guard<std::mutex> guard(lock);
    window = HeadlessWindow{};
    presented = HeadlessPresent{};
    script.clear();
    openFails = false;
    screenWidth = 1024;
    screenHeight = 768;
    ticksSet = false;
}

void headless_fail_open(bool fail) {
    std::lock_guard<std::mutex> guard(lock);
    openFails = fail;
}

void headless_set_screen_size(std::int32_t width, std::int32_t height) {
    std::lock_guard<std::mutex> guard(lock);
    screenWidth = width;
    screenHeight = height;
}

void headless_set_ticks(std::uint32_t ticks) {
    std::lock_guard<std::mutex> guard(lock);
    ticksSet = true;
    setTicks = ticks;
}

void headless_push_event(const SeamEvent& event) {
    std::lock_guard<std::mutex> guard(lock);
    script.push_back(event);
}

HeadlessWindow headless_window() {
    std::lock_guard<std::mutex> guard(lock);
    return window;
}

HeadlessPresent headless_presented() {
    std::lock_guard<std::mutex> guard(lock);
    return presented;
}

// ---- The seam ---------------------------------------------------------------

bool seam_open_window(std::int32_t width, std::int32_t height, const char* title, bool fullscreen) {
    std::lock_guard<std::mutex> guard(lock);
    if (openFails) {
        return false;
    }
    window = HeadlessWindow{true, width, height, {}, fullscreen};
    std::strncpy(window.title, title, sizeof window.title - 1);
    // The one allocation, here: every frame after it is copied in place.
    presented.frame.reserve(framePixels);
    return true;
}

void seam_screen_size(std::int32_t* width, std::int32_t* height) {
    std::lock_guard<std::mutex> guard(lock);
    *width = screenWidth;
    *height = screenHeight;
}

void seam_present(const std::uint16_t* frame, SeamRect destination) {
    std::lock_guard<std::mutex> guard(lock);
    if (!window.open) {
        return;
    }
    presented.frame.assign(frame, frame + framePixels);
    presented.destination = destination;
    ++presented.count;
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
    seam_sleep(waitMs);
    return false;
}

std::uint32_t seam_ticks() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (ticksSet) {
            return setTicks;
        }
    }
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void seam_sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
