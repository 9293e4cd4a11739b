// A scene read and checked whole: the scene file, the two maps it names, the
// sky and the camera path, in that order, the first problem reported.
// voxel/scene.cpp puts the result into the demo's globals; korvent-tool
// camera takes the path alone. Any thread; touches no global but the
// loader's failure words (bmp_failure_text).
#pragma once

#include "bmpload/bmpload.h"
#include "scene/scene_error.h"
#include "spline/spline.h"

#include <cstdint>

// What a scene is once read: the three pictures as the renderer reads them
// and the prepared camera path (owned; delete it).
struct SceneRead {
    bitmaptype colour;
    bitmaptype height;
    bitmaptype sky;
    CardinalSpline* path;
};

// Reads scenefile, the colour and height maps it names (looked up as the
// names stand, from the working folder), the sky (sky_file_name) and the
// keys. 1 when all of it is there and of the shapes the renderer reads
// (scene/picture_shapes.h); 0 otherwise, with error filled in and everything
// taken given back again (scene zeroed). scene must be zeroed on entry.
std::int32_t scene_read(const char* scenefile, SceneRead& scene, SceneError& error);

// Reads only the scene file and builds its prepared camera path; null with
// error filled in when the file or its keys cannot be had.
CardinalSpline* scene_read_path(const char* scenefile, SceneError& error);
