// The BMP loader: uncompressed Windows BMP pictures of 8 or more bits per
// pixel into a bitmaptype record, and their palettes into RGB565.
#pragma once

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
std::int32_t bmp_load(const char* filename, bitmaptype& bmp);

// Gives back both blocks and zeroes the record.
void bmp_free(bitmaptype& bmp);

// Replaces the COLORREF palette that bmp_load left by RGB565 entries, through
// Rtab, Gtab and Btab (InitGraphic must have run). At most once per load; a
// record without palette is left unchanged.
void bmp_make16bitpalette(bitmaptype& bmp);

// In plain words, why the most recent bmp_load on this thread did not return
// 1; empty after a successful load. For diagnostics only (korvent-tool check).
const char* bmp_failure_text();
