// The map's edges: blending makes opposite edges meet; the seam measure
// tells a cliff at the edge from the ordinary steps of the land.
#include "import/import.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Values go in row by row, so cell (x, y) is at y * 256 + x.
Plane plane_of(const std::function<double(int, int)>& f) {
    Plane p{256, 256, {}};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            p.values.push_back(f(x, y));
        }
    }
    return p;
}

std::vector<std::uint8_t> bytes_of(const Plane& p) {
    std::vector<std::uint8_t> out;
    for (double v : p.values) {
        // Rounds to the nearest whole number and clamps before the cast, since casting a double
        // outside the byte's range is undefined: 255.7 gives 256, then 255.
        out.push_back(static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)));
    }
    return out;
}

} // namespace

// The ramp runs from 0 to 255 along each row, so before blending the left-right seam is a cliff of
// 255.
TEST(ImportEdges, BlendingMakesTheEdgesMeetAndLeavesTheMiddle) {
    const Plane ramp = plane_of([](int x, int y) { return x + 0.0 * y; });
    Plane blended = ramp;
    blend_seam(blended, Seam::left_right, 24);
    // Steps of 17 end exactly on row 255, so both edge rows are checked.
    for (int y = 0; y < 256; y += 17) {
        const double first = blended.values[static_cast<std::size_t>(y) * 256];
        const double last = blended.values[static_cast<std::size_t>(y) * 256 + 255];
        // Across the seam no bigger a step than inside the band.
        EXPECT_LT(std::fabs(first - last), 12.0) << "row " << y;
        // The band is 24 columns at each edge, so columns 24 to 231 must keep their exact values.
        for (int x = 24; x < 232; ++x) {
            EXPECT_EQ(blended.values[static_cast<std::size_t>(y) * 256 + x], x);
        }
        for (int x = 0; x < 256; ++x) {
            const double v = blended.values[static_cast<std::size_t>(y) * 256 + x];
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 255.0);
        }
    }
    // The other seam had nothing to mend.
    Plane rows = ramp;
    // All rows of the ramp are alike, so top and bottom already meet and blending must change
    // nothing.
    blend_seam(rows, Seam::top_bottom, 24);
    EXPECT_EQ(rows.values, ramp.values);
}

TEST(ImportEdges, ASeamShowsWhereTheEdgesDoNotMeet) {
    const struct {
        const char* name;
        Plane plane;
        bool left_right;
        bool top_bottom;
    } cases[] = {
        {"ramp across the columns", plane_of([](int x, int) { return x; }), true, false},
        {"ramp down the rows", plane_of([](int, int y) { return y; }), false, true},
        {"waves that repeat", plane_of([](int x, int y) {
             // One full wave across 256 columns and two down 256 rows, so the pattern carries on
             // over both edges.
             return 128 + 100 * std::sin(2 * 3.141592653589793 * (x + 2 * y) / 256.0);
         }),
         false, false},
        {"rough noise that repeats",
         plane_of([](int x, int y) { return static_cast<double>((x * 97 + y * 61) * 13 % 251); }),
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> map = bytes_of(c.plane);
        EXPECT_EQ(seam_shows(seam_step(map, Seam::left_right)), c.left_right);
        EXPECT_EQ(seam_shows(seam_step(map, Seam::top_bottom)), c.top_bottom);
        // Both seams are blended in one plane: the second pass must not reopen the first, and maps
        // without a seam must not gain one.
        Plane mended = c.plane;
        blend_seam(mended, Seam::left_right, 24);
        blend_seam(mended, Seam::top_bottom, 24);
        EXPECT_FALSE(seam_shows(seam_step(bytes_of(mended), Seam::left_right)));
        EXPECT_FALSE(seam_shows(seam_step(bytes_of(mended), Seam::top_bottom)));
    }
}
