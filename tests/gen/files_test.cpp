// The BMP writer and the keys2.txt writer, read back the way the demo reads
// them.
#include "scene_files.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(BmpWriter, WritesBottomUpRowsBehindAFullPalette) {
    const std::uint8_t picture[8] = {1, 2, 3, 4, 5, 6, 7, 8}; // 4 x 2, top row first
    Rgb palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                      static_cast<std::uint8_t>(i / 2)};
    }
    std::vector<std::uint8_t> bytes = encode_bmp8(4, 2, picture, palette);
    ASSERT_EQ(bytes.size(), 1078u + 8u);
    // Palette entries are blue, green, red, 0.
    EXPECT_EQ(bytes[54 + 4 * 10], 5);
    EXPECT_EQ(bytes[54 + 4 * 10 + 1], 245);
    EXPECT_EQ(bytes[54 + 4 * 10 + 2], 10);
    EXPECT_EQ(bytes[54 + 4 * 10 + 3], 0);
    // The file starts with the picture's bottom row.
    const std::uint8_t stored[8] = {5, 6, 7, 8, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(bytes.data() + 1078, stored, 8), 0);

    Picture8 back;
    std::string reason;
    ASSERT_TRUE(decode_bmp8(bytes, back, reason)) << reason;
    EXPECT_EQ(back.width, 4);
    EXPECT_EQ(back.rows, 2);
    EXPECT_EQ(std::memcmp(back.pixels.data(), picture, 8), 0);
    EXPECT_EQ(back.palette[200].r, 200);
    EXPECT_EQ(back.palette[200].g, 55);
    EXPECT_EQ(back.palette[200].b, 100);
}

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
    std::string text = encode_keys("colormap.bmp", "heightmap.bmp", path);
    KeysFile back;
    ASSERT_TRUE(parse_keys(text, back));
    EXPECT_EQ(back.colour_name, "colormap.bmp");
    EXPECT_EQ(back.height_name, "heightmap.bmp");
    EXPECT_EQ(back.path.spacing_ms, 750);
    ASSERT_EQ(back.path.keys.size(), path.keys.size());
    for (std::size_t i = 0; i < path.keys.size(); ++i) {
        EXPECT_EQ(std::memcmp(&back.path.keys[i], &path.keys[i], sizeof(PathKey)), 0) << i;
    }
}
