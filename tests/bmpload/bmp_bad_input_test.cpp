// Files the loader must refuse: each gets its result with a zero record,
// nothing leaked (LeakSanitizer) and no file left open.
#include "bmp_fixture.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Feeds the bitmap loader files it must turn down and checks the result code, the zeroed record,
// the failure text and the number of open descriptors. Small builders start from a sound picture
// or a bare header and spoil one or more aspects of it, and a table pairs each spoiled layout with
// a fragment of the expected reason. One test walks that table; the others cover a directory,
// names that cannot be opened, and a good load straight after a refused one. Each test takes its
// descriptor count before its first load, since later counts are compared with it.
std::size_t open_descriptors() {
    std::size_t count = 0;
    // The iterator holds the directory open while it counts, so its own descriptor is included.
    // That adds the same one to each call and cancels out when two counts are compared.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// 8 bits, 4 x 3, the whole palette: 54 + 1024 + 3 x 4 = 1090 bytes.
BmpFile eight_bit() {
    // Four pixels of one byte already fill a multiple of four, so these rows have no padding. The
    // largest pixel value is 3 * 2 = 6.
    return picture_8bit(
        4, 3, [](std::int32_t x, std::int32_t y) { return std::uint8_t(x * y); }, grey_palette());
}

// 24 bits, 3 x 2, no palette: 54 + 2 x 12 = 78 bytes.
BmpFile twenty_four_bit() {
    BmpFile layout;
    layout.header.biWidth = 3;
    layout.header.biHeight = 2;
    layout.header.biBitCount = 24;
    // Three pixels take 9 bytes, and rows are padded to a multiple of four, hence 12 bytes each.
    layout.file_rows = {std::vector<std::uint8_t>(12, 1), std::vector<std::uint8_t>(12, 2)};
    return layout;
}

// Keeps the first n bytes of the file. The header still describes the whole picture, so the loader
// finds out only when the data runs out.
BmpFile cut(BmpFile layout, std::size_t n) {
    layout.truncate_to = n;
    return layout;
}

// Changes the header after the palette and rows are built, so these stay as they were for the
// sound picture.
BmpFile with(BmpFile layout, const std::function<void(BmpHeader&)>& change) {
    change(layout.header);
    return layout;
}

// A header that claims a big picture, with no rows behind it.
BmpFile claims(std::int32_t width, std::int32_t height, std::uint16_t bpp) {
    BmpFile layout;
    layout.header.biWidth = width;
    layout.header.biHeight = height;
    layout.header.biBitCount = bpp;
    // One declared entry and one present make the palette complete, so an 8-bit claim fails on its
    // size or its rows and not on the palette.
    layout.header.biClrUsed = 1;
    layout.palette = {PaletteEntry{}};
    return layout;
}

// The declared and the present entry counts are separate so that they can disagree. With 300
// declared and 256 present, 44 entries or 176 bytes are missing; the 12 row bytes that follow are
// too few to pass for them.
BmpFile palette_of(std::uint32_t clr_used, std::size_t entries, bool rows) {
    BmpFile layout = eight_bit();
    layout.header.biClrUsed = clr_used;
    layout.palette.assign(entries, PaletteEntry{1, 2, 3, 4});
    if (!rows) {
        layout.file_rows.clear();
    }
    return layout;
}

struct BadCase {
    const char* name;
    BmpFile layout;
    const char* reason; // part of bmp_failure_text()
};

// The cut lengths follow from the layout: headers end at 54, the full palette at 54 + 1024 = 1078,
// the first row at 1082. A cut at 1085 therefore leaves three of the second row's four bytes.
std::vector<BadCase> bad_cases() {
    // The size cases sit on the edges of the arithmetic. 16384 x 16384 is exactly 2^28 bytes, or
    // 256 MiB, and one more row exceeds it. 65536 x 65536 is 2^32, which would wrap to 0 in 32
    // bits. A row of INT_MAX bytes pads up to exactly 2^31, and is refused even with height 0.
    return {
        // Ending early, at every part of the file.
        {"empty file", cut(eight_bit(), 0), "ends inside the file header"},
        {"one byte", cut(eight_bit(), 1), "ends inside the file header"},
        {"13 of the 14 file header bytes", cut(eight_bit(), 13), "ends inside the file header"},
        {"file header only", cut(eight_bit(), 14), "ends inside the info header"},
        {"inside the width", cut(eight_bit(), 20), "ends inside the info header"},
        {"53 header bytes", cut(eight_bit(), 53), "ends inside the info header"},
        {"8 bits, headers only", cut(eight_bit(), 54), "ends inside the palette"},
        {"8 bits, one palette byte", cut(eight_bit(), 55), "ends inside the palette"},
        {"8 bits, palette one byte short", cut(eight_bit(), 1077), "ends inside the palette"},
        {"8 bits, no rows", cut(eight_bit(), 1078), "ends inside the pixel rows"},
        {"8 bits, inside the first row", cut(eight_bit(), 1079), "ends inside the pixel rows"},
        {"8 bits, inside the second row", cut(eight_bit(), 1085), "ends inside the pixel rows"},
        {"8 bits, last byte missing", cut(eight_bit(), 1089), "ends inside the pixel rows"},
        {"24 bits, headers only", cut(twenty_four_bit(), 54), "ends inside the pixel rows"},
        {"24 bits, last byte missing", cut(twenty_four_bit(), 77), "ends inside the pixel rows"},
        {"biClrUsed 16, inside the palette", cut(palette_of(16, 16, true), 100),
         "ends inside the palette"},
        {"biClrUsed 16, no rows", cut(palette_of(16, 16, true), 118), "ends inside the pixel rows"},
        // More than 256 entries: the skipped part must be there too.
        {"biClrUsed 300, only 256 entries present", palette_of(300, 256, true),
         "ends inside the palette entries beyond 256"},
        {"biClrUsed 300, all entries but no rows", palette_of(300, 300, false),
         "ends inside the pixel rows"},
        {"biClrUsed 2^32 - 1", palette_of(0xFFFFFFFF, 300, true),
         "ends inside the palette entries beyond 256"},
        // Widths that make no picture.
        {"width 0", with(eight_bit(), [](BmpHeader& h) { h.biWidth = 0; }), "width 0"},
        {"width -1", with(eight_bit(), [](BmpHeader& h) { h.biWidth = -1; }), "width -1"},
        {"width INT_MIN", with(eight_bit(), [](BmpHeader& h) { h.biWidth = INT_MIN; }),
         "needs 1 or more"},
        // Sizes beyond what can be addressed or is sane to take.
        {"row longer than 2^31 bytes", claims(INT_MAX, 1, 32), "rows too long"},
        {"row of exactly 2^31 bytes", claims(INT_MAX, 0, 8), "rows too long"},
        {"64 Ki x 64 Ki pixels", claims(65536, 65536, 8), "limit is 256 MiB"},
        {"one row above 256 MiB", claims(16384, 16385, 8), "limit is 256 MiB"},
        {"height INT_MIN", claims(1, INT_MIN, 8), "limit is 256 MiB"},
        {"height INT_MAX", claims(1, INT_MAX, 8), "limit is 256 MiB"},
        {"65535 bits per pixel", claims(65535, 1, 65535), "limit is 256 MiB"},
        // At the limit the block is taken, and the missing rows refuse it.
        {"exactly 256 MiB, no rows", claims(16384, 16384, 8), "ends inside the pixel rows"},
        // The four format tests.
        {"biPlanes 0", with(eight_bit(), [](BmpHeader& h) { h.biPlanes = 0; }), "0 planes"},
        {"biPlanes 2", with(eight_bit(), [](BmpHeader& h) { h.biPlanes = 2; }), "2 planes"},
        {"RLE8", with(eight_bit(), [](BmpHeader& h) { h.biCompression = 1; }), "compressed"},
        {"RLE4", with(eight_bit(), [](BmpHeader& h) { h.biCompression = 2; }), "compressed"},
        {"bit fields", with(eight_bit(), [](BmpHeader& h) { h.biCompression = 3; }), "compressed"},
        {"4 bits", with(eight_bit(), [](BmpHeader& h) { h.biBitCount = 4; }),
         "4 bits per pixel; needs 8 or more"},
        {"1 bit", with(eight_bit(), [](BmpHeader& h) { h.biBitCount = 1; }), "1 bits per pixel"},
        {"0 bits", with(eight_bit(), [](BmpHeader& h) { h.biBitCount = 0; }), "0 bits per pixel"},
        {"signature BA", with(eight_bit(), [](BmpHeader& h) { h.bfType = 0x4142; }),
         "\"BM\" signature"},
        {"signature MB", with(eight_bit(), [](BmpHeader& h) { h.bfType = 0x424D; }),
         "\"BM\" signature"},
        // The first failing test in order planes, compression, depth, signature.
        {"planes before the rest",
         with(eight_bit(),
              [](BmpHeader& h) {
                  // All four fields are wrong at once, so the reason given shows which test comes
                  // first. The next two cases drop the leading fault one at a time.
                  h.biPlanes = 2;
                  h.biCompression = 1;
                  h.biBitCount = 4;
                  h.bfType = 0;
              }),
         "2 planes"},
        {"compression before depth and signature",
         with(eight_bit(),
              [](BmpHeader& h) {
                  h.biCompression = 1;
                  h.biBitCount = 4;
                  h.bfType = 0;
              }),
         "compressed"},
        {"depth before signature",
         with(eight_bit(),
              [](BmpHeader& h) {
                  // The signature stands first in the file but is tested last, so the depth is the
                  // reason expected here.
                  h.biBitCount = 4;
                  h.bfType = 0;
              }),
         "bits per pixel"},
    };
}

TEST_F(BmpFiles, MalformedFilesAreRefusedCleanly) {
    const std::size_t descriptors = open_descriptors();
    // The table lives until the loop ends, so c stays valid throughout.
    for (const BadCase& c : bad_cases()) {
        SCOPED_TRACE(c.name);
        bitmaptype bmp;
        // Filled beforehand, so that the zero check below shows the loader cleared the record.
        scribble(bmp);
        EXPECT_EQ(load(c.layout, bmp), -2);
        EXPECT_TRUE(is_zero(bmp));
        EXPECT_NE(std::string(bmp_failure_text()).find(c.reason), std::string::npos)
            << "reason given: " << bmp_failure_text();
        // Checked inside the loop, so a descriptor left open is reported under the case that
        // caused it.
        EXPECT_EQ(open_descriptors(), descriptors);
    }
}

// Something that opens but cannot be read is refused, not loaded.
TEST_F(BmpFiles, UnreadableFileIsRefused) {
    const std::size_t descriptors = open_descriptors();
    bitmaptype bmp;
    scribble(bmp);
    // On Linux a directory opens for reading and only the read fails, so the result is -2 and not
    // the -1 of a failed open.
    EXPECT_EQ(bmp_load(dir.path.c_str(), bmp), -2); // a directory
    EXPECT_TRUE(is_zero(bmp));
    EXPECT_NE(std::string(bmp_failure_text()).find("read error"), std::string::npos)
        << bmp_failure_text();
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(BmpFiles, FilesThatCannotBeOpened) {
    // These strings must outlive the loop, because names holds pointers into them.
    const std::string missing = dir.file("missing.bmp");
    const std::string in_missing_dir = dir.file("no/such/dir.bmp");
    const char* const names[] = {missing.c_str(), in_missing_dir.c_str(), "", nullptr};
    const std::size_t descriptors = open_descriptors();
    for (const char* name : names) {
        SCOPED_TRACE(name == nullptr ? "(null)" : name);
        bitmaptype bmp;
        scribble(bmp);
        EXPECT_EQ(bmp_load(name, bmp), -1);
        EXPECT_TRUE(is_zero(bmp));
        // The wording is left open here; only an empty reason fails.
        EXPECT_STRNE(bmp_failure_text(), "");
        EXPECT_EQ(open_descriptors(), descriptors);
    }
}

// A success after a failure leaves no stale reason, and closes its file too.
TEST_F(BmpFiles, SuccessClearsTheReasonAndClosesTheFile) {
    const std::size_t descriptors = open_descriptors();
    bitmaptype bmp{};
    // 60 bytes end six bytes into the palette. The assertions stop the test if no reason was set,
    // as there would then be nothing to clear.
    ASSERT_EQ(load(cut(eight_bit(), 60), bmp), -2);
    ASSERT_STRNE(bmp_failure_text(), "");
    ASSERT_EQ(load(eight_bit(), loaded), 1);
    EXPECT_STREQ(bmp_failure_text(), "");
    // One comparison covers both loads, the refused and the successful.
    EXPECT_EQ(open_descriptors(), descriptors);
}

} // namespace
