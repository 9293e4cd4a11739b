// The camera path of a scene: its keys, its shape and the camera it gives.
//
// A key holds five values in the camera's own units (16.16 position and
// altitude, heading in sine-table units unwrapped, horizon row); key i
// stands at i * spacing ms. The scene file's reader, the recorder and gen
// all build the path here, and the demo's Lenkung, the recorder's lift and
// gen's clearance check all sample it here, so that what is checked is what
// is flown. Any thread; a built path is only read.
#pragma once

#include "spline/spline.h"

#include <cstdint>
#include <vector>

// One key; every value a float, as the scene file holds it.
struct PathKey {
    float x, y, z, heading, horizon;
};

// The path's shape: five values a key, tension 0.5.
inline constexpr std::uint32_t path_key_values = 5;
inline constexpr float path_tension = 0.5f;

// An empty path for count keys; null when its storage cannot be had.
CardinalSpline* path_new(std::uint32_t count);

// Adds key `index` at index * spacing ms, the product wrapping in 32 bits.
void path_add_key(CardinalSpline& path, std::uint32_t index, std::uint32_t spacing,
                  const float (&values)[path_key_values]);

// The prepared path of keys, key i at i * spacing. Throws std::bad_alloc
// when the path or a key cannot be stored, as the callers' own vectors do.
// The caller deletes it.
CardinalSpline* path_build(const std::vector<PathKey>& keys, std::uint32_t spacing);

// The camera the path gives at time t, as Lenkung sets it: the five values
// truncated to the camera's integers, and the heading before truncation.
struct PathCamera {
    std::int32_t x, y, z, heading, horizon;
    float spline_heading;
};
PathCamera path_camera(const CardinalSpline& path, float t);

// Flies the path as the demo does, calling visit with the camera of every
// millisecond from first_ms to last_ms (both included).
void path_fly(const CardinalSpline& path, std::uint32_t first_ms, std::uint32_t last_ms,
              void (*visit)(void* context, std::uint32_t ms, const PathCamera& camera),
              void* context);
