// gen: a complete, deterministic scene from a seed, as files' bytes, and the
// scene folder written from them. No options and no printing: korvent-tool
// gen (tools/gen.cpp) reads the options and prints, and any other program
// (the web page) may call these. Calling thread only; no state kept.
#pragma once

#include "gen/scene.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint64_t gen_default_seed = 1;

inline constexpr const char* gen_colour_map_name = "colormap.bmp";
inline constexpr const char* gen_height_map_name = "heightmap.bmp";

// A generated scene: its four files' bytes, the path its scene file holds
// and how close that path comes to the ground.
struct GeneratedScene {
    std::vector<std::uint8_t> colour_bmp;
    std::vector<std::uint8_t> height_bmp;
    std::vector<std::uint8_t> sky_bmp;
    std::string keys; // the scene file's text
    FlightPath path;
    ClearanceReport clearance;
};

// The scene of a seed with a flight of duration_s seconds
// (flight_shortest_s .. flight_longest_s). The same arguments
// make the same bytes on every machine. False with message when no safe
// flight was found or a picture could not be encoded.
bool gen_make_scene(std::uint64_t seed, int duration_s, GeneratedScene& scene,
                    std::string& message);

// The four files of a scene made of these pictures (palette indices, top
// row first: 256 x 256 maps, a sky_width x sky_rows sky) and this path:
// scene.keys naming the maps as above, colour_bmp, height_bmp (a grey
// palette) and sky_bmp; scene.path and scene.clearance are left as they
// are. gen_make_scene makes its files so, and import its own. False with
// message when a picture cannot be encoded.
bool gen_encode_files(std::vector<std::uint8_t> colour_cells, const Rgb (&colour_palette)[256],
                      std::vector<std::uint8_t> heights, std::vector<std::uint8_t> sky_pixels,
                      const Rgb (&sky_palette)[256], const FlightPath& path, GeneratedScene& scene,
                      std::string& message);

// Writes the scene's four files as the folder dir through the one scene
// folder writer (scene/scene_folder.h): whole or not at all; a folder that
// holds anything is refused unless force, and then replaced only when it
// holds nothing but a scene's own files. False with message when it cannot.
bool gen_write_scene(const std::string& dir, bool force, const GeneratedScene& scene,
                     std::string& message);
