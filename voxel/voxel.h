// The voxel landscape: the frame renderer, its tables, the loaded scene and
// the three demo hooks (declared in demosys/demosys.h).
//
// All per-frame work after the camera sampling is integer fixed point:
// 16.16 for camera positions and altitudes, 8.24 in unsigned 32-bit values
// for ray positions. A frame allocates nothing, opens no file and evaluates
// no trigonometric function.
#pragma once

#include "bmpload/bmpload.h"
#include "scene/picture_shapes.h"
#include "scene/scene_error.h"
#include "spline/spline.h"

#include <cstdint>

// ---- Tables (built on the main thread before the render thread starts) ----

// sin(i * 3.14 / 2048) in 16.16, truncated; 3.14, not pi.
extern std::int32_t sintab[4096];
// [palette index][fog level 0..31]: the colour map's palette through fog.
extern std::int32_t fogtable[256][32];

void makesintab();
void makefogtable(); // from colormapbmp's COLORREF palette

// ---- Camera state (written by Lenkung at the start of every frame) --------

extern std::int32_t xpos;       // 16.16, 65536 per map cell
extern std::int32_t ypos;       // 16.16, rows counted from the map's top row
extern std::int32_t zpos;       // altitude; height value v stands at v << 17
extern std::int32_t drehwinkel; // heading in sine-table units
extern std::int32_t neigung;    // screen row of the terrain's horizon

// The starting values, before the first frame (and again after
// scene_unload): over map cell (128, 128) at altitude 180.0, heading a
// quarter of the sine table's period, the horizon on screen row 80.
inline constexpr std::int32_t start_xpos = 128 << 16;
inline constexpr std::int32_t start_ypos = 128 << 16;
inline constexpr std::int32_t start_zpos = 180 << 16;
inline constexpr std::int32_t start_drehwinkel = 1024;
inline constexpr std::int32_t start_neigung = 80;

// ---- The loaded scene -------------------------------------------------------

extern bitmaptype colormapbmp;
extern bitmaptype heightmapbmp;
extern bitmaptype skymapbmp;
extern std::uint8_t* colormap8; // colormapbmp.pixels
extern std::uint8_t* heightmap; // heightmapbmp.pixels
extern CardinalSpline* spline;  // null before loading and after demoquit
extern std::uint16_t* screen;   // 320 x 240 RGB565, rows from the top down

// ---- Frame drawing (render thread) -------------------------------------------

void ZeichneVoxel(float t);
// All of ZeichneVoxel after Lenkung: the frame for the camera state as it
// stands. Free flight sets the camera itself and draws through this.
void draw_frame_at_camera();
void Lenkung(std::int32_t t);
void ZeichneHimmel(std::int32_t horizon);
void castray(std::int32_t column, std::int32_t horizon, std::int32_t xstep, std::int32_t ystep);

// Ray steps taken by the frame's columns: ZeichneVoxel sets it to 0 and
// counts every column's steps (at most 256 each, fewer when the column is
// filled to row 0 early); castray adds its own column's. For korvent-tool
// bench; nothing in the frame depends on it.
extern std::uint32_t ray_steps;

// The pieces of a frame's geometry, as ZeichneVoxel uses them.
// Heading offset of a screen column: 682 * (160 - column) / 320, truncated
// toward zero (+341 at column 0, 0 at column 160, -338 at column 319).
std::int32_t column_angle(std::int32_t column);
// The sky's horizon row: neigung + ((zpos - 393216) >> 18), one row further
// down per 4.0 of altitude above 6.0, wrapping in 32 bits.
std::int32_t sky_horizon_row(std::int32_t horizon, std::int32_t altitude);
// The sky picture's column at screen column 0 for a heading: 0..511.
std::int32_t sky_offset(std::int32_t heading);

// ---- Scene loading (main thread) ----------------------------------------------

// Reads the scene file and everything it names; 1 when ready, 0 when no frame
// buffer could be taken. A scene that cannot be read ends the process with
// exit code 1.
std::int32_t loadmaps(const char* scenefile);

// ---- Scene loading without ending the process --------------------------------
//
// loadmaps is scene_load plus the process end: the tests, the fuzzers and
// korvent-tool call scene_load, which takes the same steps in the same order
// but reports what failed instead of exiting, and gives back everything it
// took when it fails. The reading and checking are the scene's own
// (scene/scene_read.h); these put what was read into the globals above.

// All of loadmaps: frame buffer (cleared to zero), scene file, colour map,
// height map, sky, camera path, fog table and the sky's RGB565 palette, in
// that order. 1 when the scene is ready. 0 otherwise, with error filled in
// and everything taken so far given back (the globals zero again). Any
// previously loaded scene is unloaded first. Needs the colour tables
// (InitGraphic) and sintab (makesintab) only for drawing and for the sky's
// palette; never ends the process, never leaks, on any input.
std::int32_t scene_load(const char* scenefile, SceneError& error);

// Reads only the scene file and builds the camera path into `spline` (any
// previous path is released first): what korvent-tool camera needs. 1 when
// the path is ready, else 0 with error filled in and `spline` null.
std::int32_t scene_load_path(const char* scenefile, SceneError& error);

// Gives back the pictures, the path and the frame buffer and zeroes every
// scene global, the fog table and the camera state's starting values
// restored. The demo never calls it; tests and fuzzers do.
void scene_unload();
