// The two tables every frame reads, built once at start-up: the sine table
// stands in for trigonometry per column, the fog table for the fog blend.
#include "voxel/voxel.h"

#include "demosys/demosys.h"
#include "spline/conversions.h"

#include <cmath>

std::int32_t sintab[4096];
std::int32_t fogtable[256][32];

void makesintab() {
    // Double precision throughout: in single precision several products lie
    // so close to whole numbers that some entries would change.
    for (std::int32_t i = 0; i < 4096; ++i) {
        double x = static_cast<double>(i) * 3.14;
        x = x * 0.00048828125; // 1 / 2048, exact
        double y = std::sin(x);
        y = y * 65536.0;
        sintab[i] = int32_from_double(y);
    }
}

// Moves one 8-bit channel toward 256 by f / 32.
static std::int32_t fogged_channel(std::int32_t channel, std::int32_t f) {
    return (channel * (32 - f) + 256 * f) / 32;
}

void makefogtable() {
    const auto* palette = static_cast<const std::uint32_t*>(colormapbmp.palette);
    for (std::int32_t j = 0; j < 32; ++j) {
        const std::int32_t f = (j * j) / 32;
        for (std::int32_t k = 0; k < 256; ++k) {
            const std::uint32_t entry = palette[k];
            const auto red = static_cast<std::int32_t>(entry & 0xFFu);
            const auto green = static_cast<std::int32_t>((entry >> 8) & 0xFFu);
            const auto blue = static_cast<std::int32_t>((entry >> 16) & 0xFFu);
            fogtable[k][j] = ColorCode(fogged_channel(red, f), fogged_channel(green, f),
                                       fogged_channel(blue, f));
        }
    }
}
