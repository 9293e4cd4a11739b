// PNG decoding from a file's bytes in memory (png.cpp).
#pragma once

#include "import/source.h"

#include <cstdint>
#include <string>
#include <vector>

// Whether the bytes are meant as a PNG: its signature whole, or a damaged
// one (the 0x89 first, or "PNG" after it), so that a damaged signature is
// told as one and not as some other kind of file.
bool looks_like_png(const std::vector<std::uint8_t>& bytes);

// The PNG decoder alone, on a file's bytes. The reasons, one wording per
// fault: "truncated (...)", "damaged PNG signature (...)", "damaged PNG:
// WHAT (libpng: its words)", "too large: ..."/"too small: ...".
bool decode_png(const std::vector<std::uint8_t>& bytes, SourcePicture& picture,
                std::string& reason);

// What a PNG holds that the import does not use, found from its chunks
// (either decoder): the alpha channel of its colour type, a transparent
// colour (tRNS) and a gamma other than the usual 1/2.2 (gAMA).
std::vector<std::string> png_unused(const std::vector<std::uint8_t>& bytes);
