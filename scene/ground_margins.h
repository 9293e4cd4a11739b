// How far above the ground each kind of camera path keeps the camera, side
// by side because they differ on purpose. Altitude units: 65536 is 1.0, one
// height step of the map is 2.0 (v << 17).
#pragma once

#include <cstdint>

// Free flight and its recording: 16.0 (eight height steps) over the highest
// ground under the camera's cell and up to four cells ahead along the
// heading (flight_ground_floor, voxel/flight_state.h). A person steers at up
// to 15 cells a second and the floor looks only along the centre ray, so
// the margin is wide enough that no held key puts the view into a hillside.
inline constexpr std::int32_t flight_ground_margin = 1048576;

// gen's planned path: 6.0 over the ground around the camera and along five
// view rays six cells out (terrain_near_camera, gen/scene.h). The planner
// looks wider than free flight and knows the whole route ahead, so it may
// fly lower; keys are lifted until the whole flight keeps this.
inline constexpr std::int32_t clearance_margin = 6 << 16;

// import's rule for the path it writes: 4.0 (two height steps) over the
// same ground as gen's. It is not a target but a floor under gen's: the
// planner aims for clearance_margin, and a path that still came within
// this of imported heights would be refused rather than written.
inline constexpr std::int32_t least_clearance = 2 * (2 << 16);
