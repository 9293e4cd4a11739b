// The keys2.txt writer, read back the way scene loading reads it. (The
// pictures go through the one BMP writer, tested with the loader.)
#include "scene/scene_text.h"
#include "scene_files.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(KeysWriter, EveryValueScansBackToTheSameFloat) {
    FlightPath path;
    path.spacing_ms = 750;
    // Whole numbers that floats hold, on both sides of 2^24 where floats
    // start to skip integers.
    path.keys = {
        {0.0f, 8388608.0f, 11796480.0f, 1024.0f, 80.0f},
        {-65536.0f, 16777215.0f, 16777216.0f, -4097.0f, -3.0f},
        {50331648.0f, 33554434.0f, 1234567.0f, 8191.0f, 239.0f},
        {-16777218.0f, 1.0f, 33423360.0f, -1.0f, 100.0f},
    };
    testsupport::TempDir dir;
    const std::string text = scene_file_text("colormap.bmp", "heightmap.bmp", path.keys,
                                             static_cast<std::uint32_t>(path.spacing_ms));
    ASSERT_TRUE(testsupport::write_file(dir.file("keys2.txt"),
                                        std::vector<std::uint8_t>(text.begin(), text.end())));
    KeysFile back;
    std::string reason;
    ASSERT_TRUE(load_keys(dir.file("keys2.txt"), back, reason)) << reason;
    EXPECT_EQ(back.colour_name, "colormap.bmp");
    EXPECT_EQ(back.height_name, "heightmap.bmp");
    EXPECT_EQ(back.path.spacing_ms, 750);
    ASSERT_EQ(back.path.keys.size(), path.keys.size());
    for (std::size_t i = 0; i < path.keys.size(); ++i) {
        EXPECT_EQ(std::memcmp(&back.path.keys[i], &path.keys[i], sizeof(PathKey)), 0) << i;
    }
}
