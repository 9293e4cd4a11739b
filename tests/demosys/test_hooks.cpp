/*
 * Supplies the demoinit, demomain and demoquit that the host calls, acting on one shared settings
 * value and noting what they see. The notes are atomics because demomain runs on the render thread
 * while the test reads them from its own. A test resets first, runs the host, then asks for the
 * notes.
 */
#include "tests/demosys/test_hooks.h"

#include "demosys/demosys.h"
#include "platform/headless/headless.h"

#include <atomic>
#include <vector>

namespace {

// Not atomic, unlike the flags below: set it only while no render thread is inside demomain.
test_hooks::Settings current;
std::atomic<bool> graphicReady{false};
std::atomic<bool> framesBegan{false};
std::atomic<bool> demomainReturned{false};
std::atomic<bool> returnedBeforeQuit{false};
std::atomic<int> quitCalls{0};
std::atomic<bool> sceneReleased{false};
std::atomic<bool> frameAfterQuit{false};
std::string commandLineAtInit;
std::vector<std::uint16_t> frame(frame_width* frame_height, 0x07E0);

void begin_frame() {
    // Checked only as a frame begins, so one already under way when demoquit runs does not count.
    if (sceneReleased) {
        frameAfterQuit = true;
    }
    GetDemoTime();
}

} // namespace

namespace test_hooks {

void reset(const Settings& settings) {
    current = settings;
    graphicReady = false;
    framesBegan = false;
    demomainReturned = false;
    returnedBeforeQuit = false;
    quitCalls = 0;
    sceneReleased = false;
    frameAfterQuit = false;
    commandLineAtInit.clear();
}

void reset_host(const Settings& settings) {
    headless_reset();
    reset(settings);
    CloseGraphic();
    DemoHWND = nullptr;
    DemoHDC = nullptr;
    ThreadHandle = nullptr;
    Fenster_Modus = 0;
    DemoRunning = 0;
    DemoStartTime = 0;
    DemoKeyHandler = nullptr;
    DemoMessagePause = 40;
    DemoQuitCode = 0;
    DemoCommandLine = "";
    DemoScale = 0;
    DemoFullscreen = false;
    DemoVsync = false;
    DemoShowFps = false;
    DemoFitFrame = false;
}

bool graphic_ready_at_init() {
    return graphicReady;
}
bool frames_began() {
    return framesBegan;
}
int quit_calls() {
    return quitCalls;
}
bool demomain_returned_before_quit() {
    return returnedBeforeQuit;
}
bool frame_after_quit() {
    return frameAfterQuit;
}
std::string command_line_at_init() {
    return commandLineAtInit;
}

} // namespace test_hooks

std::int32_t demoinit() {
    // The last entry must be 31 << 11 = 0xF800, full red in RGB565; a table still at zero counts
    // as not ready.
    graphicReady = bitmapinfo != nullptr && Rtab[255] == 0xF800;
    commandLineAtInit = DemoCommandLine;
    Fenster_Modus = current.windowMode;
    DemoScale = current.scale;
    DemoFullscreen = current.fullscreen;
    DemoVsync = current.vsync;
    DemoShowFps = current.showFps;
    // A successful start leaves DemoQuitCode alone, so a 3 set by the test beforehand survives to
    // the exit.
    if (current.initResult == 0) {
        DemoQuitCode = current.initQuitCode;
    }
    return current.initResult;
}

void demomain() {
    framesBegan = true;
    switch (current.frameLoop) {
    case test_hooks::FrameLoop::returnAtOnce:
        break;
    case test_hooks::FrameLoop::untilStopped:
        while (DemoRunning != 0) {
            begin_frame();
            BlitGraphic(frame.data());
        }
        break;
    case test_hooks::FrameLoop::neverStops:
        for (;;) {
            begin_frame();
        }
    }
    demomainReturned = true;
}

void demoquit() {
    // fetch_add gives the count before the call: the first sees 0 and takes the notes, a second
    // sees 1 and only counts, so a demomain returning late cannot change the answer.
    if (quitCalls.fetch_add(1) == 0) {
        returnedBeforeQuit = demomainReturned.load();
        sceneReleased = true;
    }
}
