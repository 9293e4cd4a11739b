// Reading the scene description file (scene_file_name): two picture names, the key
// count, the key spacing in milliseconds, then five numbers per key, read
// with the C library's formatted input so that its rules ("%i" takes octal
// and hex, white space of any kind separates items) are exactly the file's.
#pragma once

#include "scene/scene_error.h"
#include "spline/spline.h"

#include <cstdint>
#include <cstdio>

// The longest picture name the file may give; a longer one is refused.
inline constexpr int scene_name_max = 79;

struct SceneFileHead {
    char colourmap[scene_name_max + 1];
    char heightmap[scene_name_max + 1];
    std::int32_t keycount; // 1 .. scene_max_keys
    std::int32_t spacing;  // milliseconds between neighbouring keys
};

// Opens the scene file for reading; null with error filled in when it cannot.
std::FILE* scene_file_open(const char* scenefile, SceneError& error);

// Scans the two names, the key count and the spacing. 1 when all four were
// read and are usable; else 0 with error filled in.
std::int32_t scene_file_read_head(std::FILE* file, SceneFileHead& head, SceneError& error);

// Makes the camera path and adds head.keycount keys from the key list, key i
// at i * spacing. After the first key a failed scan is not an error: the key
// buffer keeps the values last read, as every later key does. Null (error
// filled in) when the first key is incomplete, a value is NaN or infinite or
// the path could not be allocated. The path is not prepared yet.
CardinalSpline* scene_file_read_path(std::FILE* file, const SceneFileHead& head, SceneError& error);
