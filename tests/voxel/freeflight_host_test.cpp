// The whole program in free flight on the headless backend: the host, the
// demo's hooks and a real render thread, with key events and the clock
// scripted. Each key reaches the flight through the window procedure, the
// flight advances by the clock's milliseconds, Escape ends with 0 and the
// recording is written at the end. One program per process (demoquit acts
// once), so this is the executable's only test.
#include "demosys/demosys.h"
#include "platform/headless/headless.h"
#include "voxel/demo_options.h"
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include "tests/voxel/flight_support.h"
#include "tests/voxel/host_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace flighttest;
using namespace hosttest;
using namespace std::chrono_literals;

TEST(FreeFlightProgram, KeysThroughTheWindowProcedureSteerByTheClockAndEscapeEndsIt) {
    HillyScene scene;
    testsupport::TempDir out;
    const std::string folder = out.file("flight");
    const std::string command_line = "--free --record " + folder + " --key-spacing 100";
    FlightState expected;
    flight_start_at_path(expected); // where the flight will start
    headless_reset({.ticks = 1000});
    std::int32_t code = -1;
    std::thread program([&code, &command_line] {
        code = WinMain(instance, nullptr, const_cast<char*>(command_line.c_str()), SW_SHOWDEFAULT);
    });
    while (headless_state().presented == 0) {
        std::this_thread::sleep_for(1ms);
    }
    after_frames(); // the first frame has started the flight's clock at 1000

    after_key(SeamEventKind::key_down, VK_UP);
    after_key(SeamEventKind::key_down, 'X'); // steers nothing, ends nothing
    headless_set_ticks(1200);
    after_frames();
    after_key(SeamEventKind::key_up, VK_UP);
    after_key(SeamEventKind::key_down, 'A');
    headless_set_ticks(1450);
    after_frames();
    headless_push_event(SeamEvent{SeamEventKind::key_down, VK_ESCAPE, false, 0, 0});
    program.join();
    EXPECT_EQ(code, 0);

    flight_advance(expected, flight_faster, 200, nullptr);
    flight_advance(expected, flight_left, 250, nullptr);
    const FlightState& flown = freeflight_state();
    EXPECT_EQ(flown.time, 450u);
    EXPECT_EQ(flown.speed, expected.speed);
    EXPECT_EQ(flown.heading, expected.heading);
    EXPECT_EQ(flown.x, expected.x);
    EXPECT_EQ(flown.y, expected.y);
    EXPECT_EQ(flown.altitude, expected.altitude);

    // Keys at 0, 100, ..., 400 ms of flight.
    scene.load_from(folder);
    ASSERT_EQ(spline->numkeys, 5u);
    EXPECT_EQ(spline->keys[4].time, 400u);
    EXPECT_GT(spline->keys[4].values[3], spline->keys[2].values[3]); // turned left
}

} // namespace
