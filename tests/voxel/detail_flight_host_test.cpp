// korvent --detail over the whole program on the headless backend: the host,
// the demo's hooks, the render thread and the pool. Every frame presented is
// the client area's size in 32-bit pixels, the detail frame of the moment
// (the clock stands still), and follows the client area through Alt+Enter
// and a resize, a client area below the renderer's least drawn at that
// least; frames of an unchanged size take no memory (this binary links
// the allocation counter). One program per process (demoquit acts
// once), so this is the executable's only test.
#include "demosys/demosys.h"
#include "platform/headless/headless.h"
#include "voxel/detail.h"
#include "voxel/voxel.h"

#include "tests/support/scene_writer.h"
#include "tests/voxel/allocation_count.h"
#include "tests/voxel/host_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using alloccount::allocations;

namespace {

using namespace hosttest;
using namespace std::chrono_literals;

struct Size {
    std::int32_t width, height;
};

// The smooth detail frame of the path's first moment, drawn on one thread
// into a cleared buffer, as the program's first frame of a size is.
std::vector<std::uint32_t> expected_frame(Size size) {
    Lenkung(0);
    auto view = std::make_unique<DetailView>();
    auto scratch = std::make_unique<DetailScratch>();
    EXPECT_TRUE(detail_view_set(*view, size.width, size.height, true));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, 0u);
    detail_draw_frame(*view, pixels.data(), *scratch);
    return pixels;
}

// The newest frame once it is a 32-bit one of the size, or the newest after
// five seconds.
HeadlessState frame_of_size(Size size) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        HeadlessState state = headless_state();
        if ((state.frameBits == 32 && state.frameWidth == size.width &&
             state.frameHeight == size.height) ||
            std::chrono::steady_clock::now() > deadline) {
            return state;
        }
        std::this_thread::sleep_for(5ms);
    }
}

TEST(DetailFlightProgram, FramesAreTheClientAreasSizeInThirtyTwoBitsAndFollowItsChanges) {
    testsupport::TempDir dir;
    scenetest::write_three_key_scene(dir);
    scenetest::WorkingDirectory inside(dir.path);
    scenetest::init_graphics_once();
    SceneError error;
    ASSERT_EQ(scene_load("keys2.txt", error), 1) << error.text;
    struct Step {
        const char* name;
        SeamEvent event; // what changes the client area (none for the first)
        Size frame;      // the frame drawn for the client area then
    };
    const SeamEvent none{SeamEventKind::close, 0, false, 0, 0};
    const Step steps[] = {
        {"--scale 2", none, {640, 480}},
        {"Alt+Enter: the screen", {SeamEventKind::key_down, VK_RETURN, true, 0, 0}, {1024, 768}},
        {"a resize to 800 x 600", {SeamEventKind::resize, 0, false, 800, 600}, {800, 600}},
        {"a resize to 200 x 100", {SeamEventKind::resize, 0, false, 200, 100}, {320, 240}},
    };
    std::vector<std::vector<std::uint32_t>> expected;
    for (const Step& step : steps) {
        expected.push_back(expected_frame(step.frame));
    }
    scene_unload();

    headless_reset({.ticks = 1000});
    std::int32_t code = -1;
    std::thread program([&code] {
        char line[] = "--detail --scale 2";
        code = WinMain(instance, nullptr, line, SW_SHOWDEFAULT);
    });
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.event.kind != SeamEventKind::close) {
            headless_push_event(step.event);
        }
        const HeadlessState state = frame_of_size(step.frame);
        EXPECT_EQ(state.frameBits, 32) << step.name;
        EXPECT_EQ(state.frameWidth, step.frame.width) << step.name;
        EXPECT_EQ(state.frameHeight, step.frame.height) << step.name;
        EXPECT_EQ(state.destination.x, 0) << step.name;
        EXPECT_EQ(state.destination.y, 0) << step.name;
        EXPECT_EQ(state.destination.width, step.frame.width) << step.name; // unscaled
        EXPECT_EQ(state.destination.height, step.frame.height) << step.name;
        EXPECT_TRUE(state.pixels == expected[i]) << step.name;
    }
    // Frames go on at the last size meanwhile; the test thread takes nothing
    // while it counts (reading the backend's state copies the frame).
    const std::uint64_t presented = headless_state().presented;
    const long before = allocations.load();
    std::this_thread::sleep_for(300ms);
    const long taken = allocations.load() - before;
    EXPECT_GE(headless_state().presented, presented + 3);
    EXPECT_EQ(taken, 0);
    // The count sees what is taken, so the check above can fail.
    const long probe_before = allocations.load();
    const auto probe = std::make_unique<std::vector<int>>(3);
    EXPECT_GE(allocations.load() - probe_before, 2);
    headless_push_event(SeamEvent{SeamEventKind::key_down, 'X', false, 0, 0});
    program.join();
    EXPECT_EQ(code, 0);
}

} // namespace
