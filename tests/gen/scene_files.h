// Running the generator and reading its scene back for the tests, through
// the demo's own readers: bmp_load for the pictures and the scene file
// reading of scene loading for keys2.txt.
#pragma once

#include "gen/scene.h"

#include <cstdint>
#include <string>
#include <vector>

// The files of a scene, as gen names them.
inline const char* const scene_file_names[] = {"keys2.txt", "colormap.bmp", "heightmap.bmp",
                                               "sky.BMP"};

// Runs "korvent-tool gen" with these arguments; its exit code.
int run_gen(const std::vector<std::string>& args);

struct Picture8 {
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> pixels; // top row first
    Rgb palette[256] = {};
};

std::vector<std::uint8_t> read_bytes(const std::string& path);

// Loads an 8-bit picture with a palette through bmp_load; false (with the
// reason) when bmp_load refuses it or it is not 8-bit with a palette.
bool load_picture8(const std::string& path, Picture8& picture, std::string& reason);

struct KeysFile {
    std::string colour_name;
    std::string height_name;
    FlightPath path;
};

// Reads a scene file as scene loading reads it (the two names, the key count,
// the spacing, then the keys in file order); false with the reason when
// scene loading would refuse it.
bool load_keys(const std::string& path, KeysFile& keys, std::string& reason);
