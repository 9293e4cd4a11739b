// The map's edges. The renderer repeats the map every 256 cells, so its last
// column meets its first and its bottom row its top: where a picture was not
// made to repeat, that meeting is a cliff or a colour break. blend_seam
// mends it; seam_step measures it so that the command can warn.
#include "import/edges.h"

#include "gen/detmath.h"
#include "gen/scene.h"

#include <algorithm>
#include <cmath>

static double& at(Plane& plane, int x, int y) {
    return plane.values[static_cast<std::size_t>(y) * plane.width + x];
}

// Pairs each pixel within `band` of the seam with its mirror image across
// it (distance d from the seam on one side, d on the other) and moves both
// toward their mean: fully at the seam, not at all at the band's inner edge.
void blend_seam(Plane& plane, Seam seam, int band) {
    const int length = seam == Seam::left_right ? plane.width : plane.height;
    const int along = seam == Seam::left_right ? plane.height : plane.width;
    band = std::min(band, length / 2);
    for (int d = 0; d < band; ++d) {
        // Half and half next to the seam, easing out smoothly.
        const double t = (d + 0.5) / band;
        const double share = 0.5 * (1.0 - smoothstep(0.0, 1.0, t));
        for (int i = 0; i < along; ++i) {
            double& first = seam == Seam::left_right ? at(plane, d, i) : at(plane, i, d);
            double& last = seam == Seam::left_right ? at(plane, length - 1 - d, i)
                                                    : at(plane, i, length - 1 - d);
            const double a = first;
            const double b = last;
            first = a + share * (b - a);
            last = b + share * (a - b);
        }
    }
}

static int map_at(const std::vector<std::uint8_t>& map, int x, int y) {
    return map[static_cast<std::size_t>(map_index(x, y))];
}

SeamStep seam_step(const std::vector<std::uint8_t>& map, Seam seam) {
    double across = 0.0;
    double inside = 0.0;
    for (int i = 0; i < map_side; ++i) {
        for (int j = 0; j + 1 < map_side; ++j) {
            inside += seam == Seam::left_right
                          ? std::abs(map_at(map, j + 1, i) - map_at(map, j, i))
                          : std::abs(map_at(map, i, j + 1) - map_at(map, i, j));
        }
        const int last = map_side - 1;
        across += seam == Seam::left_right ? std::abs(map_at(map, 0, i) - map_at(map, last, i))
                                           : std::abs(map_at(map, i, 0) - map_at(map, i, last));
    }
    return {across / map_side, inside / (map_side * (map_side - 1.0))};
}

// A step across the seam of more than a few times the usual step, and more
// than a couple of levels, is a visible line in the landscape.
bool seam_shows(const SeamStep& step) {
    return step.across > 4.0 * step.inside + 2.0;
}
