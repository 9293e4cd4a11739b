// Steering by degree on top of the key steps: per millisecond, each axis's
// deflection is added to its carry, and the key is held in that millisecond
// when the carry reaches a whole millisecond's worth (first-order error
// diffusion), so the share of held milliseconds never drifts from the
// deflection by more than one.
#include "voxel/freeflight.h"

#include <algorithm>

// The action bits of each axis: the positive direction, then the negative.
static constexpr std::uint32_t axis_actions[4][2] = {
    {flight_faster, flight_slower},
    {flight_left, flight_right},
    {flight_climb, flight_sink},
    {flight_look_up, flight_look_down},
};

static std::uint32_t stick_actions(FlightStick& stick) {
    std::uint32_t actions = 0;
    for (int a = 0; a < 4; ++a) {
        const std::int32_t deflection =
            std::clamp(stick.axis[a], -flight_deflection_full, flight_deflection_full);
        std::int32_t& carry = stick.carry[a];
        // A carry of the other sign is dropped: a stick turned round acts at once.
        if ((carry > 0 && deflection < 0) || (carry < 0 && deflection > 0) || deflection == 0) {
            carry = 0;
        }
        carry += deflection;
        if (carry >= flight_deflection_full) {
            carry -= flight_deflection_full;
            actions |= axis_actions[a][0];
        } else if (carry <= -flight_deflection_full) {
            carry += flight_deflection_full;
            actions |= axis_actions[a][1];
        }
    }
    return actions;
}

void flight_advance_stick(FlightState& state, std::uint32_t actions, FlightStick& stick,
                          std::uint32_t ms, FlightRecording* recording) {
    for (std::uint32_t i = 0; i < ms; ++i) {
        flight_advance(state, actions | stick_actions(stick), 1, recording);
    }
}
