// Blending a map's opposite edges and measuring its seams (edges.cpp).
#pragma once

#include "import/scale.h"

#include <cstdint>
#include <vector>

enum class Seam { left_right, top_bottom };

// Blends the `band` columns (or rows) on each side of the seam with their
// mirror images across it, half and half at the seam fading to none at the
// band's inner edge, so that the picture's last and first columns (rows)
// meet smoothly when it repeats.
void blend_seam(Plane& plane, Seam seam, int band);

// How visible a seam of a 256 x 256 byte map is: the mean step between the
// two edge columns (rows) against the mean step between neighbours inside.
struct SeamStep {
    double across; // mean |last - first| along the seam
    double inside; // mean |neighbour difference| everywhere else
};
SeamStep seam_step(const std::vector<std::uint8_t>& map, Seam seam);
// A seam shows when its step stands out from the steps inside.
bool seam_shows(const SeamStep& step);
