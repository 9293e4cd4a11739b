// What the renderer reads of the scene's three pictures. It reads their pixel
// blocks with these row lengths of its own and never looks at a record's
// width, height or pitch, so scene loading refuses every other shape
// (scene/scenecheck.h), and whatever writes a scene (korvent-tool gen, the
// tests) makes exactly these.
//
//   colour map  8-bit, map_side x map_side, rows of exactly map_side bytes,
//               with a palette (read by the fog-table build)
//   height map  8-bit, map_side x map_side, rows of exactly map_side bytes
//   sky         8-bit, sky_width wide (rows of exactly sky_width bytes), at
//               least sky_min_rows rows (rows 15 to 254 can show), with a
//               palette
//
// A map cell (X, Y) is byte Y * map_side + X, row 0 the picture's top row.
#pragma once

#include <cstdint>

inline constexpr std::int32_t map_side = 256;
inline constexpr std::int32_t map_cell_count = map_side * map_side;
inline constexpr std::int32_t sky_width = 512;
inline constexpr std::int32_t sky_min_rows = 255;
