// A game controller as the flight's stick: the page's mapping in XInput's
// units (which push is which axis, the rest around each stick's centre,
// rounding and the full deflection's limit), and the reading from frame to
// frame over the headless backend (B going down, a controller taken away
// letting go, one attached later found within the search's while).
#include "platform/headless/headless.h"
#include "voxel/freeflight_pad.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Axes = std::array<std::int32_t, 4>; // speed, turn, climb, look

struct Mapping {
    const char* name;
    XINPUT_GAMEPAD pad; // buttons, left and right trigger, LX, LY, RX, RY
    Axes axes;
};

constexpr WORD ab = XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_B;

const Mapping mappings[] = {
    {"at rest", {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {"buttons steer nothing", {ab, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {"left stick up climbs", {0, 0, 0, 0, 32767, 0, 0}, {0, 0, 256, 0}},
    {"left stick down sinks", {0, 0, 0, 0, -32768, 0, 0}, {0, 0, -256, 0}},
    {"left stick right turns right", {0, 0, 0, 32767, 0, 0, 0}, {0, -256, 0, 0}},
    {"right stick left turns left", {0, 0, 0, 0, 0, -32768, 0}, {0, 256, 0, 0}},
    {"right stick half up looks up", {0, 0, 0, 0, 0, 0, 16384}, {0, 0, 0, 128}},
    {"right stick down looks down", {0, 0, 0, 0, 0, 0, -32768}, {0, 0, 0, -256}},
    {"both sticks half right: full", {0, 0, 0, 16384, 0, 16384, 0}, {0, -256, 0, 0}},
    {"both sticks right: still full", {0, 0, 0, 32767, 0, 32767, 0}, {0, -256, 0, 0}},
    {"sticks against each other", {0, 0, 0, 16384, 0, -32768, 0}, {0, 128, 0, 0}},
    {"the rest's edge", {0, 0, 0, 4915, -4915, -4915, 4915}, {0, 0, 0, 0}},
    {"just beyond the rest", {0, 0, 0, 4916, -4916, -4916, 4916}, {0, 0, -38, 38}},
    {"right trigger is faster", {0, 0, 255, 0, 0, 0, 0}, {256, 0, 0, 0}},
    {"left trigger is slower", {0, 255, 0, 0, 0, 0, 0}, {-256, 0, 0, 0}},
    {"both triggers cancel", {0, 255, 255, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {"a trigger half down", {0, 0, 128, 0, 0, 0, 0}, {129, 0, 0, 0}}, // 128.5 rounds up
    {"a trigger touched", {0, 1, 0, 0, 0, 0, 0}, {-1, 0, 0, 0}},
};

TEST(FlightPad, SticksAndTriggersAreThePagesDeflections) {
    for (const Mapping& m : mappings) {
        FlightStick stick;
        stick.carry[flight_stick_turn] = 99;
        flight_stick_from_pad(m.pad, stick);
        const Axes axes = {stick.axis[0], stick.axis[1], stick.axis[2], stick.axis[3]};
        EXPECT_EQ(axes, m.axes) << m.name;
        EXPECT_EQ(stick.carry[flight_stick_turn], 99) << m.name << ": the carry is the flight's";
    }
}

SeamGamepad attached(std::int16_t left_y, bool b) {
    return SeamGamepad{true, 0, left_y, 0, 0, 0, 0, false, b};
}

TEST(FlightPad, BCountsGoingDownAndATakenAwayControllerLetsGo) {
    headless_reset();
    FlightPad pad{};
    FlightStick stick;
    headless_set_gamepad(attached(32767, false));
    EXPECT_FALSE(flight_read_pad(pad, stick, 0));
    EXPECT_EQ(stick.axis[flight_stick_climb], 256);

    headless_set_gamepad(attached(32767, true));
    EXPECT_TRUE(flight_read_pad(pad, stick, 10));
    EXPECT_FALSE(flight_read_pad(pad, stick, 20)); // still held
    headless_set_gamepad(attached(32767, false));
    EXPECT_FALSE(flight_read_pad(pad, stick, 30));
    headless_set_gamepad(attached(32767, true));
    EXPECT_TRUE(flight_read_pad(pad, stick, 40));

    headless_set_gamepad(SeamGamepad{});
    EXPECT_FALSE(flight_read_pad(pad, stick, 50));
    EXPECT_EQ(stick.axis[flight_stick_climb], 0);
    headless_reset();
}

TEST(FlightPad, AControllerAttachedLaterIsFoundWithinTheSearchesWhile) {
    headless_reset();
    FlightPad pad{};
    FlightStick stick;
    EXPECT_FALSE(flight_read_pad(pad, stick, 5000)); // none: the search starts its while
    headless_set_gamepad(attached(-32768, true));
    EXPECT_FALSE(flight_read_pad(pad, stick, 5000 + flight_pad_search_ms - 1));
    EXPECT_EQ(stick.axis[flight_stick_climb], 0);
    // Found; B already down when it comes counts as going down, as on the page.
    EXPECT_TRUE(flight_read_pad(pad, stick, 5000 + flight_pad_search_ms));
    EXPECT_EQ(stick.axis[flight_stick_climb], -256);

    headless_set_gamepad(SeamGamepad{}); // taken away at 7000 ...
    flight_read_pad(pad, stick, 7000);
    headless_set_gamepad(attached(32767, false)); // ... and back
    flight_read_pad(pad, stick, 7000 + flight_pad_search_ms - 1);
    EXPECT_EQ(stick.axis[flight_stick_climb], 0);
    flight_read_pad(pad, stick, 7000 + flight_pad_search_ms);
    EXPECT_EQ(stick.axis[flight_stick_climb], 256);
    headless_reset();
}

} // namespace
