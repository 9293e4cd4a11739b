// The whole program in free flight with a game controller on the headless
// backend: the controller attached from the start steers by the clock's
// milliseconds exactly as the keys held for their shares of them would;
// taken away, it lets go; attached again with B down, it ends the flight as
// Escape does (exit code 0, the recording written). One program per
// process (demoquit acts once), so this is the executable's only test.
#include "demosys/demosys.h"
#include "platform/headless/headless.h"
#include "voxel/freeflight.h"
#include "voxel/freeflight_pad.h"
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

TEST(FreeFlightPadProgram, TheStickSteersAsItsKeySharesARemovedOneLetsGoAndBEndsTheFlight) {
    HillyScene scene;
    testsupport::TempDir out;
    const std::string folder = out.file("flight");
    const std::string command_line = "--free --record " + folder + " --key-spacing 100";
    FlightState expected;
    flight_start_at_path(expected);
    headless_reset({.ticks = 1000});
    // The right trigger down, the left stick pushed up, the right one half
    // to the left: faster and climb held, left every other millisecond.
    headless_set_gamepad(SeamGamepad{true, 0, 32767, -16384, 0, 0, 255, false, false});
    std::int32_t code = -1;
    std::thread program([&code, &command_line] {
        code = WinMain(instance, nullptr, const_cast<char*>(command_line.c_str()), SW_SHOWDEFAULT);
    });
    while (headless_state().presented == 0) {
        std::this_thread::sleep_for(1ms);
    }
    after_frames();
    headless_set_ticks(1200);
    after_frames();

    headless_set_gamepad(SeamGamepad{}); // taken away while pushed
    after_frames();
    headless_set_ticks(1450);
    after_frames();

    // Back with B down: not looked for until the search's while has passed
    // since it went; then found at a frame after a stall (that frame's
    // milliseconds cut to the most), which is the flight's last.
    headless_set_gamepad(SeamGamepad{true, 0, 0, 0, 0, 0, 0, false, true});
    after_frames();
    EXPECT_EQ(freeflight_state().time, 450u) << "B seen before the search";
    headless_set_ticks(1200 + flight_pad_search_ms + 100);
    program.join();
    EXPECT_EQ(code, 0);

    for (std::uint32_t ms = 1; ms <= 200; ++ms) {
        const std::uint32_t left = ms % 2 == 0 ? flight_left : 0;
        flight_advance(expected, flight_faster | flight_climb | left, 1, nullptr);
    }
    flight_advance(expected, 0, 250 + flight_frame_max_ms, nullptr);
    const FlightState& flown = freeflight_state();
    EXPECT_EQ(flown.time, 450u + flight_frame_max_ms);
    EXPECT_EQ(flown.speed, expected.speed);
    EXPECT_EQ(flown.heading, expected.heading);
    EXPECT_EQ(flown.altitude, expected.altitude);
    EXPECT_EQ(flown.x, expected.x);
    EXPECT_EQ(flown.y, expected.y);
    EXPECT_EQ(flown.horizon, expected.horizon);

    scene.load_from(folder);
    EXPECT_EQ(spline->numkeys, 8u); // keys at 0, 100, ..., 700 ms of flight
}

} // namespace
