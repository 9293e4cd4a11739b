// Demo hooks for the host tests, in place of the voxel demo: each behaves as
// the test sets and notes what it saw.
#pragma once

#include <cstdint>
#include <string>

namespace test_hooks {

enum class FrameLoop {
    untilStopped, // presents frames while DemoRunning is set
    returnAtOnce, // demomain returns on its own
    neverStops,   // reads the clock for ever, whatever the run flag says
};

struct Settings {
    std::int32_t initResult = 1;
    std::int32_t initQuitCode = 0; // DemoQuitCode when initResult is 0
    std::int32_t windowMode = 0;
    // The framework's settings, as a demo's options would choose them.
    std::int32_t scale = 0;
    bool fullscreen = false, vsync = false, showFps = false;
    FrameLoop frameLoop = FrameLoop::untilStopped;
};

void reset(const Settings& settings);

// A fresh start for each host test: the headless backend, the hooks set as
// given, the graphic closed and the host's globals at their defaults.
void reset_host(const Settings& settings);

// demoinit found the colour tables and the frame description ready.
bool graphic_ready_at_init();
// demomain began.
bool frames_began();
// How often demoquit ran; it acts at its first call only.
int quit_calls();
// demomain had returned when demoquit first ran.
bool demomain_returned_before_quit();
// A frame began after demoquit had released the scene.
bool frame_after_quit();
// DemoCommandLine as demoinit found it.
std::string command_line_at_init();

} // namespace test_hooks
