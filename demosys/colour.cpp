// RGB565 colour encoding and the per-channel lookup tables.
#include "demosys/demosys.h"

std::int32_t Rtab[256];
std::int32_t Gtab[256];
std::int32_t Btab[256];

static std::int32_t clamp_intensity(std::int32_t v) {
    if (v > 255) {
        return 255;
    }
    return v < 0 ? 0 : v;
}

// Clamping before the shifts: 256 is full intensity, -1 none.
std::uint16_t ColorCode(std::int32_t r, std::int32_t g, std::int32_t b) {
    r = clamp_intensity(r);
    g = clamp_intensity(g);
    b = clamp_intensity(b);
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
