// Writes a complete synthetic scene into a directory: keys2.txt, the colour
// map "c.bmp", the height map "h.bmp" and "sky.BMP", each picture made by the
// BMP builder from a function of its cells. Shared by the voxel and tool
// tests.
#pragma once

#include "tests/support/bmp_builder.h"

#include <cstdint>
#include <functional>
#include <string>

namespace scenetest {

using CellFunction = std::function<std::uint8_t(std::int32_t x, std::int32_t y)>;

struct SceneLayout {
    std::string keys = "c.bmp h.bmp 1 1000\n8388608 8388608 11796480 1024 80\n";
    CellFunction colour = [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>(x ^ y);
    };
    CellFunction height = [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>((x * 7 + y * 13) & 63);
    };
    CellFunction sky = [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>((x + y) & 255);
    };
    testsupport::Palette256 colour_palette = rainbow_palette();
    testsupport::Palette256 sky_palette = testsupport::grey_palette();

    static testsupport::Palette256 rainbow_palette();
};

// A 256 x 256 (or other size) 8-bit picture from a cell function.
std::vector<std::uint8_t> picture_bytes(std::int32_t width, std::int32_t height,
                                        const CellFunction& cell,
                                        const testsupport::Palette256& palette);

// Writes all four files of layout into dir.
void write_scene(const testsupport::TempDir& dir, const SceneLayout& layout);

// The default pictures with a flight of three keys a second apart, turning
// and climbing: the scene the render and video command tests draw.
void write_three_key_scene(const testsupport::TempDir& dir);

// Writes text as the whole file.
void write_text(const std::string& path, const std::string& text);

// Enters a directory for the lifetime of the value and goes back after.
struct WorkingDirectory {
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    std::string previous;
};

// InitGraphic once per process (it takes a block each call) and the sine
// table.
void init_graphics_once();

} // namespace scenetest
