// korvent --free --detail over the whole program on the headless backend:
// the flight starts in detail, at the client area's size in 32-bit pixels;
// Tab going down switches to the exact 320 x 240 frame and back, its
// repeats (down again without an up) do not. The clock stands still, so
// every frame is the flight's first moment. One program per process
// (demoquit acts once), so this is the executable's only test.
#include "demosys/demosys.h"
#include "platform/headless/headless.h"
#include "voxel/detail.h"
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include "tests/support/scene_writer.h"
#include "tests/voxel/host_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace hosttest;
using namespace std::chrono_literals;

TEST(DetailFreeFlightProgram, TabSwitchesBetweenTheDetailFrameAndTheExactOne) {
    testsupport::TempDir dir;
    scenetest::write_three_key_scene(dir);
    scenetest::WorkingDirectory inside(dir.path);
    scenetest::init_graphics_once();
    SceneError error;
    ASSERT_EQ(scene_load("keys2.txt", error), 1) << error.text;
    FlightState start;
    flight_start_at_path(start);
    flight_set_camera(start);
    draw_frame_at_camera();
    const std::vector<std::uint16_t> exact(screen, screen + seam_frame_pixels);
    auto view = std::make_unique<DetailView>();
    auto scratch = std::make_unique<DetailScratch>();
    ASSERT_TRUE(detail_view_set(*view, 640, 480, true));
    std::vector<std::uint32_t> detail(640 * 480, 0u);
    detail_draw_frame(*view, detail.data(), *scratch);
    scene_unload();

    headless_reset({.ticks = 1000});
    std::int32_t code = -1;
    std::thread program([&code] {
        char line[] = "--free --detail --scale 2";
        code = WinMain(instance, nullptr, line, SW_SHOWDEFAULT);
    });
    while (headless_state().presented == 0) {
        std::this_thread::sleep_for(1ms);
    }
    struct Step {
        const char* name;
        SeamEventKind kind; // of Tab
        std::int32_t bits;  // of the frames after it
    };
    const Step steps[] = {
        {"the start", SeamEventKind::key_up, 32},       {"Tab", SeamEventKind::key_down, 16},
        {"Tab repeating", SeamEventKind::key_down, 16}, {"Tab let go", SeamEventKind::key_up, 16},
        {"Tab again", SeamEventKind::key_down, 32},
    };
    for (const Step& step : steps) {
        const HeadlessState state = after_key(step.kind, VK_TAB);
        ASSERT_EQ(state.frameBits, step.bits) << step.name;
        if (step.bits == 32) {
            EXPECT_EQ(state.frameWidth, 640) << step.name;
            EXPECT_EQ(state.frameHeight, 480) << step.name;
            EXPECT_TRUE(state.pixels == detail) << step.name;
        } else {
            EXPECT_TRUE(state.frame == exact) << step.name;
            EXPECT_EQ(state.destination.width, 640) << step.name; // fitted, as without --detail
        }
    }
    headless_push_event(SeamEvent{SeamEventKind::key_down, VK_ESCAPE, false, 0, 0});
    program.join();
    EXPECT_EQ(code, 0);
}

} // namespace
