// Steering by degree: a full deflection is its key held, none is no key, a
// part is the key held for that share of the milliseconds however the time
// is split into frames, and a stick turned round acts at once.
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include "tests/voxel/flight_support.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>

namespace {

using namespace flighttest;

class Stick : public FlatGround {
  protected:
    // Both flights of a comparison have to begin here, because whole() compares absolute values,
    // not changes.
    static FlightState started() {
        FlightState state;
        flight_start(state, 128 * cell, 128 * cell, 100 * cell, 0, 80);
        return state;
    }
};

// Takes in the rests as well: two flights may agree in whole units yet differ in the part carried
// below one, which would part them some milliseconds later. A field left out of the tuple goes
// uncompared.
auto whole(const FlightState& s) {
    return std::make_tuple(s.x, s.y, s.altitude, s.heading, s.horizon, s.speed, s.time, s.x_rest,
                           s.y_rest, s.heading_rest, s.horizon_rest);
}

FlightStick deflected(int axis, std::int32_t deflection) {
    FlightStick stick;
    stick.axis[axis] = deflection;
    return stick;
}

struct AxisKey {
    int axis;
    std::int32_t deflection;
    std::uint32_t action; // the key's action the deflection stands for
};

// The last two rows lie far beyond 256 and expect the same as a full deflection, so a share that
// was not capped would show as a longer hold than 700 ms.
const AxisKey axis_keys[] = {
    {flight_stick_speed, 256, flight_faster}, {flight_stick_speed, -256, flight_slower},
    {flight_stick_turn, 256, flight_left},    {flight_stick_turn, -256, flight_right},
    {flight_stick_climb, 256, flight_climb},  {flight_stick_climb, -256, flight_sink},
    {flight_stick_look, 256, flight_look_up}, {flight_stick_look, -256, flight_look_down},
    {flight_stick_turn, 100000, flight_left}, {flight_stick_climb, -100000, flight_sink},
};

TEST_F(Stick, AFullDeflectionIsItsKeyHeldAndBeyondFullIsFull) {
    for (const AxisKey& c : axis_keys) {
        FlightState keyed = started();
        // 700 ms takes the speed from 256 to 956, still below the top speed, so the limit cannot
        // hide a wrong rate there.
        flight_advance(keyed, c.action, 700, nullptr);
        FlightState stuck = started();
        FlightStick stick = deflected(c.axis, c.deflection);
        flight_advance_stick(stuck, 0, stick, 700, nullptr);
        EXPECT_EQ(whole(stuck), whole(keyed)) << "axis " << c.axis << " at " << c.deflection;
    }
}

TEST_F(Stick, AtRestItLeavesTheKeysAloneAndAgainstAKeyCancelsIt) {
    const std::uint32_t keys = flight_faster | flight_left | flight_look_up;
    FlightState keyed = started();
    flight_advance(keyed, keys, 900, nullptr);
    FlightState resting = started();
    FlightStick rest;
    flight_advance_stick(resting, keys, rest, 900, nullptr);
    EXPECT_EQ(whole(resting), whole(keyed));

    // Key and stick have to cancel down to heading_rest, which whole() compares too.
    FlightState against = started();
    FlightStick right = deflected(flight_stick_turn, -256);
    flight_advance_stick(against, flight_left, right, 900, nullptr);
    FlightState straight = started();
    flight_advance(straight, 0, 900, nullptr);
    EXPECT_EQ(whole(against), whole(straight));
}

// A part deflection over 1000 ms: the key held for that many of them.
struct Share {
    int axis;
    std::int32_t deflection;
    std::int32_t speed, heading, horizon, altitude;
};

// The hold is 1000 * deflection / 256 ms: 64 gives 250 and 32 gives 125, while 1 gives 3.9, of
// which only the 3 whole ones count. Looking up for 500 ms at 1/8 row makes 62.5 rows, floored to
// 62.
const Share shares[] = {
    {flight_stick_speed, 64, 256 + 250, 0, 80, 100 * cell},
    {flight_stick_speed, -64, 256 - 250, 0, 80, 100 * cell},
    {flight_stick_turn, 64, 256, 187, 80, 100 * cell},    // 250 ms at 0.75 per ms
    {flight_stick_turn, -192, 256, -563, 80, 100 * cell}, // 750 ms, rounded down
    {flight_stick_look, 128, 256, 0, 80 + 62, 100 * cell},
    {flight_stick_climb, 32, 256, 0, 80, 100 * cell + 125 * flight_climb_rate},
    {flight_stick_climb, 1, 256, 0, 80, 100 * cell + 3 * flight_climb_rate},
};

TEST_F(Stick, APartDeflectionHoldsTheKeyForItsShareInAnySplitOfFrames) {
    for (const Share& c : shares) {
        FlightState once = started();
        FlightStick stick = deflected(c.axis, c.deflection);
        flight_advance_stick(once, 0, stick, 1000, nullptr);
        EXPECT_EQ(once.speed, c.speed) << "axis " << c.axis << " at " << c.deflection;
        EXPECT_EQ(once.heading, c.heading) << "axis " << c.axis << " at " << c.deflection;
        EXPECT_EQ(once.horizon, c.horizon) << "axis " << c.axis << " at " << c.deflection;
        EXPECT_EQ(once.altitude, c.altitude) << "axis " << c.axis << " at " << c.deflection;

        FlightState framed = started();
        // State and stick both start afresh, so nothing left over from the single long frame can
        // reach this flight.
        FlightStick framed_stick = deflected(c.axis, c.deflection);
        // These add up to 1000. The 0 is a frame in which no time passes, and it must change
        // nothing.
        for (std::uint32_t ms : {1u, 16u, 17u, 0u, 33u, 250u, 683u}) {
            flight_advance_stick(framed, 0, framed_stick, ms, nullptr);
        }
        EXPECT_EQ(whole(framed), whole(once)) << "axis " << c.axis << " in frames";
    }
}

TEST_F(Stick, TurnedRoundItActsAtOnce) {
    // One ms at 255 is 255/256 of a held one, so no whole ms of turning left is due yet.
    FlightStick stick = deflected(flight_stick_turn, 255);
    FlightState turned = started();
    flight_advance_stick(turned, 0, stick, 1, nullptr); // nearly a whole held ms carried
    // Were the 255/256 to the left kept, this full ms to the right would leave only 1/256 and no
    // turn. The expected flight therefore has one straight ms, then one with the right key.
    stick.axis[flight_stick_turn] = -256;
    flight_advance_stick(turned, 0, stick, 1, nullptr);

    FlightState keyed = started();
    flight_advance(keyed, 0, 1, nullptr);
    flight_advance(keyed, flight_right, 1, nullptr);
    EXPECT_EQ(whole(turned), whole(keyed));
}

} // namespace
