/*
 * Lets a test script the demo's start, frame loop and quit, then ask what happened. reset must run
 * first, since the hooks read the settings it stores and bump the counter and flags it clears.
 * Those are atomic, so demoquit may run on another thread than the loop.
 */
#include "tests/host/test_hooks.h"

#include "demosys/demosys.h"
#include "platform/recording/recording.h"

namespace {

// Plain data, so it must be set before a second thread runs the hooks.
test_hooks::Settings current;
std::atomic<int> quitCalls{0};
std::atomic<bool> sceneReleased{false};
std::atomic<bool> frameAfterQuit{false};

} // namespace

namespace test_hooks {

void reset(const Settings& settings) {
    current = settings;
    quitCalls = 0;
    sceneReleased = false;
    frameAfterQuit = false;
}

int quit_calls() {
    return quitCalls.load();
}
bool frame_after_quit() {
    return frameAfterQuit.load();
}

} // namespace test_hooks

// Logs whether the colour tables and frame description were ready.
std::int32_t demoinit() {
    // Full red is 31 << 11 = 0xF800, so the last entry shows the table is filled.
    bool graphicReady = bitmapinfo != nullptr && Rtab[255] == 0xF800;
    recording::record("demoinit", {recording::as_arg(graphicReady)});
    Fenster_Modus = current.windowMode;
    return current.initResult;
}

void demomain() {
    recording::record("demomain", {});
    if (current.frameLoop == test_hooks::FrameLoop::returnAtOnce) {
        return;
    }
    while (DemoRunning != 0) {
        if (sceneReleased) {
            frameAfterQuit = true;
        }
        GetDemoTime();
    }
}

// Logs the run flag as it finds it.
void demoquit() {
    recording::record("demoquit", {recording::as_arg(DemoRunning.load())});
    if (quitCalls.fetch_add(1) == 0) {
        sceneReleased = true;
    }
}
