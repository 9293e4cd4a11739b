// The one BMP writer: a bitmaptype record as an uncompressed Windows BMP with
// the 14-byte file header and the 40-byte info header, the very subset that
// bmp_load reads, so that bmp_load(bmp_encode(picture)) gives the picture
// back. Used by korvent-tool gen for the scene's pictures and by the tests
// for good pictures; the tests' own builder makes the broken ones.
//
// The layout written: file header, info header (biPlanes 1, BI_RGB, 2835
// pixels per metre both ways), the 256-entry palette when the record has one
// (each COLORREF entry as blue, green, red, 0; biClrUsed 0 for 8 bits, which
// means 256, else 256), then |height| rows of pitch bytes each, exactly as
// the record holds them: the bottom row first when height is positive, the
// top row first when it is negative (as the file's biHeight says).
//
// Any thread; touches nothing but its arguments.
#pragma once

#include "bmpload/bmpload.h"

#include <cstdint>
#include <string>
#include <vector>

// The whole file for a picture: bytes filled, true. False with reason (and
// bytes empty) when the record cannot be written as bmp_load reads it: fewer
// than 8 bits per pixel, a width of 0 or less, a pitch other than bmp_load's
// ((width * bpp + 31) >> 5) << 2, no pixels for the rows it has, an 8-bit
// picture without a palette, or a file of 2^31 bytes or more.
bool bmp_encode(const bitmaptype& picture, std::vector<std::uint8_t>& bytes, std::string& reason);

// A top-down 8-bit picture of width x rows palette indices (top row first,
// width bytes per row, width a multiple of 4) with a 256-entry COLORREF
// palette, as a record for bmp_encode that stores the rows bottom-up. The
// record points into pixels and palette; it owns nothing and must not be
// given to bmp_free.
bitmaptype bmp_view_8bit(std::int32_t width, std::int32_t rows, std::uint8_t* pixels,
                         std::uint32_t* palette);

// bmp_encode into a file (created or replaced). False with reason, strerror
// style, when the picture cannot be encoded or the file not written.
bool bmp_write(const char* filename, const bitmaptype& picture, std::string& reason);
