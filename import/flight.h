// The camera path over imported heights and the rules it is held to
// (flight.cpp).
#pragma once

#include "gen/scene.h"
#include "scene/ground_margins.h"

#include <cstdint>
#include <string>
#include <vector>

// The safety rules of every path import writes, beside least_clearance
// (scene/ground_margins.h); the flight's length is one of gen/scene.h's.
inline constexpr double most_turn_per_second = 1500.0; // heading units

// The path flown as the demo flies it, every millisecond from 0 to the last
// key through CardinalSpline, against the terrain under the camera and just
// ahead of it (terrain_near_camera).
struct FlightReport {
    std::int64_t least_margin; // camera altitude over that terrain, 16.16
    std::uint32_t lowest_ms;   // when
    double fastest_turn;       // heading units per second, from ms to ms
    std::uint32_t sharpest_ms; // when
    std::uint32_t last_ms;     // the flight's length
};
FlightReport fly_path(const std::vector<std::uint8_t>& height, const FlightPath& path);

// A margin in the map's height steps (one is 2.0, v << 17), as the words
// about a flight give it.
inline double margin_height_steps(std::int64_t margin) {
    return static_cast<double>(margin) / (2 << 16);
}

// The generator's route planner over the imported heights, then flown and
// held to the rules above. False with a reason when no such path was found.
bool plan_flight(const std::vector<std::uint8_t>& height, std::uint64_t seed, int duration_s,
                 FlightPath& path, FlightReport& report, std::string& reason);
