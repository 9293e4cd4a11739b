// The builder's byte layout: a field written at the wrong offset here would
// make every loader test check the wrong thing.
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

using namespace testsupport;

namespace {

// Reads four bytes, low byte first, without a bounds check, so callers assert the size beforehand.
// The top byte is widened to unsigned before its shift, since as an int it could run into the sign
// bit.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// One header field to check: set changes that field alone, and size picks the reader, 2 for le16
// and otherwise le32.
struct FieldCase {
    const char* name;
    void (*set)(BmpHeader&);
    std::size_t offset;
    std::size_t size;
    std::uint32_t expected;
};

// Offsets run on without gaps, each being the previous offset plus its size, up to 50 + 4 = 54.
// Values with differing bytes, such as 0xA1B2C3D4, also expose a wrong byte order, and negative
// ones are expected as their unsigned bit pattern.
const FieldCase field_cases[] = {
    {"bfType", [](BmpHeader& h) { h.bfType = 0x1234; }, 0, 2, 0x1234},
    {"bfSize", [](BmpHeader& h) { h.bfSize = 0xA1B2C3D4; }, 2, 4, 0xA1B2C3D4},
    {"bfReserved1", [](BmpHeader& h) { h.bfReserved1 = 0x5566; }, 6, 2, 0x5566},
    {"bfReserved2", [](BmpHeader& h) { h.bfReserved2 = 0x7788; }, 8, 2, 0x7788},
    {"bfOffBits", [](BmpHeader& h) { h.bfOffBits = 0x01020304; }, 10, 4, 0x01020304},
    {"biSize", [](BmpHeader& h) { h.biSize = 124; }, 14, 4, 124},
    {"biWidth", [](BmpHeader& h) { h.biWidth = -5; }, 18, 4, 0xFFFFFFFB},
    {"biHeight", [](BmpHeader& h) { h.biHeight = INT32_MIN; }, 22, 4, 0x80000000},
    {"biPlanes", [](BmpHeader& h) { h.biPlanes = 2; }, 26, 2, 2},
    {"biBitCount", [](BmpHeader& h) { h.biBitCount = 24; }, 28, 2, 24},
    {"biCompression", [](BmpHeader& h) { h.biCompression = 1; }, 30, 4, 1},
    {"biSizeImage", [](BmpHeader& h) { h.biSizeImage = 999; }, 34, 4, 999},
    {"biXPelsPerMeter", [](BmpHeader& h) { h.biXPelsPerMeter = 2835; }, 38, 4, 2835},
    {"biYPelsPerMeter", [](BmpHeader& h) { h.biYPelsPerMeter = -1; }, 42, 4, 0xFFFFFFFF},
    {"biClrUsed", [](BmpHeader& h) { h.biClrUsed = 300; }, 46, 4, 300},
    {"biClrImportant", [](BmpHeader& h) { h.biClrImportant = 7; }, 50, 4, 7},
};

TEST(BmpBuilder, EachHeaderFieldLandsAtItsOffset) {
    for (const FieldCase& c : field_cases) {
        SCOPED_TRACE(c.name);
        // A fresh header for each case keeps one case's value from showing up in the next.
        BmpHeader h;
        c.set(h);
        const auto bytes = header_bytes(h);
        ASSERT_EQ(bytes.size(), 54u);
        EXPECT_EQ(c.size == 2 ? le16(bytes, c.offset) : le32(bytes, c.offset), c.expected);
    }
}

TEST(BmpBuilder, LayoutOfAPictureFile) {
    Palette256 palette = grey_palette();
    // Four different bytes, so that any two channels swapped in the file would change the value
    // read back.
    palette[1] = PaletteEntry{0x30, 0x20, 0x10, 0xFF};
    // 3 x 2, bottom-up: the file holds the bottom row (y = 1) first.
    const BmpFile layout = picture_8bit(
        3, 2, [](std::int32_t x, std::int32_t y) { return std::uint8_t(10 * y + x); }, palette);
    const auto bytes = bmp_bytes(layout);
    // Header, 256 entries of 4 bytes, and two rows of 3 pixels padded to 4.
    ASSERT_EQ(bytes.size(), 54u + 1024u + 2 * 4u);
    EXPECT_EQ(le32(bytes, 2), bytes.size());
    EXPECT_EQ(le32(bytes, 10), 1078u);
    // Entry 1 sits at 54 + 4 = 58. Read little-endian, blue 0x30 is the lowest byte and reserved
    // 0xFF the highest.
    EXPECT_EQ(le32(bytes, 58), 0xFF102030u); // entry 1: blue, green, red, reserved
    const std::vector<std::uint8_t> rows(bytes.begin() + 1078, bytes.end());
    // Row y = 1 gives 10, 11, 12 and a padding zero, then row y = 0 follows.
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{10, 11, 12, 0, 0, 1, 2, 0}));

    const BmpFile top_down = picture_8bit(
        3, 2, [](std::int32_t x, std::int32_t y) { return std::uint8_t(10 * y + x); }, palette,
        true);
    EXPECT_EQ(top_down.header.biHeight, -2);
    EXPECT_EQ(top_down.file_rows[0], (std::vector<std::uint8_t>{0, 1, 2, 0}));
}

TEST(BmpBuilder, GoodPictureIsTheLayoutOfTheSamePictureThroughTheWriter) {
    Palette256 palette = grey_palette();
    // Reserved stays 0 here because good_picture_8bit passes only red, green and blue to the
    // writer, so another value would not match.
    palette[7] = PaletteEntry{0x30, 0x20, 0x10, 0};
    // Indices run from 0 to 7 * 2 + 4 = 18, each pixel differing from its neighbours, so a shifted
    // or flipped row shows.
    const auto pixel = [](std::int32_t x, std::int32_t y) { return std::uint8_t(7 * y + x); };
    for (bool top_down : {false, true}) {
        SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
        const auto written = good_picture_8bit(5, 3, pixel, palette, top_down);
        const auto built = bmp_bytes(picture_8bit(5, 3, pixel, palette, top_down));
        // Equal sizes must hold first, as the loop indexes both vectors by the same i.
        ASSERT_EQ(written.size(), built.size());
        // Every byte but biSizeImage and the resolution, which the builder
        // leaves 0 and the loader never reads.
        for (std::size_t i = 0; i < written.size(); ++i) {
            // Skips bytes 34 to 45: the image size at 34 and the two resolutions at 38 and 42.
            if (i < 34 || i >= 46) {
                EXPECT_EQ(written[i], built[i]) << "byte " << i;
            }
        }
        // Three rows of 5 pixels padded to 8 bytes, 24 in all, in either row order.
        EXPECT_EQ(le32(written, 34), 3u * 8u);
    }
}

TEST(BmpBuilder, RowPitchRoundsUpToWholeWords) {
    // The widths sit on both sides of a word boundary: 256 pixels of 8 bits fill 64 words exactly,
    // while 257 need a 65th, hence 260. Zero and negative widths give 0.
    const struct {
        std::int32_t width, bpp;
        std::size_t pitch;
    } cases[] = {{1, 8, 4},    {255, 8, 256},  {256, 8, 256}, {257, 8, 260},
                 {10, 24, 32}, {320, 16, 640}, {0, 8, 0},     {-4, 8, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(row_pitch(c.width, c.bpp), c.pitch) << c.width << " x " << c.bpp;
    }
}

TEST(BmpBuilder, TruncationAndFileWriting) {
    BmpFile layout;
    layout.header.biWidth = 1;
    layout.header.biHeight = 1;
    layout.file_rows = {{1, 2, 3, 4}};
    // Ends the file inside the header, yet past bfSize at bytes 2 to 5, which is read back below.
    layout.truncate_to = 20;
    const auto bytes = bmp_bytes(layout);
    ASSERT_EQ(bytes.size(), 20u);
    // 54 header bytes, no palette and one row of 4.
    EXPECT_EQ(le32(bytes, 2), 58u); // the size of the whole file before the cut
    EXPECT_EQ(truncated(bytes, 5).size(), 5u);
    EXPECT_EQ(truncated(bytes, 500).size(), 20u);

    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("t.bmp"), bytes));
    std::ifstream in(dir.file("t.bmp"), std::ios::binary);
    // Stream buffer iterators take raw bytes without skipping whitespace. The extra parentheses
    // keep the line from being parsed as a function declaration.
    const std::vector<std::uint8_t> back((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    EXPECT_EQ(back, bytes);
    // write_file does not create parent directories, so opening the path fails.
    EXPECT_FALSE(write_file(dir.file("missing/t.bmp"), bytes));
}

TEST(BmpBuilder, TempDirsAreFreshAndRemoved) {
    std::string kept;
    {
        // Both directories exist at the same time, so distinct paths cannot come from a name being
        // reused after removal.
        TempDir a;
        TempDir b;
        EXPECT_NE(a.path, b.path);
        ASSERT_TRUE(write_file(a.file("x"), {1}));
        // The path is copied out because a is destroyed, and its directory removed, at the end of
        // this block.
        kept = a.path;
    }
    EXPECT_FALSE(std::ifstream(kept + "/x").good());
}

} // namespace
