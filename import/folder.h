// Writing an imported scene's folder (folder.cpp).
#pragma once

#include "gen/scene.h"

#include <string>
#include <vector>

// The finished scene: 256 x 256 maps and a 512 x 256 sky, palette indices
// (heights for the height map) top row first.
struct ImportedScene {
    std::vector<std::uint8_t> colour_cells;
    Rgb colour_palette[256];
    std::vector<std::uint8_t> heights;
    std::vector<std::uint8_t> sky_pixels;
    Rgb sky_palette[256];
    FlightPath path;
};

// Writes keys2.txt, the two maps and sky.BMP as the folder `dir`, all of
// them or none, as gen writes its own (gen_encode_files, gen_write_scene:
// the maps under gen's names, through the one scene folder writer): an
// existing `dir` that holds anything is refused unless `replace`, and then
// replaced whole only when it holds nothing but a scene's own files.
bool write_scene_folder(const std::string& dir, const ImportedScene& scene, bool replace,
                        std::string& reason);
