// The steered flight, one millisecond at a time: what each key does per
// millisecond and where it stops, the ground margin over a ridge, the map's
// wrap, and the same state whatever the frames' lengths.
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include "tests/voxel/flight_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace {

using namespace flighttest;

constexpr std::int32_t start_altitude = 100 * cell; // well above flat ground and the margin

class Flight : public FlatGround {
  protected:
    // Builds the bits as if the keys were all down at once. Keys with the same action still have
    // separate bits, which is what lets one of them be released alone.
    static std::uint32_t held(std::initializer_list<std::uint32_t> keys) {
        std::uint32_t bits = 0;
        for (std::uint32_t key : keys) {
            bits |= flight_key_bit(key);
        }
        return bits;
    }
};

// ---- What each key does ------------------------------------------------------------

struct KeyCase {
    const char* what;
    std::vector<std::uint32_t> keys;
    std::uint32_t ms;
    // From here on the row holds the state expected after ms. The speed runs from 0, hovering, to
    // 1024.
    std::int32_t speed;
    // Not reduced to one turn: 6000 ms to the right at 0.75 gives -4500, past the 4096 steps of a
    // full circle.
    std::int32_t heading;
    // Fractions round down, not towards zero: 100 ms at 1/8 row is 12.5 rows, so looking up ends
    // at 92 but looking down at 67, not 68.
    std::int32_t horizon;
    // In units of 65536 to a cell, so 100 ms at 2048 is 204800, a little over three cells.
    std::int32_t altitude;
};

class Keys : public Flight, public ::testing::WithParamInterface<KeyCase> {};

// From speed 256, heading 0, horizon 80, altitude 100.0 over flat ground at 0.
const KeyCase key_cases[] = {
    {"nothing held", {}, 100, 256, 0, 80, start_altitude},
    {"Up: faster by 1 per ms", {VK_UP}, 100, 356, 0, 80, start_altitude},
    {"W as Up", {'W'}, 100, 356, 0, 80, start_altitude},
    {"Up and W together: still 1 per ms", {VK_UP, 'W'}, 100, 356, 0, 80, start_altitude},
    {"Up stops at the top speed", {VK_UP}, 2000, 1024, 0, 80, start_altitude},
    {"Down: slower by 1 per ms", {VK_DOWN}, 100, 156, 0, 80, start_altitude},
    {"S down to hovering", {'S'}, 300, 0, 0, 80, start_altitude},
    {"Up and Down cancel", {VK_UP, VK_DOWN}, 100, 256, 0, 80, start_altitude},
    {"Left: heading grows 0.75 per ms", {VK_LEFT}, 100, 256, 75, 80, start_altitude},
    {"A as Left", {'A'}, 1000, 256, 750, 80, start_altitude},
    {"Right: heading falls", {VK_RIGHT}, 100, 256, -75, 80, start_altitude},
    {"D past a whole turn stays unwrapped", {'D'}, 6000, 256, -4500, 80, start_altitude},
    {"Left and Right cancel", {VK_LEFT, VK_RIGHT}, 100, 256, 0, 80, start_altitude},
    {"Page Up: 2048 per ms higher", {VK_PRIOR}, 100, 256, 0, 80, start_altitude + 204800},
    {"R up to the ceiling", {'R'}, 20000, 256, 0, 80, flight_ceiling},
    {"Page Down: 2048 per ms lower", {VK_NEXT}, 100, 256, 0, 80, start_altitude - 204800},
    {"F down to the ground's margin", {'F'}, 10000, 256, 0, 80, flight_ground_margin},
    {"Q: horizon 1/8 row per ms higher", {'Q'}, 100, 256, 0, 92, start_altitude},
    {"Q up to the highest horizon", {'Q'}, 10000, 256, 0, flight_horizon_max, start_altitude},
    {"E: horizon lower", {'E'}, 100, 256, 0, 67, start_altitude},
    {"E down to the lowest horizon", {'E'}, 10000, 256, 0, flight_horizon_min, start_altitude},
    {"Escape does not steer", {VK_ESCAPE}, 100, 256, 0, 80, start_altitude},
    {"Space and X do nothing", {VK_SPACE, 'X'}, 100, 256, 0, 80, start_altitude},
    {"everything at once", {'W', 'A', 'R', 'Q'}, 100, 356, 75, 92, start_altitude + 204800},
};

TEST_P(Keys, ChangeTheStatePerMillisecondWithinTheirLimits) {
    const KeyCase& c = GetParam();
    std::uint32_t bits = 0;
    // The keys are gathered here because held() takes an initializer_list, and a vector does not
    // convert to one.
    for (std::uint32_t key : c.keys) {
        bits |= flight_key_bit(key);
    }
    FlightState state;
    flight_start(state, 128 * cell, 128 * cell, start_altitude, 0, 80);
    flight_advance(state, flight_actions(bits), c.ms, nullptr);
    EXPECT_EQ(state.speed, c.speed) << c.what;
    EXPECT_EQ(state.heading, c.heading) << c.what;
    EXPECT_EQ(state.horizon, c.horizon) << c.what;
    EXPECT_EQ(state.altitude, c.altitude) << c.what;
    // Time runs on in full even where a limit stopped the key part of the way through.
    EXPECT_EQ(state.time, c.ms);
}

INSTANTIATE_TEST_SUITE_P(Table, Keys, ::testing::ValuesIn(key_cases));

TEST_F(Flight, LettingGoOfOneOfTwoKeysKeepsTheAction) {
    std::uint32_t keys = held({VK_UP, 'W'});
    // Clears the bit of W alone. If Up and W shared a bit, this would end the action while Up is
    // still down.
    keys &= ~flight_key_bit('W');
    EXPECT_EQ(flight_actions(keys), flight_faster);
    keys &= ~flight_key_bit(VK_UP);
    EXPECT_EQ(flight_actions(keys), 0u);
    // Keys that do not steer map to no bit, so pressing or releasing them leaves the held set as
    // it was.
    EXPECT_EQ(flight_key_bit(VK_ESCAPE) | flight_key_bit('X') | flight_key_bit(VK_SPACE), 0u);
}

// ---- Moving forward -----------------------------------------------------------------

struct Course {
    std::int32_t heading;
    std::int32_t cosine; // sintab[(heading + 1024) & 4095]
    std::int32_t sine;   // sintab[heading & 4095]
};

class Courses : public Flight, public ::testing::WithParamInterface<Course> {};

// The renderer's centre ray: 3.14 for pi, so a quarter turn's cosine is 104.
const Course courses[] = {
    {0, 65535, 0}, {1024, 104, 65535}, {2048, -65535, 104}, {3072, 0, -65535}, {512, 46396, 46322}};

TEST_P(Courses, MoveAlongTheCentreRayBySpeedPerMillisecond) {
    const Course& c = GetParam();
    FlightState state;
    flight_start(state, 128 * cell, 128 * cell, start_altitude, c.heading, 80);
    // With no action the speed stays at its starting 256 and the heading is fixed, so the distance
    // is a plain product.
    flight_advance(state, 0, 1000, nullptr);
    // 1000 ms at 256 units per ms, the rest below one unit carried: the
    // floor of the whole distance, not 1000 floors.
    const auto expected = [](std::int64_t start, std::int32_t component) {
        // Needs 64 bits: 256 * 65535 * 1000 is 16776960000, beyond a 32-bit integer.
        const std::int64_t whole = 256LL * component * 1000;
        // Integer division cuts towards zero, so the negative side is rounded down by hand:
        // 16776960000 / 65536 gives 255996, and the same distance backwards gives -255997.
        return start + (whole >= 0 ? whole / 65536 : -((65535 - whole) / 65536));
    };
    // The way is under four cells from the middle of the map, so no wrap enters the expected
    // value.
    EXPECT_EQ(state.x, expected(128 * cell, c.cosine));
    EXPECT_EQ(state.y, expected(128 * cell, c.sine));
}

INSTANTIATE_TEST_SUITE_P(Headings, Courses, ::testing::ValuesIn(courses));

struct Edge {
    const char* what;
    std::int32_t x;
    std::int32_t y;
    std::int32_t heading;
};

class Edges : public Flight, public ::testing::WithParamInterface<Edge> {};

// Each start lies one or two cells from the edge its heading points at. Rows grow southwards, so
// 1024 leads to row 255 and 3072 to row 0.
const Edge edges[] = {
    {"east over cell 255", 254 * cell, 128 * cell, 0},
    {"west over cell 0", 1 * cell, 128 * cell, 2048},
    {"north over row 0", 128 * cell, 1 * cell, 3072},
    {"south over row 255", 128 * cell, 254 * cell, 1024},
};

TEST_P(Edges, WrapThePositionAsTheRendererTilesTheMap) {
    const Edge& e = GetParam();
    FlightState state;
    flight_start(state, e.x, e.y, start_altitude, e.heading, 80);
    // Set directly instead of by holding a key, so that the top speed applies from the first ms.
    state.speed = flight_speed_max;
    std::int64_t travelled_x = 0;
    std::int64_t travelled_y = 0;
    // Single milliseconds let the range be checked after each step, and keep a step far shorter
    // than half the map, which the unwrapping below depends on.
    for (int ms = 0; ms < 1000; ++ms) {
        const FlightState before = state;
        flight_advance(state, 0, 1, nullptr);
        ASSERT_GE(state.x, 0) << e.what;
        ASSERT_LT(state.x, flight_map_period) << e.what;
        ASSERT_GE(state.y, 0) << e.what;
        ASSERT_LT(state.y, flight_map_period) << e.what;
        // One millisecond never moves more than the top speed.
        std::int64_t dx = (state.x - before.x + flight_map_period) % flight_map_period;
        std::int64_t dy = (state.y - before.y + flight_map_period) % flight_map_period;
        // Takes the shorter way round: a step of 1024 west across the edge first comes out as the
        // period less 1024, more than half the map, and becomes -1024 here.
        dx = dx > flight_map_period / 2 ? dx - flight_map_period : dx;
        dy = dy > flight_map_period / 2 ? dy - flight_map_period : dy;
        ASSERT_LE(std::max(std::abs(dx), std::abs(dy)), flight_speed_max) << e.what;
        travelled_x += dx;
        travelled_y += dy;
    }
    // About 15.6 cells in 1000 ms: across the edge.
    EXPECT_GT(std::max(std::abs(travelled_x), std::abs(travelled_y)), 15 * cell) << e.what;
    // The remainder of a negative number is negative in C++, hence the added period: 14 cells west
    // of 0 becomes cell 242.
    const auto wrapped = [](std::int64_t p) {
        return ((p % flight_map_period) + flight_map_period) % flight_map_period;
    };
    EXPECT_EQ(wrapped(e.x + travelled_x), state.x) << e.what;
    EXPECT_EQ(wrapped(e.y + travelled_y), state.y) << e.what;
}

INSTANTIATE_TEST_SUITE_P(Table, Edges, ::testing::ValuesIn(edges));

TEST_F(Flight, StartsWithinItsRanges) {
    FlightState state;
    // One cell west of the map and three cells past its far edge, 16777216 being 256 cells, with
    // the altitude below ground and the horizon too high.
    flight_start(state, -cell, 16777216 + 3 * cell, -5 * cell, 5000, 300);
    EXPECT_EQ(state.x, 255 * cell);
    EXPECT_EQ(state.y, 3 * cell);
    EXPECT_EQ(state.altitude, flight_ground_margin); // lifted out of the ground
    EXPECT_EQ(state.heading, 5000);                  // left unwrapped
    EXPECT_EQ(state.horizon, flight_horizon_max);
    EXPECT_EQ(state.speed, flight_speed_start);
    EXPECT_EQ(state.time, 0u);
    // Tries the opposite limits, on a state already used, so the second start also has to replace
    // what the first one set.
    flight_start(state, 0, 0, flight_ceiling + cell, 0, -300);
    EXPECT_EQ(state.altitude, flight_ceiling);
    EXPECT_EQ(state.horizon, flight_horizon_min);
}

// ---- The ground ------------------------------------------------------------------------

TEST_F(Flight, RisesOverARidgeBeforeReachingItAndKeepsTheMargin) {
    // A ridge of height 200 (altitude 400.0) across columns 140 .. 149.
    for (int y = 0; y < 256; ++y) {
        for (int x = 140; x < 150; ++x) {
            // The map is stored row by row, 256 bytes to a row. A height step is worth two cells
            // of altitude, hence the shift by 17 when heights are compared with altitudes.
            ground[static_cast<std::size_t>(y * 256 + x)] = 200;
        }
    }
    FlightState state;
    // Starts 20 cells short of the ridge and far below its top, so the flight has to be lifted to
    // get across.
    flight_start(state, 120 * cell, 128 * cell, 20 * cell, 0, 80);
    state.speed = flight_speed_max;
    // Sinking is held all the way, so that the ground margin alone, and no climb key, carries the
    // camera over.
    const std::uint32_t sink = flight_actions(held({VK_NEXT}));
    bool over_ridge = false;
    // At 1024 units per ms a cell takes 64 ms, so 4000 ms cover 62 cells, from column 120 to about
    // 182, well clear of the ridge.
    for (int ms = 0; ms < 4000; ++ms) {
        flight_advance(state, sink, 1, nullptr);
        const std::int32_t under =
            ground[static_cast<std::size_t>((state.y >> 16) * 256 + (state.x >> 16))] << 17;
        ASSERT_GE(state.altitude, under + flight_ground_margin) << "at " << ms << " ms";
        ASSERT_GE(state.altitude, ground_ahead(ground.data(), state.x, state.y, state.heading) +
                                      flight_ground_margin)
            << "at " << ms << " ms";
        if (state.x >> 16 >= 136 && state.x >> 16 < 150) {
            // Four cells before the ridge the camera is already above it.
            ASSERT_GE(state.altitude, (200 << 17) + flight_ground_margin) << "at " << ms;
            // Shows that the check above ran at all; a flight that never got to the ridge would
            // otherwise pass it.
            over_ridge = true;
        }
    }
    EXPECT_TRUE(over_ridge);
    // Past the ridge, sinking while hovering brings it back down to the margin.
    EXPECT_GT(state.x >> 16, 170);
    state.speed = 0;
    // 15000 ms at 2048 is a descent of 468 cells, more than the ridge's 400, so there is time
    // enough to reach the margin. Holding slower keeps the speed at 0.
    flight_advance(state, sink | flight_slower, 15000, nullptr);
    EXPECT_EQ(state.altitude, flight_ground_margin);
}

// ---- Frames of any length ---------------------------------------------------------------

struct Script {
    const char* what;
    std::vector<std::uint32_t> keys;
};

class FrameLengths : public Flight, public ::testing::WithParamInterface<Script> {};

// The second script reaches the top speed after 768 ms and the third hovers after 256. Neither is
// a multiple of 7 or 33, so those limits are met inside a frame. In the last, opposite keys
// cancel.
const Script scripts[] = {
    {"nothing", {}},
    {"faster, left, climb, look up", {VK_UP, VK_LEFT, VK_PRIOR, 'Q'}},
    {"slower, right, sink, look down", {'S', 'D', 'F', 'E'}},
    {"everything", {'W', 'S', 'A', 'D', 'R', 'F', 'Q', 'E'}},
};

TEST_P(FrameLengths, GiveTheSameStateForTheSameHeldKeys) {
    // Rolling ground, so that the margin acts along the way.
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // The mask keeps heights within 0 to 63, that is up to 126 cells of altitude, while
            // the flight starts at 30.
            ground[static_cast<std::size_t>(y * 256 + x)] =
                static_cast<std::uint8_t>((x * 7 + y * 13) & 63);
        }
    }
    std::uint32_t bits = 0;
    for (std::uint32_t key : GetParam().keys) {
        bits |= flight_key_bit(key);
    }
    std::vector<FlightState> ends;
    // Frames of 1 ms come first and serve as the reference, ends[0]. Neither 7 nor 33 divides
    // 1000.
    for (const std::uint32_t frame : {1u, 7u, 33u}) {
        FlightState state;
        flight_start(state, 100 * cell, 60 * cell, 30 * cell, 300, 90);
        for (std::uint32_t flown = 0; flown < 1000; flown += frame) {
            // The last frame is cut short: 143 frames of 7 ms would make 1001 ms, and the flights
            // would no longer cover the same time.
            flight_advance(state, flight_actions(bits), std::min(frame, 1000 - flown), nullptr);
        }
        ends.push_back(state);
    }
    for (const FlightState& end : ends) {
        EXPECT_EQ(end.time, 1000u);
        EXPECT_EQ(end.x, ends[0].x);
        EXPECT_EQ(end.y, ends[0].y);
        EXPECT_EQ(end.altitude, ends[0].altitude);
        EXPECT_EQ(end.heading, ends[0].heading);
        EXPECT_EQ(end.horizon, ends[0].horizon);
        EXPECT_EQ(end.speed, ends[0].speed);
        // With equal rests the flights would also go on alike, not merely look the same at this
        // moment.
        EXPECT_EQ(end.x_rest, ends[0].x_rest);
        EXPECT_EQ(end.y_rest, ends[0].y_rest);
        EXPECT_EQ(end.heading_rest, ends[0].heading_rest);
        EXPECT_EQ(end.horizon_rest, ends[0].horizon_rest);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FrameLengths, ::testing::ValuesIn(scripts));

// ---- The camera ------------------------------------------------------------------------

TEST_F(Flight, SetsTheCameraTheFrameIsDrawnFrom) {
    FlightState state;
    // The odd 5, 7 and 9 and the different cells would show up swapped coordinates or a rounding
    // to whole cells. Heading -7000 has to arrive unwrapped.
    flight_start(state, 10 * cell + 5, 20 * cell + 7, 50 * cell + 9, -7000, 33);
    flight_set_camera(state);
    EXPECT_EQ(xpos, 10 * cell + 5);
    EXPECT_EQ(ypos, 20 * cell + 7);
    EXPECT_EQ(zpos, 50 * cell + 9);
    EXPECT_EQ(drehwinkel, -7000);
    EXPECT_EQ(neigung, 33);
}

} // namespace
