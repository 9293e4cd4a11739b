// Landscapes for the import tests, written as the PNGs terrain tools and
// paint programs write and read back through the import's own reader and
// scaler, so that the heights are what an import of them holds.
#pragma once

#include "import/import.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace importtest {

struct Landscape {
    const char* name;
    int width;
    int height;
    int colour_type; // PNG_COLOR_TYPE_*
    int bit_depth;
    // The sample at (x, y) for channel c at the bit depth.
    std::function<int(int x, int y, int c)> sample;
    bool tile; // blend the edges, as --tile does
};

// Ridged 16-bit mountains, terraced RGB hills of another size, a ramp that
// needs --tile, a plateau cut by a valley, and rough 8-bit noise.
std::vector<Landscape> landscapes();

// The 256 x 256 heights an import makes of the landscape (read from a PNG
// written into dir).
std::vector<std::uint8_t> imported_heights(const Landscape& landscape, const std::string& dir);

// The path flown as the demo flies it: CardinalSpline at every millisecond,
// values truncated to the camera's integers; the least height over the cell
// under the camera and the 3 cells straight ahead, and the fastest change of
// the heading from one millisecond to the next.
struct Measured {
    std::int64_t least_margin = INT64_MAX; // 16.16 altitude units
    double fastest_turn = 0.0;             // heading units a second
    std::uint32_t last_ms = 0;
};

Measured measure_flight(const std::vector<std::uint8_t>& heights, const FlightPath& path);

} // namespace importtest
