// Pictures the loader accepts: where the palette and the rows are taken
// from, the row length, the row order, and the two palette forms.
#include "bmp_fixture.h"

#include "demosys/demosys.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace testsupport;

namespace {

// The palette pointer is untyped. This reading as 32-bit entries holds for a loaded record only
// until bmp_make16bitpalette has run on it; after that rgb565_at is the one to use.
std::uint32_t colorref_at(const bitmaptype& bmp, std::size_t i) {
    return static_cast<const std::uint32_t*>(bmp.palette)[i];
}
// Valid only after bmp_make16bitpalette. On a freshly loaded palette, index 1 would give the upper
// half of entry 0 instead of entry 1.
std::uint16_t rgb565_at(const bitmaptype& bmp, std::size_t i) {
    return static_cast<const std::uint16_t*>(bmp.palette)[i];
}

// Entry i of a palette in which no two entries and no channel repeat a
// pattern, so an entry read from the wrong place shows.
PaletteEntry distinct_entry(std::uint32_t i) {
    // Members are in file order: blue, green, red, reserved, so entry 1 is 1, 8, 15, 255. The
    // casts wrap at 256, and because 7 and 13 are odd each colour channel still takes 256
    // different values over entries 0 to 255. The reserved 0xFF would show if it leaked into a
    // loaded entry.
    return PaletteEntry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7 + 1),
                        static_cast<std::uint8_t>(i * 13 + 2), static_cast<std::uint8_t>(0xFF)};
}

// The value a loaded entry must have: red lowest, blue in the third byte, and the reserved byte
// left out so the top byte is 0. Entry 1 (blue 1, green 8, red 15) gives 0x0001080F.
std::uint32_t colorref_of(const PaletteEntry& e) {
    return std::uint32_t{e.red} | (std::uint32_t{e.green} << 8) | (std::uint32_t{e.blue} << 16);
}

// Rows whose bytes all differ from each other and from the palette pattern,
// padding included.
std::vector<std::vector<std::uint8_t>> distinct_rows(std::size_t rows, std::size_t pitch) {
    std::vector<std::vector<std::uint8_t>> out(rows, std::vector<std::uint8_t>(pitch));
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < pitch; ++c) {
            // Neighbouring bytes step by 3 and rows by 31, so a read that is off by one byte or
            // one row does not match. Row 0 starts with 0x85 and row 1 with 0xA4.
            out[r][c] = static_cast<std::uint8_t>(0x80 ^ (r * 31 + c * 3 + 5));
        }
    }
    return out;
}

struct PaletteCase {
    const char* name;
    std::uint16_t bpp;
    std::int32_t width;
    // For 8 bits, 0 stands for 256 entries; for the other depths in the table it means there is no
    // palette.
    std::uint32_t clr_used;
    std::uint32_t entries_in_file; // RGBQUADs between the headers and the rows
    std::uint32_t entries_read;    // 0: no palette
    // Written out by hand as 54 header bytes plus 4 for each entry in the file, so 16 entries give
    // 54 + 64 = 118. It follows entries_in_file, not entries_read: 300 entries give 1254 although
    // 256 are kept.
    std::size_t rows_at;           // file offset of the first row
};

const PaletteCase palette_cases[] = {
    {"8 bits, biClrUsed 0: the whole palette", 8, 4, 0, 256, 256, 1078},
    {"8 bits, biClrUsed 16", 8, 4, 16, 16, 16, 118},
    {"8 bits, biClrUsed 1", 8, 4, 1, 1, 1, 58},
    {"8 bits, biClrUsed 256", 8, 4, 256, 256, 256, 1078},
    {"24 bits, biClrUsed 0: no palette", 24, 10, 0, 0, 0, 54},
    {"24 bits, biClrUsed 2", 24, 10, 2, 2, 2, 62},
    {"16 bits, biClrUsed 0: no palette", 16, 3, 0, 0, 0, 54},
    {"32 bits, biClrUsed 3", 32, 2, 3, 3, 3, 66},
    // Beyond 256 the rest is skipped; the rows are behind the whole palette.
    {"8 bits, biClrUsed 257", 8, 4, 257, 257, 256, 1082},
    {"8 bits, biClrUsed 300", 8, 4, 300, 300, 256, 1254},
    {"24 bits, biClrUsed 1000", 24, 1, 1000, 1000, 256, 4054},
};

TEST_F(BmpFiles, PaletteRuleAndWhereTheRowsBegin) {
    for (const PaletteCase& c : palette_cases) {
        SCOPED_TRACE(c.name);
        BmpFile layout;
        layout.header.biWidth = c.width;
        layout.header.biHeight = -3; // top-down: file rows are block rows
        layout.header.biBitCount = c.bpp;
        layout.header.biClrUsed = c.clr_used;
        for (std::uint32_t i = 0; i < c.entries_in_file; ++i) {
            layout.palette.push_back(distinct_entry(i));
        }
        // The layout must hold whole padded rows: 10 pixels of 24 bits are 30 bytes, stored as 32.
        const std::size_t pitch = row_pitch(c.width, c.bpp);
        layout.file_rows = distinct_rows(3, pitch);
        const std::vector<std::uint8_t> bytes = bmp_bytes(layout);

        // Releases the blocks of the previous case before the record is filled again. In the first
        // round the record is still zero, which bmp_free accepts; TearDown releases the last one.
        bmp_free(loaded);
        ASSERT_EQ(load_bytes(bytes, loaded), 1) << bmp_failure_text();
        EXPECT_STREQ(bmp_failure_text(), "");
        ASSERT_EQ(loaded.pitch, static_cast<std::int32_t>(pitch));
        ASSERT_NE(loaded.pixels, nullptr);
        // The expected pixels are cut from the built file at the table's offset. No trailing bytes
        // were added, so the size check below also proves that the offset agrees with the builder.
        const std::vector<std::uint8_t> expected(bytes.begin() + c.rows_at, bytes.end());
        ASSERT_EQ(expected.size(), 3 * pitch);
        EXPECT_EQ(std::memcmp(loaded.pixels, expected.data(), expected.size()), 0);

        if (c.entries_read == 0) {
            EXPECT_EQ(loaded.palette, nullptr);
            continue;
        }
        ASSERT_NE(loaded.palette, nullptr);
        // The loop runs to 256 even for a palette of one entry, because the loaded block has room
        // for 256 in each case with a palette.
        for (std::uint32_t i = 0; i < 256; ++i) {
            // Entries the file does not give are left black.
            const std::uint32_t want = i < c.entries_read ? colorref_of(distinct_entry(i)) : 0;
            ASSERT_EQ(colorref_at(loaded, i), want) << "entry " << i;
        }
    }
}

struct PitchCase {
    std::int32_t width;
    std::uint16_t bpp;
    // Bits per row rounded up to 32 and turned into bytes. For 4 pixels of 9 bits, 36 bits need
    // two words, hence 8; a single such pixel fits in one word, hence 4.
    std::int32_t pitch;
};

// Widths 255, 256 and 257 lie on both sides of a word boundary. Depths 9 and 12 show that the
// length is worked out from bits, not from whole bytes per pixel.
const PitchCase pitch_cases[] = {
    {1, 8, 4},  {255, 8, 256}, {256, 8, 256}, {257, 8, 260}, {320, 16, 640},
    {1, 16, 4}, {3, 16, 8},    {10, 24, 32},  {1, 24, 4},    {5, 24, 16},
    {1, 32, 4}, {7, 32, 28},   {3, 12, 8},    {1, 9, 4},     {4, 9, 8},
};

// Each row is taken with its end-of-row fill bytes; a wrong pitch shifts
// every following row.
TEST_F(BmpFiles, PitchRoundsRowsUpToWholeWords) {
    for (const PitchCase& c : pitch_cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.bpp << " bits");
        BmpFile layout;
        layout.header.biWidth = c.width;
        layout.header.biHeight = -2;
        layout.header.biBitCount = c.bpp;
        // With biClrUsed left unset, an 8-bit file must carry 256 entries; otherwise row bytes
        // would be taken for palette. The other depths here have none.
        if (c.bpp == 8) {
            layout.palette.assign(256, PaletteEntry{});
        }
        // The rows are built with the table's pitch rather than with row_pitch, so the loader is
        // held to a number worked out by hand.
        layout.file_rows = distinct_rows(2, static_cast<std::size_t>(c.pitch));
        bmp_free(loaded);
        ASSERT_EQ(load(layout, loaded), 1) << bmp_failure_text();
        EXPECT_EQ(loaded.pitch, c.pitch);
        EXPECT_EQ(loaded.width, c.width);
        EXPECT_EQ(loaded.bpp, c.bpp);
        const auto pitch = static_cast<std::size_t>(c.pitch);
        EXPECT_EQ(std::memcmp(loaded.pixels, layout.file_rows[0].data(), pitch), 0);
        EXPECT_EQ(std::memcmp(loaded.pixels + pitch, layout.file_rows[1].data(), pitch), 0);
    }
}

struct OrderCase {
    const char* name;
    std::int32_t height;
    // The index is the row's place in the file and the value its place in memory. For height 5,
    // file row 0 goes to block row 4. The length of the list also gives the number of rows.
    std::vector<std::size_t> block_row_of_file_row;
};

const OrderCase order_cases[] = {
    {"bottom-up, 2 rows", 2, {1, 0}},
    {"top-down, 2 rows", -2, {0, 1}},
    {"bottom-up, 1 row", 1, {0}},
    {"top-down, 1 row", -1, {0}},
    {"bottom-up, 5 rows", 5, {4, 3, 2, 1, 0}},
    {"top-down, 5 rows", -5, {0, 1, 2, 3, 4}},
};

TEST_F(BmpFiles, RowOrderFollowsTheSignOfTheHeight) {
    for (const OrderCase& c : order_cases) {
        SCOPED_TRACE(c.name);
        BmpFile layout;
        layout.header.biWidth = 3;
        layout.header.biHeight = c.height;
        layout.header.biBitCount = 24;
        const std::size_t rows = c.block_row_of_file_row.size();
        // Three pixels of 24 bits take 9 bytes, padded to 12; the same 12 is the row step in the
        // comparison below.
        layout.file_rows = distinct_rows(rows, 12);
        bmp_free(loaded);
        ASSERT_EQ(load(layout, loaded), 1) << bmp_failure_text();
        // The record keeps the sign, so code that needs a row count must take the absolute value.
        EXPECT_EQ(loaded.height, c.height);
        for (std::size_t f = 0; f < rows; ++f) {
            const std::uint8_t* block_row = loaded.pixels + 12 * c.block_row_of_file_row[f];
            EXPECT_EQ(std::memcmp(block_row, layout.file_rows[f].data(), 12), 0)
                << "file row " << f;
        }
    }
}

// The top-down picture helper and the loader agree on what "top" is.
TEST_F(BmpFiles, PicturesComeOutTopRowFirst) {
    // Each value names its position: x 3, y 2 gives 35. Since x stays below 16, no two pixels of
    // the picture share a value.
    const auto pixel = [](std::int32_t x, std::int32_t y) { return std::uint8_t(16 * y + x); };
    for (const bool top_down : {false, true}) {
        SCOPED_TRACE(top_down ? "top-down file" : "bottom-up file");
        bmp_free(loaded);
        ASSERT_EQ(load(picture_8bit(5, 4, pixel, grey_palette(), top_down), loaded), 1);
        for (std::int32_t y = 0; y < 4; ++y) {
            for (std::int32_t x = 0; x < 5; ++x) {
                // Rows are stepped by pitch, not width: 5 pixels occupy 8 bytes, and stepping by 5
                // would land in the fill bytes of the row above.
                ASSERT_EQ(loaded.pixels[y * loaded.pitch + x], pixel(x, y)) << x << ", " << y;
            }
        }
    }
}

TEST_F(BmpFiles, HeightZeroIsAnEmptyPicture) {
    BmpFile layout;
    layout.header.biWidth = 16;
    layout.header.biHeight = 0;
    layout.palette = {distinct_entry(0), distinct_entry(1)};
    layout.header.biClrUsed = 2;
    ASSERT_EQ(load(layout, loaded), 1) << bmp_failure_text();
    EXPECT_EQ(loaded.width, 16);
    EXPECT_EQ(loaded.height, 0);
    EXPECT_EQ(loaded.pitch, 16);
    // With no rows there is no pixel block, yet the load succeeds and the palette is still read.
    // Callers cannot take null pixels as a sign of failure.
    EXPECT_EQ(loaded.pixels, nullptr);
    ASSERT_NE(loaded.palette, nullptr);
    EXPECT_EQ(colorref_at(loaded, 1), colorref_of(distinct_entry(1)));
}

// Fields the loader does not look at may hold anything.
TEST_F(BmpFiles, UnusedFieldsAreIgnored) {
    BmpFile layout = picture_8bit(
        2, 2, [](std::int32_t x, std::int32_t y) { return std::uint8_t(x + 2 * y); },
        grey_palette());
    layout.header.bfSize = 1;
    layout.header.bfReserved1 = 0xFFFF;
    layout.header.bfReserved2 = 0xFFFF;
    layout.header.bfOffBits = 9999; // the rows are still read behind the palette
    layout.header.biSize = 124;     // 40 bytes are read whatever it says
    layout.header.biSizeImage = 0xFFFFFFFF;
    layout.header.biXPelsPerMeter = -1;
    layout.header.biYPelsPerMeter = -1;
    layout.header.biClrImportant = 0xFFFFFFFF;
    layout.trailing = {1, 2, 3}; // bytes after the rows are left unread
    ASSERT_EQ(load(layout, loaded), 1) << bmp_failure_text();
    EXPECT_EQ(loaded.pixels[0], 0);
    EXPECT_EQ(loaded.pixels[1], 1);
    // The first pixel of the second row, 0 + 2 * 1 = 2. It is right only if the rows were found
    // behind the palette and not at the offset the header claims.
    EXPECT_EQ(loaded.pixels[loaded.pitch], 2);
}

TEST_F(BmpFiles, PaletteEntriesBecomeColorref) {
    Palette256 palette{};
    palette[0] = PaletteEntry{0x30, 0x20, 0x10, 0xFF}; // blue, green, red, reserved
    palette[1] = PaletteEntry{0xFF, 0x00, 0x00, 0x00};
    palette[2] = PaletteEntry{0x00, 0x00, 0xFF, 0x80};
    palette[255] = PaletteEntry{0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(load(picture_8bit(
                       1, 1, [](std::int32_t, std::int32_t) { return std::uint8_t(0); }, palette),
                   loaded),
              1);
    // The reserved 0xFF of entry 0 must not reach bits 24 to 31.
    EXPECT_EQ(colorref_at(loaded, 0), 0x00302010u);
    EXPECT_EQ(colorref_at(loaded, 1), 0x00FF0000u); // blue lands in bits 16 to 23
    EXPECT_EQ(colorref_at(loaded, 2), 0x000000FFu); // red in bits 0 to 7
    EXPECT_EQ(colorref_at(loaded, 255), 0x00FFFFFFu);
}

struct Rgb565Case {
    PaletteEntry entry;
    // Red and blue keep their top 5 bits, green its top 6. In the last case, red 0x10 gives 2 <<
    // 11, green 0x20 gives 8 << 5 and blue 0x30 gives 6, together 0x1106.
    std::uint16_t pixel;
};

const Rgb565Case rgb565_cases[] = {
    {{255, 255, 255, 0}, 0xFFFF}, // white
    {{8, 4, 8, 0}, 0x0821},       // blue 8, green 4, red 8
    {{7, 3, 7, 0}, 0x0000},       // the low bits are dropped
    {{0, 0, 0, 0xFF}, 0x0000},    // the reserved byte plays no part
    {{0, 0, 255, 0}, 0xF800},     // red
    {{0, 255, 0, 0}, 0x07E0},     // green
    {{255, 0, 0, 0}, 0x001F},     // blue
    {{0x30, 0x20, 0x10, 0x99}, 0x1106},
};

TEST_F(BmpFiles, Make16BitPaletteGivesRgb565) {
    ASSERT_EQ(InitGraphic(), 1);
    Palette256 palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = distinct_entry(static_cast<std::uint32_t>(i));
    }
    // The hand-worked cases replace the first entries; the rest keep the pattern, so the
    // conversion is also tried on ordinary mixed colours.
    for (std::size_t i = 0; i < std::size(rgb565_cases); ++i) {
        palette[i] = rgb565_cases[i].entry;
    }
    ASSERT_EQ(load(picture_8bit(
                       1, 1, [](std::int32_t, std::int32_t) { return std::uint8_t(0); }, palette),
                   loaded),
              1);
    // From here on the palette holds 16-bit entries and must no longer be read through
    // colorref_at.
    bmp_make16bitpalette(loaded);
    ASSERT_NE(loaded.palette, nullptr);
    for (std::size_t i = 0; i < std::size(rgb565_cases); ++i) {
        EXPECT_EQ(rgb565_at(loaded, i), rgb565_cases[i].pixel) << "entry " << i;
    }
    // The second pass covers the whole palette and ties the conversion to ColorCode, which takes
    // red first although the entry stores blue first.
    for (std::size_t i = 0; i < 256; ++i) {
        const PaletteEntry& e = palette[i];
        ASSERT_EQ(rgb565_at(loaded, i), ColorCode(e.red, e.green, e.blue)) << "entry " << i;
    }
    CloseGraphic();
}

TEST_F(BmpFiles, Make16BitPaletteWithoutPaletteChangesNothing) {
    BmpFile layout;
    layout.header.biWidth = 1;
    layout.header.biHeight = 1;
    layout.header.biBitCount = 24;
    layout.file_rows = {{1, 2, 3, 0}};
    ASSERT_EQ(load(layout, loaded), 1);
    // This copies the pointers, not the blocks behind them, so only loaded may be freed. The
    // comparison below shows that no field and no pointer changed; it does not look at the pixels.
    const bitmaptype before = loaded;
    bmp_make16bitpalette(loaded);
    EXPECT_EQ(std::memcmp(&before, &loaded, sizeof loaded), 0);
}

// Works on a local record without the fixture, so the bmp_free calls written here are the only
// ones made on it.
TEST(BmpFree, ZeroesTheRecordAndIsSafeOnAZeroRecord) {
    bitmaptype bmp{};
    bmp_free(bmp);
    EXPECT_TRUE(is_zero(bmp));

    TempDir dir;
    ASSERT_TRUE(write_file(
        dir.file("p.bmp"),
        good_picture_8bit(
            3, 3, [](std::int32_t, std::int32_t) { return std::uint8_t(1); }, grey_palette())));
    ASSERT_EQ(bmp_load(dir.file("p.bmp").c_str(), bmp), 1);
    bmp_free(bmp); // LeakSanitizer reports a block it misses
    EXPECT_TRUE(is_zero(bmp));
    // The first call has reset the pointers to null, so a repeated call has nothing left to
    // release a second time.
    bmp_free(bmp);
    EXPECT_TRUE(is_zero(bmp));
}

} // namespace
