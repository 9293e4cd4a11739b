/*
 * Runs the generator inside the test process and reads its output back into plain structs that own
 * their data. Both loaders copy what they need from the reader's result and then release it, so
 * callers have nothing to free. A loader that fails returns false with a reason and leaves the
 * output struct as it was.
 */
#include "scene_files.h"

#include "tools/tool.h"

#include "bmpload/bmpload.h"
#include "scene/scenefile.h"

#include <cstdio>
#include <fstream>
#include <iterator>

int run_gen(const std::vector<std::string>& args) {
    std::vector<std::string> words{"gen"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in words, so words must be complete before this loop.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // The closing null is not counted: one argument gives argc 2.
    argv.push_back(nullptr);
    return tool_gen(static_cast<int>(words.size()), argv.data());
}

// A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

bool load_picture8(const std::string& path, Picture8& picture, std::string& reason) {
    bitmaptype loaded{};
    if (bmp_load(path.c_str(), loaded) != 1) {
        reason = path + ": " + bmp_failure_text();
        return false;
    }
    // The copy below takes rows times width bytes in one run, which is right only when pitch
    // equals width.
    const bool fits = loaded.bpp == 8 && loaded.pitch == loaded.width && loaded.palette != nullptr;
    if (fits) {
        picture.width = loaded.width;
        picture.rows = loaded.height < 0 ? -loaded.height : loaded.height;
        picture.pixels.assign(loaded.pixels,
                              loaded.pixels + static_cast<std::size_t>(picture.rows) *
                                                  static_cast<std::size_t>(picture.width));
        const auto* colours = static_cast<const std::uint32_t*>(loaded.palette);
        // The low byte goes first: 0x00332211 becomes {0x11, 0x22, 0x33}.
        for (int i = 0; i < 256; ++i) {
            picture.palette[i] = {static_cast<std::uint8_t>(colours[i] & 0xFFu),
                                  static_cast<std::uint8_t>((colours[i] >> 8) & 0xFFu),
                                  static_cast<std::uint8_t>((colours[i] >> 16) & 0xFFu)};
        }
    } else {
        reason = path + ": not 8-bit with a palette and rows without fill bytes";
    }
    bmp_free(loaded);
    return fits;
}

bool load_keys(const std::string& path, KeysFile& keys, std::string& reason) {
    SceneError error;
    std::FILE* file = scene_file_open(path.c_str(), error);
    if (file == nullptr) {
        reason = error.text;
        return false;
    }
    SceneFileHead head;
    CardinalSpline* read = nullptr;
    // The path is read only after the head succeeds, from where the head left the file; a null
    // read stands for either failure.
    if (scene_file_read_head(file, head, error) != 0) {
        read = scene_file_read_path(file, head, error);
    }
    std::fclose(file);
    if (read == nullptr) {
        reason = error.text;
        return false;
    }
    keys.colour_name = head.colourmap;
    keys.height_name = head.heightmap;
    keys.path.spacing_ms = head.spacing;
    keys.path.keys.clear();
    for (std::uint32_t i = 0; i < read->numkeys; ++i) {
        const float* v = read->keys[i].values;
        keys.path.keys.push_back(PathKey{v[0], v[1], v[2], v[3], v[4]});
    }
    delete read;
    return true;
}
