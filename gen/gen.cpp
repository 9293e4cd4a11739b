// The generator's pieces in order: terrain, colour map, sky, flight path,
// then the pictures and the scene file as bytes.
#include "gen/gen.h"

#include "bmpload/bmp_write.h"
#include "scene/names.h"
#include "scene/scene_folder.h"
#include "scene/scene_text.h"

#include <string>

// An 8-bit picture (top row first) and its palette as a BMP file's bytes.
static bool picture_file(int width, int rows, std::vector<std::uint8_t>& pixels,
                         const Rgb (&palette)[256], std::vector<std::uint8_t>& bytes,
                         std::string& reason) {
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = std::uint32_t{palette[i].r} | std::uint32_t{palette[i].g} << 8 |
                     std::uint32_t{palette[i].b} << 16;
    }
    return bmp_encode(bmp_view_8bit(width, rows, pixels.data(), colours), bytes, reason);
}

bool gen_make_scene(std::uint64_t seed, int duration_s, GeneratedScene& scene,
                    std::string& message) {
    Terrain terrain;
    make_terrain(seed, terrain);
    std::vector<std::uint8_t> colour_cells;
    Rgb colour_palette[256];
    make_colour_map(terrain, seed, colour_cells, colour_palette);
    std::vector<std::uint8_t> sky_pixels;
    Rgb sky_palette[256];
    make_sky(seed, sky_pixels, sky_palette);
    std::string reason;
    if (!make_flight_path(terrain.height, seed, duration_s, scene.path, reason)) {
        message = "no safe flight for seed " + std::to_string(seed) + ": " + reason;
        return false;
    }

    if (!gen_encode_files(colour_cells, colour_palette, terrain.height, sky_pixels, sky_palette,
                          scene.path, scene, message)) {
        return false;
    }
    scene.clearance = check_clearance(terrain.height, scene.path, nullptr, nullptr);
    return true;
}

bool gen_encode_files(std::vector<std::uint8_t> colour_cells, const Rgb (&colour_palette)[256],
                      std::vector<std::uint8_t> heights, std::vector<std::uint8_t> sky_pixels,
                      const Rgb (&sky_palette)[256], const FlightPath& path, GeneratedScene& scene,
                      std::string& message) {
    Rgb grey[256];
    for (int i = 0; i < 256; ++i) {
        std::uint8_t v = static_cast<std::uint8_t>(i);
        grey[i] = {v, v, v};
    }
    scene.keys = scene_file_text(gen_colour_map_name, gen_height_map_name, path.keys,
                                 static_cast<std::uint32_t>(path.spacing_ms));
    return picture_file(map_side, map_side, colour_cells, colour_palette, scene.colour_bmp,
                        message) &&
           picture_file(map_side, map_side, heights, grey, scene.height_bmp, message) &&
           picture_file(sky_width, sky_rows, sky_pixels, sky_palette, scene.sky_bmp, message);
}

bool gen_write_scene(const std::string& dir, bool force, const GeneratedScene& scene,
                     std::string& message) {
    // The scene appears whole or not at all; a scene already in the folder
    // stays as it was until the new one is complete, and is then replaced whole.
    return scene_folder_write(
        dir, force,
        {{gen_colour_map_name, scene.colour_bmp.data(), scene.colour_bmp.size()},
         {gen_height_map_name, scene.height_bmp.data(), scene.height_bmp.size()},
         {sky_file_name, scene.sky_bmp.data(), scene.sky_bmp.size()},
         {scene_file_name, scene.keys.data(), scene.keys.size()}},
        message);
}
