// Reading a picture file of either kind (picture.cpp; PNGs through png.h,
// BMPs through bmp.h).
#pragma once

#include "import/source.h"

#include <string>

// Reads a PNG (through libpng: grey, grey + alpha, palette, RGB, RGBA, 1 to
// 16 bits) or a BMP (through bmp_load, whatever its header size; 8-bit
// palette, 16-bit 5-5-5, 24- and 32-bit). False with the reason in a few
// words ("not a PNG or BMP", "truncated", "too small: 8 x 8, needs at least
// 16 x 16", ...), the file name not included.
bool read_picture(const std::string& path, SourcePicture& picture, std::string& reason);
