/*
 * Makes synthetic terrain for the import tests and measures flights over it. A landscape is a
 * picture layout with a sample function; imported_heights writes it as a PNG, reads it back,
 * scales its luminance to the map's size, blends the edges if asked and rounds to bytes.
 * measure_flight takes such a grid and a path, and has fly_every_ms call measure_moment, which
 * keeps the running extremes in a FlightMeasure handed over as the context. The moments must come
 * in time order, because a turn is measured against the heading before it.
 */
#include "landscapes.h"

#include "gen/detmath.h"
#include "gen/random.h"
#include "tests/support/png_writer.h"

#include <cmath>
#include <png.h>

namespace importtest {

// fbm over the picture with the given period in lattice cells, in [0, 1].
static double field(std::uint64_t salt, int x, int y, int width, int height, int period) {
    // Stretches the picture over 256 units whatever its size: column 150 of 300 and column 512 of
    // 1024 both give u = 128.
    const double u = x * 256.0 / width;
    const double v = y * 256.0 / height;
    return clamp01(0.5 + 0.7 * torus_fbm(salt, u, v, period, 5, 0.5));
}

std::vector<Landscape> landscapes() {
    return {
        {"ridged 16-bit mountains, 1024 x 1024", 1024, 1024, PNG_COLOR_TYPE_GRAY, 16,
         [](int x, int y, int) {
             const double f = field(41, x, y, 1024, 1024, 4);
             const double ridge = 1.0 - std::fabs(2.0 * f - 1.0);
             return static_cast<int>(65535.0 * ridge * ridge);
         },
         false},
        {"terraced RGB hills, 300 x 200", 300, 200, PNG_COLOR_TYPE_RGB, 8,
         [](int x, int y, int c) {
             const double f = field(42, x, y, 300, 200, 3);
             const int level = static_cast<int>(std::floor(f * 8.0)) * 30;
             return std::min(255, level + c * 5);
         },
         false},
        {"a ramp across the edge, tiled", 256, 256, PNG_COLOR_TYPE_GRAY, 8,
         [](int x, int, int) { return x; }, true},
        {"a plateau cut by a valley, 16-bit 512 x 512", 512, 512, PNG_COLOR_TYPE_GRAY, 16,
         [](int x, int y, int) {
             const double valley =
                 std::fabs(std::sin(det_pi * (x + 40.0 * std::sin(y / 60.0)) / 512.0));
             return static_cast<int>(65535.0 * (0.2 + 0.75 * smoothstep(0.05, 0.3, valley)));
         },
         false},
        {"rough 8-bit noise", 256, 256, PNG_COLOR_TYPE_GRAY, 8,
         [](int x, int y, int) {
             return static_cast<int>(hash_mix(43, static_cast<std::uint64_t>(x),
                                              static_cast<std::uint64_t>(y)) >>
                                     58) *
                        3 +
                    static_cast<int>(120.0 * field(44, x, y, 256, 256, 2));
         },
         false},
    };
}

std::vector<std::uint8_t> imported_heights(const Landscape& landscape, const std::string& dir) {
    PngPicture layout;
    layout.width = landscape.width;
    layout.height = landscape.height;
    layout.colour_type = landscape.colour_type;
    layout.bit_depth = landscape.bit_depth;
    layout.sample = landscape.sample;
    const std::string path = dir + "/landscape.png";
    SourcePicture picture;
    std::string reason;
    // A failed write or read gives an empty vector and drops the reason, so callers should check
    // the size before indexing.
    if (!write_bytes(path, png_bytes(layout)) || !read_picture(path, picture, reason)) {
        return {};
    }
    Plane plane = scale_channel(picture, Channel::luminance, map_side, map_side, RowEdge::wrap);
    // Blending comes after scaling, so 24 counts map cells and not source pixels, and before
    // rounding, so it works on the unrounded values.
    if (landscape.tile) {
        blend_seam(plane, Seam::left_right, 24);
        blend_seam(plane, Seam::top_bottom, 24);
    }
    std::vector<std::uint8_t> heights;
    for (double v : plane.values) {
        heights.push_back(byte_from_16(v));
    }
    return heights;
}

// Positions are 16.16, and the shifts keep the low 8 bits of the whole part, so the map repeats
// every 256 cells: x = -65536 is 0xFFFF0000, which becomes 0xFF000000 and then cell 255.
static int ground(const std::vector<std::uint8_t>& heights, std::int32_t x, std::int32_t y) {
    // The renderer's cell: the top 8 bits of the 8.24 position.
    const std::uint32_t cx = (static_cast<std::uint32_t>(x) << 8) >> 24;
    const std::uint32_t cy = (static_cast<std::uint32_t>(y) << 8) >> 24;
    return heights[cy * 256 + cx];
}

struct FlightMeasure {
    const std::vector<std::uint8_t>* heights;
    Measured measured;
    float before;
};

static void measure_moment(void* context, std::uint32_t ms, const PathCamera& moment) {
    FlightMeasure& measure = *static_cast<FlightMeasure*>(context);
    Measured& m = measure.measured;
    const double radians = moment.heading * 3.14 / 2048.0;
    int highest = ground(*measure.heights, moment.x, moment.y);
    for (int d = 1; d <= 3; ++d) {
        highest = std::max(
            highest, ground(*measure.heights,
                            moment.x + static_cast<std::int32_t>(d * 65536.0 * std::cos(radians)),
                            moment.y + static_cast<std::int32_t>(d * 65536.0 * std::sin(radians))));
    }
    m.least_margin =
        std::min(m.least_margin, std::int64_t{moment.z} - (std::int64_t{highest} << 17));
    // The first moment has no predecessor. A change of 1.5 units in one millisecond counts as 1500
    // a second.
    if (ms > 0) {
        m.fastest_turn = std::max(
            m.fastest_turn, std::fabs(double{moment.spline_heading} - measure.before) * 1000.0);
    }
    measure.before = moment.spline_heading;
}

Measured measure_flight(const std::vector<std::uint8_t>& heights, const FlightPath& path) {
    FlightMeasure measure{&heights, Measured{}, 0.0f};
    measure.measured.last_ms = fly_every_ms(path, measure_moment, &measure);
    return measure.measured;
}

} // namespace importtest
