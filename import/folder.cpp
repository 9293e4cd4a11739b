// Writing the scene folder through the tool's complete-or-absent folder: a
// new DIR is written as a temporary folder beside it and renamed when every
// file is down; an existing DIR (with --force) keeps its old files until all
// new ones are complete.
#include "import/folder.h"

#include "bmpload/bmp_write.h"
#include "scene/atomic_file.h"
#include "scene/names.h"

#include <filesystem>
#include <system_error>

// An 8-bit picture (top row first) through the one BMP writer.
static bool write_picture(AtomicFolder& folder, const char* name, int width, int rows,
                          std::vector<std::uint8_t> pixels, const Rgb palette[256],
                          std::string& reason) {
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = std::uint32_t{palette[i].r} | std::uint32_t{palette[i].g} << 8 |
                     std::uint32_t{palette[i].b} << 16;
    }
    std::vector<std::uint8_t> bytes;
    return bmp_encode(bmp_view_8bit(width, rows, pixels.data(), colours), bytes, reason) &&
           atomic_folder_write(folder, name, bytes.data(), bytes.size(), reason);
}

bool scene_folder_allowed(const std::string& dir, bool replace, std::string& reason) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(dir, error)) && !replace) {
        reason = dir + " already exists (give --force to write into it)";
        return false;
    }
    return true;
}

bool write_scene_folder(const std::string& dir, const ImportedScene& scene, bool replace,
                        std::string& reason) {
    if (!scene_folder_allowed(dir, replace, reason)) {
        return false;
    }
    Rgb grey[256];
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(i);
        grey[i] = {v, v, v};
    }
    const std::string keys = encode_keys(imported_colour_name, imported_height_name, scene.path);
    AtomicFolder folder;
    return atomic_folder_begin(folder, dir, reason) &&
           write_picture(folder, imported_colour_name, map_side, map_side, scene.colour_cells,
                         scene.colour_palette, reason) &&
           write_picture(folder, imported_height_name, map_side, map_side, scene.heights, grey,
                         reason) &&
           write_picture(folder, sky_file_name, sky_width, sky_rows, scene.sky_pixels,
                         scene.sky_palette, reason) &&
           atomic_folder_write(folder, scene_file_name, keys.data(), keys.size(), reason) &&
           atomic_folder_commit(folder, reason);
}
