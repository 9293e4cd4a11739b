// The scene generator's pieces: terrain, colour map, sky, flight path and the
// file writers. Each piece is a set of free functions in its own file; the
// records here are plain values handed between them.
#pragma once

#include "scene/ground_margins.h"
#include "scene/path.h"
#include "scene/picture_shapes.h"

#include <cstdint>
#include <string>
#include <vector>

// The sky's rows: one more than the renderer can show, as a 256-row picture
// has. The maps' and the sky's other sizes are the renderer's own.
constexpr int sky_rows = 256;
static_assert(sky_rows >= sky_min_rows);

struct Rgb {
    std::uint8_t r, g, b;
};

// ---- Terrain (terrain.cpp) ---------------------------------------------------

// The land on a 256 x 256 torus. Cell index y * 256 + x, y from the top row.
struct Terrain {
    std::vector<std::uint8_t> height; // the height map's bytes; water flat at sea_level
    std::vector<double> ground;       // unflattened ground, same 0..255 scale
    int sea_level;                    // height byte of the water surface
};

void make_terrain(std::uint64_t seed, Terrain& terrain);

inline int map_index(int x, int y) {
    return (y & (map_side - 1)) * map_side + (x & (map_side - 1));
}

// The height byte of a cell, the position wrapped onto the map.
inline int height_of(const std::vector<std::uint8_t>& height, int x, int y) {
    return height[static_cast<std::size_t>(map_index(x, y))];
}

// ---- Colour map (colours.cpp) ------------------------------------------------

// Palette indices per cell and the 256-colour palette they refer to.
void make_colour_map(const Terrain& terrain, std::uint64_t seed, std::vector<std::uint8_t>& cells,
                     Rgb palette[256]);

// ---- Sky (sky.cpp) -------------------------------------------------------------

// 512 x 256 palette indices, top row first, seamless between columns 511 and 0.
void make_sky(std::uint64_t seed, std::vector<std::uint8_t>& pixels, Rgb palette[256]);

// ---- Flight path (flightpath.cpp) ---------------------------------------------

// The keys (scene/path.h) are whole numbers that "%f" reads back exactly.
struct FlightPath {
    std::vector<PathKey> keys;
    int spacing_ms; // key i at i * spacing_ms
};

// The flight lengths every scene maker offers (korvent-tool gen and import
// alike), in whole seconds.
inline constexpr int flight_shortest_s = 10;
inline constexpr int flight_longest_s = 600;
inline constexpr int flight_default_s = 90;

// Plans a flight of `duration_s` seconds over the height map. Returns false
// (with a reason) when no path passes the clearance check even after repairs.
bool make_flight_path(const std::vector<std::uint8_t>& height, std::uint64_t seed, int duration_s,
                      FlightPath& path, std::string& reason);

// Flies the path as the demo will and lifts the keys around every moment that
// comes too close to the ground, 2 units at a time, until it is clear.
// False when 100 rounds of lifting are not enough (the path is left lifted).
bool lift_until_clear(const std::vector<std::uint8_t>& height, FlightPath& path);

// ---- Clearance (clearance.cpp) ------------------------------------------------

// How close the camera comes to the terrain when the path is flown as the
// demo flies it: sampled with CardinalSpline at every millisecond from 0 to
// the last key, values truncated to the camera's integers.
struct ClearanceReport {
    std::int64_t least_margin; // smallest zpos - terrain altitude seen, 16.16 units
    std::uint32_t worst_ms;    // the moment it was seen
};

// Required margin of the camera over the terrain under and just ahead of it:
// clearance_margin (scene/ground_margins.h).

// Flies `path` as the demo flies it (path_fly, scene/path.h), calling
// `visit` at every millisecond from 0 to the last key's time. Returns that
// time (0 and no call for a path without keys). Used by the clearance
// check, the importer's planner and the import tests.
std::uint32_t fly_every_ms(const FlightPath& path,
                           void (*visit)(void* context, std::uint32_t ms, const PathCamera& camera),
                           void* context);

// Samples every millisecond; calls `on_low` for each moment below the margin
// (may be null). Returns the report.
ClearanceReport check_clearance(const std::vector<std::uint8_t>& height, const FlightPath& path,
                                void (*on_low)(void* context, std::uint32_t ms), void* context);

// The highest terrain altitude (16.16, v << 17) under the camera at (x, y)
// and in its view just ahead for heading `heading` (sine-table units).
std::int32_t terrain_near_camera(const std::vector<std::uint8_t>& height, std::int32_t x,
                                 std::int32_t y, std::int32_t heading);
