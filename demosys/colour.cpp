// RGB565 colour encoding and the per-channel lookup tables.
#include "demosys/demosys.h"

#include <algorithm>

std::int32_t Rtab[256];
std::int32_t Gtab[256];
std::int32_t Btab[256];

// Clamping before the shifts: 256 is full intensity, -1 none.
std::uint16_t ColorCode(std::int32_t r, std::int32_t g, std::int32_t b) {
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
