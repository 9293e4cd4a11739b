/*
 * Builds the terrain, scene and pipe plumbing that flight tests run on. Both fixtures work through
 * the voxel code's global state: one points the global height map at its own array, the other
 * loads a scene from disk after entering its folder. The free functions keep no state, though the
 * ground walk reads the sine table, which must be built first.
 */
#include "tests/voxel/flight_support.h"

#include "voxel/voxel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace flighttest {

std::uint8_t rolling_hills(std::int32_t x, std::int32_t y) {
    const double turn = 6.283185307179586;
    const double h = 110.0 + 60.0 * std::sin(x * turn / 64.0) * std::cos(y * turn / 85.33333333);
    return static_cast<std::uint8_t>(h);
}

std::int32_t ground_ahead(const std::uint8_t* map, std::int32_t x, std::int32_t y,
                          std::int32_t heading) {
    const auto a = static_cast<std::uint32_t>(heading);
    // Shifted up by 8, the cell index fills the top byte, so 32-bit overflow wraps the walk at the
    // map's edge.
    std::uint32_t rx = static_cast<std::uint32_t>(x) << 8;
    std::uint32_t ry = static_cast<std::uint32_t>(y) << 8;
    std::int32_t highest = 0;
    for (int step = 0; step <= 4; ++step) {
        highest = std::max<std::int32_t>(highest, map[(ry >> 24) * 256 + (rx >> 24)]);
        rx += static_cast<std::uint32_t>(sintab[(a + 1024) & 4095]) << 8;
        ry += static_cast<std::uint32_t>(sintab[a & 4095]) << 8;
    }
    // One height step is two cells' worth of altitude: height 100 gives 13107200, which is 200.0.
    return highest << 17;
}

std::int64_t wrapped_difference(std::int64_t a, std::int64_t b) {
    const std::int64_t period = 16777216;
    std::int64_t d = (a - b) % period;
    // The result lies in [-8388608, 8388608): a = 65536 and b = 16711680 give -16646144, then
    // 131072, two cells across the seam.
    if (d >= period / 2) {
        d -= period;
    } else if (d < -period / 2) {
        d += period;
    }
    return d;
}

std::vector<char> file_bytes(const std::string& path) {
    std::vector<char> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        // An int keeps the byte 0xFF distinct from EOF.
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
            bytes.push_back(static_cast<char>(c));
        }
        std::fclose(file);
    }
    return bytes;
}

void exit_with_result(int fd, const std::string& result) {
    // _exit skips the exit handlers and stdio flushing inherited from the parent.
    _exit(write(fd, result.data(), result.size()) == static_cast<ssize_t>(result.size()) ? 0 : 3);
}

std::string read_result(int fd) {
    std::string result;
    char buffer[512];
    // The parent must close its own write end first, or read never reports the end.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    return result;
}

void FlatGround::SetUp() {
    makesintab();
    ground.fill(0);
    heightmap = ground.data();
}

void FlatGround::TearDown() {
    // The array dies with the fixture, so the global must not keep pointing at it.
    heightmap = nullptr;
}

HillyScene::HillyScene() {
    scenetest::init_graphics_once();
    scenetest::SceneLayout layout;
    layout.height = rolling_hills;
    layout.keys = "c.bmp h.bmp 2 1000\n"
                  "8388608 8388608 13107200 1024 90\n"
                  "9388608 8388608 13107200 1024 90\n";
    scenetest::write_scene(folder, layout);
    load_from(folder.path);
}

HillyScene::~HillyScene() {
    scene_unload();
}

void HillyScene::load_from(const std::string& dir) {
    scene_unload();
    // Destroys the old directory object before the new one is constructed; assignment alone would
    // reverse that order.
    inside.reset();
    inside = std::make_unique<scenetest::WorkingDirectory>(dir);
    SceneError error;
    loaded = scene_load("keys2.txt", error) == 1;
    if (!loaded) {
        throw std::runtime_error(std::string("cannot load the scene: ") + error.text);
    }
}

} // namespace flighttest
