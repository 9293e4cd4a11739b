// The steered flight. Every rate is applied per millisecond in integers,
// with the parts below one camera unit carried in the state, so that the
// flight is exact and the same however the milliseconds are grouped into
// frames. Wrapping sums (the position, the unwrapped heading) are formed in
// unsigned arithmetic.
#include "voxel/freeflight.h"

#include "platform/win32.h"
#include "voxel/flightrecord.h"
#include "voxel/voxel.h"

#include <algorithm>

// Win32 virtual-key codes of the steering keys, two keys per action, in
// the order of the action bits.
static constexpr std::uint32_t steering_keys[8][2] = {
    {VK_UP, 'W'},    // flight_faster
    {VK_DOWN, 'S'},  // flight_slower
    {VK_LEFT, 'A'},  // flight_left
    {VK_RIGHT, 'D'}, // flight_right
    {VK_PRIOR, 'R'}, // flight_climb: Page Up
    {VK_NEXT, 'F'},  // flight_sink: Page Down
    {'Q', 'Q'},      // flight_look_up: one key only
    {'E', 'E'},      // flight_look_down
};

static constexpr std::int32_t sub_unit = 256;        // heading and horizon rests
static constexpr std::int64_t position_rest = 65536; // position rests

static std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

static std::int32_t wrap_position(std::int64_t position) {
    return static_cast<std::int32_t>(position & (flight_map_period - 1));
}

// Adds a rate given in 1/256 units to value + rest / 256.
static void add_fine(std::int32_t& value, std::int32_t& rest, std::int32_t fine) {
    const std::int32_t total = rest + fine;
    // Floor division, so that the rest stays 0 .. 255 for either sign.
    const std::int32_t whole = total >= 0 ? total / sub_unit : -((sub_unit - 1 - total) / sub_unit);
    rest = total - whole * sub_unit;
    value = wrapping_add(value, whole);
}

// Moves one position by step / 65536 units, the rest carried.
static void move_position(std::int32_t& position, std::uint32_t& rest, std::int64_t step) {
    const std::int64_t total = static_cast<std::int64_t>(rest) + step;
    const std::int64_t whole = total >> 16; // floor
    rest = static_cast<std::uint32_t>(total - whole * position_rest);
    position = wrap_position(static_cast<std::int64_t>(position) + whole);
}

static std::int32_t held_direction(std::uint32_t actions, std::uint32_t plus, std::uint32_t minus) {
    return ((actions & plus) != 0 ? 1 : 0) - ((actions & minus) != 0 ? 1 : 0);
}

static void steer_speed(FlightState& state, std::uint32_t actions) {
    const std::int32_t change = held_direction(actions, flight_faster, flight_slower);
    state.speed = std::clamp(state.speed + change * flight_acceleration, 0, flight_speed_max);
}

static void steer_heading(FlightState& state, std::uint32_t actions) {
    // Headings grow toward the screen's left edge.
    const std::int32_t turn = held_direction(actions, flight_left, flight_right);
    add_fine(state.heading, state.heading_rest, turn * flight_turn_rate);
}

static void steer_horizon(FlightState& state, std::uint32_t actions) {
    // A higher horizon row looks up.
    const std::int32_t tilt = held_direction(actions, flight_look_up, flight_look_down);
    add_fine(state.horizon, state.horizon_rest, tilt * flight_tilt_rate);
    if (state.horizon >= flight_horizon_max) {
        state.horizon = flight_horizon_max;
        state.horizon_rest = 0;
    } else if (state.horizon < flight_horizon_min) {
        state.horizon = flight_horizon_min;
        state.horizon_rest = 0;
    }
}

static void move_forward(FlightState& state) {
    // The direction of the renderer's centre column, one cell per 65536.
    const auto angle = static_cast<std::uint32_t>(state.heading);
    const std::int64_t cosine = sintab[(angle + 1024u) & 4095u];
    const std::int64_t sine = sintab[angle & 4095u];
    move_position(state.x, state.x_rest, state.speed * cosine);
    move_position(state.y, state.y_rest, state.speed * sine);
}

static void keep_altitude(FlightState& state, std::uint32_t actions) {
    const std::int32_t climb = held_direction(actions, flight_climb, flight_sink);
    const std::int32_t floor = flight_ground_floor(state.x, state.y, state.heading);
    state.altitude = std::clamp(state.altitude + climb * flight_climb_rate, floor,
                                std::max(floor, flight_ceiling));
}

static void step_one_ms(FlightState& state, std::uint32_t actions) {
    steer_speed(state, actions);
    steer_heading(state, actions);
    steer_horizon(state, actions);
    move_forward(state);
    keep_altitude(state, actions);
    ++state.time;
}

std::uint32_t flight_key_bit(std::uint32_t virtual_key) {
    std::uint32_t bit = 0;
    for (std::uint32_t action = 0; action < 8; ++action) {
        for (std::uint32_t k = 0; k < 2; ++k) {
            if (steering_keys[action][k] == virtual_key) {
                bit |= 1u << (action * 2 + k);
            }
        }
    }
    return bit;
}

std::uint32_t flight_actions(std::uint32_t held_keys) {
    std::uint32_t actions = 0;
    for (std::uint32_t action = 0; action < 8; ++action) {
        if (((held_keys >> (action * 2)) & 3u) != 0) {
            actions |= 1u << action;
        }
    }
    return actions;
}

void flight_start(FlightState& state, std::int32_t x, std::int32_t y, std::int32_t altitude,
                  std::int32_t heading, std::int32_t horizon) {
    state = FlightState{};
    state.x = wrap_position(x);
    state.y = wrap_position(y);
    state.heading = heading;
    state.horizon = std::clamp(horizon, flight_horizon_min, flight_horizon_max);
    const std::int32_t floor = flight_ground_floor(state.x, state.y, state.heading);
    state.altitude = std::clamp(altitude, floor, std::max(floor, flight_ceiling));
    state.speed = flight_speed_start;
}

void flight_start_at_path(FlightState& state) {
    Lenkung(0);
    flight_start(state, xpos, ypos, zpos, drehwinkel, neigung);
}

void flight_advance(FlightState& state, std::uint32_t actions, std::uint32_t ms,
                    FlightRecording* recording) {
    for (std::uint32_t i = 0; i < ms; ++i) {
        step_one_ms(state, actions);
        if (recording != nullptr) {
            record_step(*recording, state);
        }
    }
}

void flight_set_camera(const FlightState& state) {
    xpos = state.x;
    ypos = state.y;
    zpos = state.altitude;
    drehwinkel = state.heading;
    neigung = state.horizon;
}
