// One channel of a picture scaled to a map's or the sky's size (scale.cpp).
#pragma once

#include "import/source.h"

#include <cstdint>
#include <vector>

// One channel of a picture as doubles, top row first, index y * width + x.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<double> values;
};

enum class Channel { luminance, red, green, blue };
enum class RowEdge { wrap, clamp }; // how rows beyond the top and bottom are read

// The channel at width x height (16-bit scale). Each axis on its own: a
// larger picture by area averaging (each output cell the mean of the source
// area it covers, partial pixels by their share), a smaller one by linear
// interpolation between pixel centres, columns wrapping around (maps tile,
// the sky turns), rows wrapping or clamped; an axis of the same size is
// copied.
Plane scale_channel(const SourcePicture& picture, Channel channel, int width, int height,
                    RowEdge rows);

// A 16-bit-scale value to a byte, nearest (v / 257 rounded), within 0..255.
std::uint8_t byte_from_16(double value);
