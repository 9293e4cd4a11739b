// What the free-flight tests share: a hilly scene, the ground a camera must
// keep clear of (walked here as the renderer's ray walks, not through the
// flight's own function), distances on the tiled map, whole files and what
// a forked child reports through a pipe.
#pragma once

#include "platform/win32.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/scene_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace flighttest {

inline constexpr std::int32_t cell = 65536;

// Heights 50 .. 170 in smooth hills, four across the map and three down.
std::uint8_t rolling_hills(std::int32_t x, std::int32_t y);

// The highest ground of map under the camera's cell and up to four cells
// ahead along the renderer's centre ray, as an altitude.
std::int32_t ground_ahead(const std::uint8_t* map, std::int32_t x, std::int32_t y,
                          std::int32_t heading);

// The shortest signed distance from b to a on the map that repeats every
// 256 cells.
std::int64_t wrapped_difference(std::int64_t a, std::int64_t b);

// The whole file (empty when it cannot be read).
std::vector<char> file_bytes(const std::string& path);

// For a test's forked child: writes result to the pipe's end fd and ends
// the child, with 0 when all of it was written and 3 when not.
[[noreturn]] void exit_with_result(int fd, const std::string& result);

// What the child wrote to the pipe's end fd, read until it closes.
std::string read_result(int fd);

// Flat ground at height 0 as the map, with the sine table built, for the
// tests of the steering alone; the map is null again after each test.
class FlatGround : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::array<std::uint8_t, 65536> ground{};
};

// The scene of rolling hills with a two-key path (from cell 128, 128 at
// altitude 200.0, heading 1024, horizon 90) written into a fresh folder,
// entered and loaded as the demo loads it. Unloaded and left when it goes.
struct HillyScene {
    HillyScene();
    ~HillyScene();
    HillyScene(const HillyScene&) = delete;
    HillyScene& operator=(const HillyScene&) = delete;
    // Unloads the scene and loads dir/keys2.txt from inside dir instead.
    void load_from(const std::string& dir);

    testsupport::TempDir folder;
    std::unique_ptr<scenetest::WorkingDirectory> inside;
    bool loaded = false;
};

} // namespace flighttest
