// The headless backend: presentation kept but shown nowhere, input from a
// script, the real clock unless a test sets the ticks.
#include "platform/headless/headless.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

struct State {
    HeadlessWindow window;
    HeadlessPresent presented;
    std::deque<SeamEvent> script;
    bool openFails = false;
    std::int32_t screenWidth = 1024, screenHeight = 768;
    std::optional<std::uint32_t> ticks;
};

std::mutex lock;
State state; // guarded by lock

} // namespace

void headless_reset() {
    std::lock_guard<std::mutex> guard(lock);
    state = State{};
}

void headless_fail_open(bool fail) {
    std::lock_guard<std::mutex> guard(lock);
    state.openFails = fail;
}

void headless_set_screen_size(std::int32_t width, std::int32_t height) {
    std::lock_guard<std::mutex> guard(lock);
    state.screenWidth = width;
    state.screenHeight = height;
}

void headless_set_ticks(std::uint32_t ticks) {
    std::lock_guard<std::mutex> guard(lock);
    state.ticks = ticks;
}

void headless_push_event(const SeamEvent& event) {
    std::lock_guard<std::mutex> guard(lock);
    state.script.push_back(event);
}

HeadlessWindow headless_window() {
    std::lock_guard<std::mutex> guard(lock);
    return state.window;
}

HeadlessPresent headless_presented() {
    std::lock_guard<std::mutex> guard(lock);
    return state.presented;
}

bool seam_open_window(std::int32_t width, std::int32_t height, const char* title, bool fullscreen) {
    std::lock_guard<std::mutex> guard(lock);
    if (state.openFails) {
        return false;
    }
    state.window = HeadlessWindow{true, width, height, {}, fullscreen};
    std::strncpy(state.window.title, title, sizeof state.window.title - 1);
    state.presented.frame.reserve(320 * 240); // later frames are copied in place
    return true;
}

void seam_screen_size(std::int32_t* width, std::int32_t* height) {
    std::lock_guard<std::mutex> guard(lock);
    *width = state.screenWidth;
    *height = state.screenHeight;
}

void seam_present(const std::uint16_t* frame, SeamRect destination) {
    std::lock_guard<std::mutex> guard(lock);
    if (state.window.open) {
        state.presented.frame.assign(frame, frame + 320 * 240);
        state.presented.destination = destination;
        ++state.presented.count;
    }
}

bool seam_next_event(SeamEvent* event, std::uint32_t waitMs) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!state.script.empty()) {
            *event = state.script.front();
            state.script.pop_front();
            return true;
        }
    }
    seam_sleep(waitMs);
    return false;
}

std::uint32_t seam_ticks() {
    std::unique_lock<std::mutex> guard(lock);
    if (state.ticks) {
        return *state.ticks;
    }
    guard.unlock();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The switch is done at once, and its resize event follows.
void seam_set_window(std::int32_t width, std::int32_t height, bool fullscreen) {
    std::lock_guard<std::mutex> guard(lock);
    HeadlessWindow& w = state.window;
    w.width = fullscreen ? state.screenWidth : width;
    w.height = fullscreen ? state.screenHeight : height;
    w.fullscreen = fullscreen;
    state.script.push_back({SeamEventKind::resize, 0, false, w.width, w.height});
}

void seam_set_title(const char* title) {
    std::lock_guard<std::mutex> guard(lock);
    std::strncpy(state.window.title, title, sizeof state.window.title - 1);
}

std::int32_t seam_refresh_rate() {
    return 60;
}

void seam_sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
