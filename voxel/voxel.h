// The voxel landscape: the frame renderer, its tables, the loaded scene and
// the three demo hooks (declared in demosys/demosys.h).
//
// All per-frame work after the camera sampling is integer fixed point:
// 16.16 for camera positions and altitudes, 8.24 in unsigned 32-bit values
// for ray positions. A frame allocates nothing, opens no file and evaluates
// no trigonometric function.
#pragma once

#include "bmpload/bmpload.h"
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

// ---- The loaded scene -------------------------------------------------------

extern bitmaptype colormapbmp;
extern bitmaptype heightmapbmp;
extern bitmaptype skymapbmp;
extern std::uint8_t* colormap8;  // colormapbmp.pixels
extern std::uint8_t* heightmap;  // heightmapbmp.pixels
extern CardinalSpline* spline;   // null before loading and after demoquit
extern std::uint16_t* screen;    // 320 x 240 RGB565, rows from the top down

// ---- Frame drawing (render thread) -------------------------------------------

void ZeichneVoxel(float t);
void Lenkung(std::int32_t t);
void ZeichneHimmel(std::int32_t horizon);
void castray(std::int32_t column, std::int32_t horizon, std::int32_t xstep,
             std::int32_t ystep);

// ---- Scene loading (main thread) ----------------------------------------------

// Reads the scene file and everything it names; 1 when ready, 0 when no frame
// buffer could be taken. A scene that cannot be read ends the process with
// exit code 1.
std::int32_t loadmaps(const char* scenefile);
