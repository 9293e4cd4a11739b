// Writes PNG files for the import tests with libpng, from a function of the
// pixel, and BMPs with the longer headers other tools write, so that every
// input is made afresh and no picture is committed.
#pragma once

#include "tests/support/bmp_builder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace importtest {

// One picture to write. sample(x, y, channel) gives each sample at the bit
// depth (a palette index for palette pictures); channels follow from the
// colour type (grey 1, grey + alpha 2, palette 1, RGB 3, RGBA 4).
struct PngPicture {
    int width = 256;
    int height = 256;
    int colour_type = 0; // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    bool interlaced = false;
    std::function<int(int x, int y, int channel)> sample;
    std::vector<std::array<std::uint8_t, 3>> palette; // for palette pictures
};

std::vector<std::uint8_t> png_bytes(const PngPicture& layout);

int png_channels(int colour_type);

bool write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A BMP as other tools write it: the info header `header_size` bytes long
// (zeros after the 40 bytes of fields), bfOffBits pointing behind it and the
// palette, where the pixels are.
std::vector<std::uint8_t> bmp_with_header(testsupport::BmpFile layout, std::uint32_t header_size);

} // namespace importtest
