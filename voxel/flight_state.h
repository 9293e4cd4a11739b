// The state of a free flight and the ground it keeps above: what the steered
// flight (voxel/freeflight.h) advances and the recorder
// (voxel/flightrecord.h) keeps and checks its replay against. Render thread
// during the flight, main thread after it; reads `heightmap` and `sintab`.
#pragma once

#include "scene/ground_margins.h"

#include <cstdint>

// Kept between the camera and the highest ground under it or up to
// flight_lookahead cells ahead: flight_ground_margin (scene/ground_margins.h).
inline constexpr std::int32_t flight_lookahead = 4;
// The renderer repeats the map every 256 cells; positions stay in 0 .. 2^24 - 1.
inline constexpr std::int32_t flight_map_period = 16777216;

// The rates and limits the fields stay within are the flight's
// (voxel/freeflight.h).
struct FlightState {
    std::int32_t x;        // 16.16, 0 .. flight_map_period - 1
    std::int32_t y;        // 16.16, rows of the map from its top, 0 .. flight_map_period - 1
    std::int32_t altitude; // 16.16, flight_ground_floor(...) .. flight_ceiling
    std::int32_t heading;  // sine-table units, not wrapped: continuous across turns
    std::int32_t horizon;  // screen row, flight_horizon_min .. flight_horizon_max
    std::int32_t speed;    // forward speed, 16.16 units per ms, 0 .. flight_speed_max
    std::uint32_t time;    // milliseconds flown
    // What is below one camera unit, carried from step to step so that slow
    // rates add up exactly: 1/65536 of a position unit, 1/256 of a heading
    // unit and of a row (0 .. 65535 and 0 .. 255).
    std::uint32_t x_rest;
    std::uint32_t y_rest;
    std::int32_t heading_rest;
    std::int32_t horizon_rest;
};

// The lowest altitude allowed at a position and heading: the highest ground
// under the camera's cell and the cells 1 .. flight_lookahead ahead along
// the heading (the steps of the renderer's centre ray), plus the margin.
std::int32_t flight_ground_floor(std::int32_t x, std::int32_t y, std::int32_t heading);
