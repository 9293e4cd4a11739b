// Running the generator and reading its scene back for the tests: the 8-bit
// BMPs it writes and keys2.txt with the scan formats the demo uses.
#pragma once

#include "tools/gen/scene.h"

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

// Parses an 8-bit, bottom-up, uncompressed BMP with a 256-entry palette and
// pixels at offset 1078; false (with the reason) for anything else.
bool decode_bmp8(const std::vector<std::uint8_t>& bytes, Picture8& picture, std::string& reason);

struct KeysFile {
    std::string colour_name;
    std::string height_name;
    FlightPath path;
};

// Reads keys2.txt as the demo does: "%s\n" twice, "%i\n" twice, then
// "%f %f %f %f %f\n" per key. False when an item does not scan.
bool parse_keys(const std::string& text, KeysFile& keys);
