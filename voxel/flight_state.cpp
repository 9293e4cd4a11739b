// The ground under a flight, looked up as the renderer steps its centre ray.
#include "voxel/flight_state.h"

#include "voxel/voxel.h"

#include <algorithm>

std::int32_t flight_ground_floor(std::int32_t x, std::int32_t y, std::int32_t heading) {
    const auto angle = static_cast<std::uint32_t>(heading);
    const auto cosine = static_cast<std::uint32_t>(sintab[(angle + 1024u) & 4095u]);
    const auto sine = static_cast<std::uint32_t>(sintab[angle & 4095u]);
    auto px = static_cast<std::uint32_t>(x);
    auto py = static_cast<std::uint32_t>(y);
    std::int32_t highest = 0;
    for (std::int32_t k = 0; k <= flight_lookahead; ++k) {
        // Bits 16 to 23 of a position pick the cell and the mask wraps it round the map: px
        // 0x00FF8000 is column 255, and one cell further, 0x01008000, is column 0.
        const std::uint32_t cell = ((py >> 16) & 255u) * 256u + ((px >> 16) & 255u);
        highest = std::max(highest, static_cast<std::int32_t>(heightmap[cell]));
        px += cosine;
        py += sine;
    }
    // One height step is 131072 altitude units, so a highest cell of 100 gives 13107200 before the
    // margin.
    return (highest << 17) + flight_ground_margin;
}
