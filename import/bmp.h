// BMP decoding from a file's bytes in memory (bmp.cpp), through the
// project's own loader.
#pragma once

#include "import/source.h"

#include <cstdint>
#include <string>
#include <vector>

// The BMP decoder alone, on a file's bytes (beginning "BM"), whatever its
// header size: 8-bit palette, 16-bit 5-5-5, 24- and 32-bit, uncompressed or
// with the plain bit fields. A picture whose every pixel is grey is kept as
// one grey channel. False with the reason in a few words ("truncated (...)",
// "compressed BMP (...), not supported: ...", "too large: ...", ...).
bool decode_bmp(const std::vector<std::uint8_t>& bytes, SourcePicture& picture,
                std::string& reason);
