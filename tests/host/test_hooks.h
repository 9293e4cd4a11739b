// Demo hooks for the host tests, in place of the voxel demo: each hook logs
// itself to the recording stand-in's log and behaves as the test sets.
#pragma once

#include <atomic>
#include <cstdint>

namespace test_hooks {

enum class FrameLoop {
    untilStopped, // draws "frames" (reads the demo clock) while DemoRunning is set
    returnAtOnce, // demomain returns on its own
};

struct Settings {
    std::int32_t initResult = 1;
    std::int32_t windowMode = 0;
    FrameLoop frameLoop = FrameLoop::untilStopped;
};

void reset(const Settings& settings);

// How often demoquit ran; it acts at its first call only.
int quit_calls();
// A frame began after demoquit had released the scene.
bool frame_after_quit();

} // namespace test_hooks
