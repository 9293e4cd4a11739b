// Writing the scene folder through the one scene folder writer
// (scene/scene_folder.h): whole or not at all, an existing DIR replaced whole
// only with --force and only when it holds a scene's own files.
#include "import/folder.h"

#include "bmpload/bmp_write.h"
#include "scene/names.h"
#include "scene/scene_folder.h"

// An 8-bit picture (top row first) as a BMP file's bytes, through the one
// BMP writer.
static bool picture_bytes(int width, int rows, std::vector<std::uint8_t> pixels,
                          const Rgb palette[256], std::vector<std::uint8_t>& bytes,
                          std::string& reason) {
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = std::uint32_t{palette[i].r} | std::uint32_t{palette[i].g} << 8 |
                     std::uint32_t{palette[i].b} << 16;
    }
    return bmp_encode(bmp_view_8bit(width, rows, pixels.data(), colours), bytes, reason);
}

bool scene_folder_allowed(const std::string& dir, bool replace, std::string& reason) {
    return scene_folder_check(dir, replace, reason);
}

bool write_scene_folder(const std::string& dir, const ImportedScene& scene, bool replace,
                        std::string& reason) {
    Rgb grey[256];
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(i);
        grey[i] = {v, v, v};
    }
    const std::string keys = encode_keys(imported_colour_name, imported_height_name, scene.path);
    std::vector<std::uint8_t> colour;
    std::vector<std::uint8_t> height;
    std::vector<std::uint8_t> sky;
    if (!picture_bytes(map_side, map_side, scene.colour_cells, scene.colour_palette, colour,
                       reason) ||
        !picture_bytes(map_side, map_side, scene.heights, grey, height, reason) ||
        !picture_bytes(sky_width, sky_rows, scene.sky_pixels, scene.sky_palette, sky, reason)) {
        return false;
    }
    return scene_folder_write(dir, replace,
                              {{imported_colour_name, colour.data(), colour.size()},
                               {imported_height_name, height.data(), height.size()},
                               {sky_file_name, sky.data(), sky.size()},
                               {scene_file_name, keys.data(), keys.size()}},
                              reason);
}
