/*
 * Builds an 8-bit palette BMP in memory by appending headers, palette and pixels in file order to
 * one byte vector.
 */
#include "tools/gen/scene.h"

static void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFFu));
}

// Low half first, so the bytes are little-endian on any host: 1078 (0x436) becomes 36 04 00 00.
static void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

std::vector<std::uint8_t> encode_bmp8(int width, int rows, const std::uint8_t* pixels,
                                      const Rgb palette[256]) {
    // 14 + 40 + 1024 = 1078 bytes, which is also the offset of the first pixel.
    const std::uint32_t header_bytes = 14 + 40 + 256 * 4;
    const std::uint32_t image_bytes =
        static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(rows);
    std::vector<std::uint8_t> out;
    out.reserve(header_bytes + image_bytes);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    put32(out, header_bytes + image_bytes);
    put16(out, 0);
    put16(out, 0);
    put32(out, header_bytes);
    // BITMAPINFOHEADER: bottom-up, one plane, 8 bits, uncompressed, a full
    // 256-entry palette (biClrUsed 0 means 256 for 8 bits).
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(rows));
    put16(out, 1);
    put16(out, 8);
    put32(out, 0);
    put32(out, image_bytes);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // Each entry is stored blue first and padded to four bytes with a zero.
    for (int i = 0; i < 256; ++i) {
        out.push_back(palette[i].b);
        out.push_back(palette[i].g);
        out.push_back(palette[i].r);
        out.push_back(0);
    }
    // The positive height in the header means bottom-up, so the last row goes first. Rows get no
    // padding, so width must be a multiple of 4, BMP's row alignment.
    for (int row = rows - 1; row >= 0; --row) {
        const std::uint8_t* line =
            pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        out.insert(out.end(), line, line + width);
    }
    return out;
}
