// import: a scene from the pictures people have, a height map and a texture
// of any size and colour type. The pieces are free functions over plain
// records, called in this order by import_scene and one by one by the tests:
//   read_picture -> scale_channel -> blend_seam / seam_step -> to bytes
//   -> quantise (colour map, sky) -> plan_flight -> write_scene_folder.
// No options and no printing: korvent-tool import (tools/import.cpp) reads
// the options and prints what import_scene says. Everything runs on the
// calling thread; nothing keeps state between calls.
#pragma once

#include "import/bmp.h"
#include "import/edges.h"
#include "import/flight.h"
#include "import/folder.h"
#include "import/picture.h"
#include "import/png.h"
#include "import/quantise.h"
#include "import/scale.h"
#include "import/source.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint64_t import_default_seed = 1;

struct ImportSettings {
    std::string height; // the height map's file: PNG or BMP, grey or colour (its luminance)
    std::string colour; // the colour map's (texture's) file
    std::string sky;    // the sky's file; empty: generated from the seed
    int duration_s = flight_default_s;        // flight_shortest_s .. flight_longest_s
    std::uint64_t seed = import_default_seed; // of the route and a generated sky
    bool tile = false; // blend the maps' opposite edges so the repeating map shows no seam
};

// What an import made and said: the scene, its flight's report, one line
// per picture on what was done with it, in order, and the warnings: what the
// user should know though the import goes on (a seam that shows, alpha or
// gamma not used), each naming the picture's file. No line ends in a newline.
struct ImportResult {
    ImportedScene scene;
    FlightReport flight;
    std::vector<std::string> notes;
    std::vector<std::string> warnings;
};

// Reads the pictures, makes the maps and the sky, plans the flight. False
// with message ("PATH: reason", or why no safe flight was found) when it
// cannot; the notes then say what was done before.
bool import_scene(const ImportSettings& settings, ImportResult& result, std::string& message);
