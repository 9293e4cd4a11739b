// The BMP writer: the bytes it puts where the loader reads them, pictures
// that come back from bmp_load exactly as they were written, and the records
// it refuses.
#include "bmp_fixture.h"
#include "bmpload/bmp_write.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Builds the value from single bytes, lowest first, so the result does not depend on the machine's
// byte order or on alignment. Bytes 0x36, 0x04, 0, 0 give 1078. The caller must make sure that at
// + 3 is inside the vector.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Returns 32 bits so that results compare with unsigned literals without a cast.
std::uint32_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8;
}

// A picture whose every row byte and palette entry differ, padding included.
struct Source {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> palette;
    // Points into the two vectors above, so it is valid only while this Source lives and neither
    // vector is resized. A copied Source would have a record that still points into the first one.
    bitmaptype record;
};

Source make_source(std::int32_t width, std::int32_t height, std::int32_t bpp, bool palette) {
    Source source;
    // Rounds the row up to whole 32-bit words: 5 pixels of 8 bits are 40 bits, (40 + 31) >> 5 is 2
    // words, and << 2 makes 8 bytes.
    const std::int32_t pitch = ((width * bpp + 31) >> 5) << 2;
    const std::int32_t rows = height < 0 ? -height : height;
    source.pixels.resize(static_cast<std::size_t>(rows * pitch));
    for (std::size_t i = 0; i < source.pixels.size(); ++i) {
        // The i / 251 term matters for wide pictures. i * 7 alone repeats after 256 bytes, which
        // would make the rows of a 256-byte pitch identical and hide a wrong row order. With it,
        // byte 0 is 0 and byte 256 is 1.
        source.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    if (palette) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            source.palette.push_back(i | (255 - i) << 8 | ((i * 5) & 255) << 16);
        }
    }
    source.record = bitmaptype{
        width, height, bpp, pitch, source.pixels.data(), palette ? source.palette.data() : nullptr};
    // Returning by value keeps the vectors' buffers in place, as they are moved at most, so the
    // record's pointers stay good.
    return source;
}

class BmpWrite : public BmpFiles {};

TEST_F(BmpWrite, PutsEveryHeaderFieldWhereTheLoaderReadsIt) {
    Source source = make_source(6, 3, 8, true); // pitch 8: two fill bytes a row
    std::vector<std::uint8_t> bytes;
    std::string reason;
    ASSERT_TRUE(bmp_encode(source.record, bytes, reason)) << reason;
    // 1078 is 54 header bytes plus 256 entries of 4 bytes.
    ASSERT_EQ(bytes.size(), 1078u + 3u * 8u);
    // The bytes 0x42, 0x4D, the letters BM, read low byte first.
    EXPECT_EQ(le16(bytes, 0), 0x4D42u);
    EXPECT_EQ(le32(bytes, 2), bytes.size());
    EXPECT_EQ(le32(bytes, 10), 1078u);
    EXPECT_EQ(le32(bytes, 14), 40u);
    EXPECT_EQ(le32(bytes, 18), 6u);
    EXPECT_EQ(le32(bytes, 22), 3u);
    EXPECT_EQ(le16(bytes, 26), 1u);
    EXPECT_EQ(le16(bytes, 28), 8u);
    EXPECT_EQ(le32(bytes, 30), 0u);
    // The size of the rows with their fill bytes, 3 * 8, not the 18 visible pixels.
    EXPECT_EQ(le32(bytes, 34), 24u);
    EXPECT_EQ(le32(bytes, 38), 2835u);
    EXPECT_EQ(le32(bytes, 42), 2835u);
    EXPECT_EQ(le32(bytes, 46), 0u); // 256 entries for 8 bits
    // Entry 10 (red 10, green 245, blue 50) as blue, green, red, 0.
    EXPECT_EQ(bytes[54 + 40], 50);
    EXPECT_EQ(bytes[54 + 41], 245);
    EXPECT_EQ(bytes[54 + 42], 10);
    EXPECT_EQ(bytes[54 + 43], 0);
    // A positive height: the bottom row (block row 2) first.
    EXPECT_EQ(std::memcmp(bytes.data() + 1078, source.pixels.data() + 16, 8), 0);
    // Block row 0 comes last in the file, two rows of 8 bytes behind the start.
    EXPECT_EQ(std::memcmp(bytes.data() + 1078 + 16, source.pixels.data(), 8), 0);
}

struct RoundTrip {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bpp;
    bool palette;
    // An 8-bit picture is written with 0, which already means 256 entries. At 24 bits 0 would mean
    // no palette, so a palette there has to be announced as 256.
    std::uint32_t clr_used; // as written
};

class BmpWriteRoundTrip : public BmpFiles, public testing::WithParamInterface<RoundTrip> {};

TEST_P(BmpWriteRoundTrip, LoadsBackAsTheRecordItWrote) {
    const RoundTrip& c = GetParam();
    Source source = make_source(c.width, c.height, c.bpp, c.palette);
    std::vector<std::uint8_t> bytes;
    std::string reason;
    ASSERT_TRUE(bmp_encode(source.record, bytes, reason)) << reason;
    EXPECT_EQ(le32(bytes, 46), c.clr_used);
    ASSERT_EQ(load_bytes(bytes, loaded), 1) << bmp_failure_text();
    EXPECT_EQ(loaded.width, c.width);
    EXPECT_EQ(loaded.height, c.height);
    EXPECT_EQ(loaded.bpp, c.bpp);
    EXPECT_EQ(loaded.pitch, source.record.pitch);
    // The picture without rows must come back with null pixels; the others must have a block.
    ASSERT_EQ(loaded.pixels != nullptr, !source.pixels.empty());
    if (!source.pixels.empty()) {
        // The fill bytes are compared too, so the writer has to copy them from the record and not
        // write zeros.
        EXPECT_EQ(std::memcmp(loaded.pixels, source.pixels.data(), source.pixels.size()), 0);
    }
    ASSERT_EQ(loaded.palette != nullptr, c.palette);
    if (c.palette) {
        EXPECT_EQ(std::memcmp(loaded.palette, source.palette.data(), 1024), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, BmpWriteRoundTrip,
                         testing::Values(RoundTrip{"Map", 256, 256, 8, true, 0},
                                         RoundTrip{"SkyTopDown", 512, -255, 8, true, 0},
                                         RoundTrip{"RowsWithFillBytes", 5, 3, 8, true, 0},
                                         RoundTrip{"NoRows", 4, 0, 8, true, 0},
                                         RoundTrip{"TrueColourWithoutPalette", 10, 2, 24, false, 0},
                                         RoundTrip{"TrueColourWithPalette", 3, -2, 24, true, 256},
                                         RoundTrip{"ThirtyTwoBits", 2, 2, 32, false, 0}),
                         [](const testing::TestParamInfo<RoundTrip>& c) {
                             // The name becomes part of the test's name, where googletest accepts
                             // letters, digits and underscores but no spaces.
                             return std::string(c.param.name);
                         });

struct Refusal {
    const char* name;
    bitmaptype record;
    // A fragment of the expected reason. It shows that the record was refused for the intended
    // fault and not for another one.
    const char* words;
};

// Far smaller than the 65536 * 32768 bytes that the TwoGigabytes record claims, so that refusal
// has to come before any row is read.
std::uint8_t some_pixels[64];
std::uint32_t some_palette[256];

class BmpWriteRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(BmpWriteRefuses, WhatTheLoaderWouldNotReadBack) {
    // Starts with contents so that the check for empty proves a refusal clears the output.
    std::vector<std::uint8_t> bytes{1, 2, 3};
    std::string reason;
    EXPECT_FALSE(bmp_encode(GetParam().record, bytes, reason));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(reason.find(GetParam().words), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Records, BmpWriteRefuses,
    testing::Values(
        Refusal{"FourBits", {8, 2, 4, 4, some_pixels, some_palette}, "fewer than 8 bits"},
        Refusal{"ZeroWidth", {0, 2, 8, 0, some_pixels, some_palette}, "width of 0 or less"},
        Refusal{"NegativeWidth", {-4, 2, 8, 4, some_pixels, some_palette}, "width of 0 or less"},
        Refusal{"PitchNotOfTheWidth", {5, 2, 8, 5, some_pixels, some_palette}, "row length"},
        Refusal{"NoPixels", {4, 2, 8, 4, nullptr, some_palette}, "no pixels"},
        Refusal{"EightBitsWithoutPalette", {4, 2, 8, 4, some_pixels, nullptr}, "no palette"},
        Refusal{"TwoGigabytes", {65536, 32768, 8, 65536, some_pixels, some_palette}, "2 GiB"}),
    [](const testing::TestParamInfo<Refusal>& c) { return std::string(c.param.name); });

TEST_F(BmpWrite, WritesTheFileAndSaysWhyWhenItCannot) {
    Source source = make_source(4, 2, 8, true);
    std::string reason;
    const std::string path = dir.file("written.bmp");
    ASSERT_TRUE(bmp_write(path.c_str(), source.record, reason)) << reason;
    ASSERT_EQ(bmp_load(path.c_str(), loaded), 1);
    EXPECT_EQ(std::memcmp(loaded.pixels, source.pixels.data(), 8), 0);
    // The directory was never made and the writer does not create it, so opening fails and the
    // system's own error text must reach the reason.
    const std::string nowhere = dir.file("missing/written.bmp");
    EXPECT_FALSE(bmp_write(nowhere.c_str(), source.record, reason));
    EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
}

TEST(BmpView, IsATopDownBlockWrittenBottomUp) {
    std::uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint32_t palette[256] = {};
    // The height is positive, so the encoder treats memory row 0 as the top and writes it last: 5
    // to 8 come before 1 to 4.
    const bitmaptype view = bmp_view_8bit(4, 2, pixels, palette);
    EXPECT_EQ(view.width, 4);
    EXPECT_EQ(view.height, 2);
    EXPECT_EQ(view.bpp, 8);
    EXPECT_EQ(view.pitch, 4);
    std::vector<std::uint8_t> bytes;
    std::string reason;
    ASSERT_TRUE(bmp_encode(view, bytes, reason)) << reason;
    const std::uint8_t stored[8] = {5, 6, 7, 8, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(bytes.data() + 1078, stored, 8), 0);
}

} // namespace
