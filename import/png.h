// PNG decoding from a file's bytes in memory (png.cpp).
#pragma once

#include "import/source.h"

#include <cstdint>
#include <string>
#include <vector>

// The PNG decoder alone, on a file's bytes.
bool decode_png(const std::vector<std::uint8_t>& bytes, SourcePicture& picture,
                std::string& reason);
