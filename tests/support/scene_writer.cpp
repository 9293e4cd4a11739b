/*
 * Builds the pictures and the key file of a test scene from a SceneLayout and writes them into a
 * temporary directory, throwing std::runtime_error at the first file that cannot be written. It
 * also switches the process's working directory for a scope and sets up the demo's graphics for
 * tests that call it directly.
 */
#include "tests/support/scene_writer.h"

#include "demosys/demosys.h"
#include "voxel/voxel.h"

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace scenetest {

testsupport::Palette256 SceneLayout::rainbow_palette() {
    testsupport::Palette256 palette{};
    // Three bits of the index go to red, three to green and two to blue, so no two indices share a
    // colour. Index 77 splits into 5, 1 and 1, which gives red 160, green 32 and blue 64.
    for (int i = 0; i < 256; ++i) {
        palette[i].red = static_cast<std::uint8_t>((i & 7) << 5);
        palette[i].green = static_cast<std::uint8_t>(((i >> 3) & 7) << 5);
        palette[i].blue = static_cast<std::uint8_t>(((i >> 6) & 3) << 6);
    }
    return palette;
}

std::vector<std::uint8_t> picture_bytes(std::int32_t width, std::int32_t height,
                                        const CellFunction& cell,
                                        const testsupport::Palette256& palette) {
    return testsupport::good_picture_8bit(width, height, cell, palette);
}

void write_text(const std::string& path, const std::string& text) {
    if (!testsupport::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()))) {
        throw std::runtime_error("cannot write " + path);
    }
}

static void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (!testsupport::write_file(path, bytes)) {
        throw std::runtime_error("cannot write " + path);
    }
}

void write_scene(const testsupport::TempDir& dir, const SceneLayout& layout) {
    write_text(dir.file("keys2.txt"), layout.keys);
    write_bytes(dir.file("c.bmp"),
                picture_bytes(map_side, map_side, layout.colour, layout.colour_palette));
    write_bytes(dir.file("h.bmp"),
                picture_bytes(map_side, map_side, layout.height, layout.colour_palette));
    write_bytes(dir.file("sky.BMP"),
                picture_bytes(sky_width, sky_min_rows + 1, layout.sky, layout.sky_palette));
}

void write_three_key_scene(const testsupport::TempDir& dir) {
    SceneLayout layout;
    layout.keys = "c.bmp h.bmp 3 1000\n"
                  "8388608 8388608 11796480 1024 80\n"
                  "9388608 7388608 15000000 1300 60\n"
                  "10388608 6388608 9000000 1900.5 100\n";
    write_scene(dir, layout);
}

WorkingDirectory::WorkingDirectory(const std::string& path) {
    char here[PATH_MAX];
    // The old directory is read before the change. When this throws, no object exists, so the
    // destructor does not run, and the directory is still the old one.
    if (getcwd(here, sizeof here) == nullptr || chdir(path.c_str()) != 0) {
        throw std::runtime_error("cannot enter " + path);
    }
    previous = here;
}

WorkingDirectory::~WorkingDirectory() {
    if (chdir(previous.c_str()) != 0) {
        std::perror("chdir back");
    }
}

void init_graphics_once() {
    // The static's initialiser runs once per process, while makesintab below runs on each call.
    static const bool done = [] {
        InitGraphic();
        return true;
    }();
    (void)done;
    makesintab();
}

} // namespace scenetest
