// Builds BMP files for tests from their fields, so that no binary fixture is
// ever committed. Good pictures come from the one BMP writer
// (good_picture_8bit); the layouts here make the broken ones: every header
// field is settable, including the ones a good file would never carry; the
// palette and the rows are written exactly as given, and the bytes can be cut
// short to make a file that ends early.
//
//   write_file(dir.path + "/good.bmp", good_picture_8bit(256, 256, pixel, grey_palette()));
//
//   BmpFile layout = picture_8bit(4, 3, pixel, grey_palette());
//   layout.header.biClrUsed = 16;
//   std::vector<std::uint8_t> bytes = bmp_bytes(layout);
//   write_file(dir.path + "/a.bmp", truncated(bytes, 60));
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The 14-byte file header and the 40-byte info header, field by field.
// bfSize and bfOffBits are filled in from the layout when left unset.
struct BmpHeader {
    std::uint16_t bfType = 0x4D42; // "BM"
    std::optional<std::uint32_t> bfSize;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::optional<std::uint32_t> bfOffBits;
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 8;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// One palette entry as the file stores it (RGBQUAD order).
struct PaletteEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};

// A whole file: header, palette entries written at offset 54 (as many as
// given, whatever biClrUsed says), then the rows in file order, each written
// verbatim, then any trailing bytes. truncate_to cuts the result to that many
// bytes when it is shorter.
struct BmpFile {
    BmpHeader header;
    std::vector<PaletteEntry> palette;
    std::vector<std::vector<std::uint8_t>> file_rows;
    std::vector<std::uint8_t> trailing;
    std::optional<std::size_t> truncate_to;
};

// Bytes per stored row: the bits of one row rounded up to 32-bit words.
std::size_t row_pitch(std::int32_t width, std::int32_t bits_per_pixel);

// The 54 header bytes alone, little-endian, with bfSize and bfOffBits as set
// (0 when unset).
std::vector<std::uint8_t> header_bytes(const BmpHeader& header);

// The complete file.
std::vector<std::uint8_t> bmp_bytes(const BmpFile& layout);

// The first n bytes (all of them when there are fewer).
std::vector<std::uint8_t> truncated(const std::vector<std::uint8_t>& bytes, std::size_t n);

// Sets the rows from a picture given top row first: each row padded with
// zeros to the pitch of the header's width and depth, and stored bottom row
// first when biHeight is positive, top row first when it is negative.
void set_rows_top_down(BmpFile& layout, const std::vector<std::vector<std::uint8_t>>& picture);

using Palette256 = std::array<PaletteEntry, 256>;

// Entry i is grey i (blue = green = red = i, reserved 0).
Palette256 grey_palette();

// An 8-bit width x height picture with the whole 256-entry palette
// (biClrUsed 0). pixel(x, y) gives the index at column x of row y, y counted
// from the top. top_down stores the rows top row first (negative biHeight).
BmpFile picture_8bit(std::int32_t width, std::int32_t height,
                     const std::function<std::uint8_t(std::int32_t x, std::int32_t y)>& pixel,
                     const Palette256& palette, bool top_down = false);

// The same picture as a well-formed file, written by bmp_encode (the one BMP
// writer): what a good scene holds.
std::vector<std::uint8_t>
good_picture_8bit(std::int32_t width, std::int32_t height,
                  const std::function<std::uint8_t(std::int32_t x, std::int32_t y)>& pixel,
                  const Palette256& palette, bool top_down = false);

// Writes bytes as the whole content of path; false when it cannot.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A fresh, empty directory of its own, under $TMPDIR or /tmp; removed with
// everything in it when the value goes away.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // path + "/" + name
    std::string file(const std::string& name) const;
};

} // namespace testsupport
