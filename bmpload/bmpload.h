// The BMP loader: uncompressed Windows BMP pictures of 8 or more bits per
// pixel into a bitmaptype record, and their palettes into RGB565.
#pragma once

#include <cstddef>
#include <cstdint>

// One loaded picture. All fields zero (both pointers null): owns nothing,
// the state before loading, after a failed load and after bmp_free.
struct bitmaptype {
    std::int32_t width;   // pixels per row, the file's biWidth
    std::int32_t height;  // the file's biHeight with its sign; rows = |height|
    std::int32_t bpp;     // bits per pixel, 8 or more
    std::int32_t pitch;   // bytes per stored row, rounded up to 32-bit words
    std::uint8_t* pixels; // |height| rows of pitch bytes, top row first
    void* palette;        // null, or 256 entries: COLORREF (uint32_t) after
                          // bmp_load, RGB565 (uint16_t) after
                          // bmp_make16bitpalette
};

// Loads a picture through _lopen/_lread/_lclose, reading strictly in
// sequence. 1: loaded. -1: the file cannot be opened. -2: not a BMP this
// loader accepts or not completely readable. Only 1 leaves a filled record;
// otherwise the record is zero, nothing leaked and the file closed.
//
// Refused (-2): biPlanes other than 1, compression, fewer than 8 bits per
// pixel, no "BM" signature (tested in that order); a file that ends early
// anywhere or cannot be read; a width of 0 or less; rows longer than 2^31
// bytes or a pixel block above 256 MiB; no memory for a block.
// A palette of more than 256 entries: the first 256 are kept and the rest is
// read and dropped, so the rows still begin behind the whole palette.
// Palette entries the file does not give are 0 (black). A height of 0 is an
// empty picture: loaded, with no pixel block (pixels null).
std::int32_t bmp_load(const char* filename, bitmaptype& bmp);

// A file's first bytes: the 14-byte file header and a 40-byte info header.
inline constexpr std::size_t bmp_headers_bytes = 54;

// The header fields that say how a file is laid out. The loader reads a
// 40-byte info header whatever header_size says, then palette_entries
// entries of palette, then the pixels.
struct BmpLayout {
    std::uint32_t pixel_offset;    // bfOffBits: where the file says its pixels begin
    std::uint32_t header_size;     // biSize
    std::uint16_t bits;            // biBitCount
    std::uint32_t compression;     // biCompression
    std::uint32_t colours_used;    // biClrUsed
    std::uint32_t palette_entries; // as the loader counts them: biClrUsed, 256 when
                                   // an 8-bit file says 0
};

// The layout of the bmp_headers_bytes bytes at headers (any thread).
BmpLayout bmp_layout(const unsigned char* headers);

// Gives back both blocks and zeroes the record.
void bmp_free(bitmaptype& bmp);

// Replaces the COLORREF palette that bmp_load left by RGB565 entries, through
// Rtab, Gtab and Btab (InitGraphic must have run). At most once per load; a
// record without palette is left unchanged. The entries are written into the
// palette's own block, so this takes no memory and cannot fail.
void bmp_make16bitpalette(bitmaptype& bmp);

// In plain words, why the most recent bmp_load on this thread did not return
// 1; empty after a successful load. For diagnostics only (korvent-tool check).
const char* bmp_failure_text();
