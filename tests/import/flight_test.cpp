// The flight over imported landscapes, checked by flying it as the demo
// does: the project's CardinalSpline sampled at every millisecond, the
// values truncated to the camera's integers, against the ground under the
// camera and the cells just ahead of it, and the heading's change from one
// millisecond to the next.
#include "landscapes.h"
#include "spline/conversions.h"
#include "spline/spline.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Measured {
    std::int64_t least_margin = INT64_MAX; // 16.16 altitude units
    double fastest_turn = 0.0;             // heading units a second
    std::uint32_t last_ms = 0;
};

int ground(const std::vector<std::uint8_t>& heights, std::int32_t x, std::int32_t y) {
    // The renderer's cell: the top 8 bits of the 8.24 position.
    const std::uint32_t cx = (static_cast<std::uint32_t>(x) << 8) >> 24;
    const std::uint32_t cy = (static_cast<std::uint32_t>(y) << 8) >> 24;
    return heights[cy * 256 + cx];
}

Measured fly(const std::vector<std::uint8_t>& heights, const FlightPath& path) {
    Measured m;
    const std::uint32_t count = static_cast<std::uint32_t>(path.keys.size());
    CardinalSpline camera(5, 0.5f, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const PathKey& k = path.keys[i];
        const float values[5] = {k.x, k.y, k.z, k.heading, k.horizon};
        camera.set(i * static_cast<std::uint32_t>(path.spacing_ms), values);
    }
    camera.prepare();
    m.last_ms = (count - 1) * static_cast<std::uint32_t>(path.spacing_ms);
    float before = 0.0f;
    for (std::uint32_t ms = 0; ms <= m.last_ms; ++ms) {
        float out[5];
        camera.get(float_from_uint32(ms), out);
        const std::int32_t x = int32_from_float(out[0]);
        const std::int32_t y = int32_from_float(out[1]);
        const std::int32_t z = int32_from_float(out[2]);
        const double radians = int32_from_float(out[3]) * 3.14 / 2048.0;
        int highest = ground(heights, x, y);
        for (int d = 1; d <= 3; ++d) {
            highest = std::max(
                highest,
                ground(heights, x + static_cast<std::int32_t>(d * 65536.0 * std::cos(radians)),
                       y + static_cast<std::int32_t>(d * 65536.0 * std::sin(radians))));
        }
        m.least_margin = std::min(m.least_margin, std::int64_t{z} - (std::int64_t{highest} << 17));
        if (ms > 0) {
            m.fastest_turn = std::max(m.fastest_turn, std::fabs(double{out[3]} - before) * 1000.0);
        }
        before = out[3];
    }
    return m;
}

} // namespace

TEST(ImportFlight, ImportedLandscapesAreFlownClearOfTheGroundWithCalmTurns) {
    testsupport::TempDir dir;
    for (const importtest::Landscape& landscape : importtest::landscapes()) {
        SCOPED_TRACE(landscape.name);
        const std::vector<std::uint8_t> heights = importtest::imported_heights(landscape, dir.path);
        ASSERT_EQ(heights.size(), static_cast<std::size_t>(map_cells));
        for (int duration : {30, 90}) {
            FlightPath path;
            FlightReport report;
            std::string reason;
            ASSERT_TRUE(plan_flight(heights, 7, duration, path, report, reason)) << reason;
            const Measured m = fly(heights, path);
            std::printf("  %s, %d s: at least %.2f height steps above the ground, turning at "
                        "most %.0f units a second\n",
                        landscape.name, duration, static_cast<double>(m.least_margin) / (2 << 16),
                        m.fastest_turn);
            EXPECT_EQ(m.last_ms, static_cast<std::uint32_t>(duration) * 1000u);
            EXPECT_GE(m.least_margin, 2 * (2 << 16));
            EXPECT_LE(m.fastest_turn, 1500.0);
            // The tool's own account agrees with this one where they overlap.
            EXPECT_LE(report.least_margin, m.least_margin);
            EXPECT_EQ(report.last_ms, m.last_ms);
            EXPECT_NEAR(report.fastest_turn, m.fastest_turn, 1e-6);
        }
    }
}

TEST(ImportFlight, APathThatTurnsTooFastOrFliesTooLowIsCaught) {
    std::vector<std::uint8_t> flat(map_cells, 40);
    FlightPath path;
    path.spacing_ms = 1000;
    // Level at 10 height steps over the ground, then a spin of 2000 units in
    // one second.
    const float z = (40 + 10) * 131072.0f;
    path.keys = {{8388608.0f, 8388608.0f, z, 0.0f, 96.0f},
                 {8454144.0f, 8388608.0f, z, 0.0f, 96.0f},
                 {8519680.0f, 8388608.0f, z, 2000.0f, 96.0f},
                 {8585216.0f, 8388608.0f, z, 2000.0f, 96.0f}};
    FlightReport report = fly_path(flat, path);
    EXPECT_GT(report.fastest_turn, 1500.0);
    EXPECT_GE(report.sharpest_ms, 1000u);
    EXPECT_LE(report.sharpest_ms, 2000u);
    // The spline's floats land within a unit or two of the keys' altitude.
    EXPECT_NEAR(static_cast<double>(report.least_margin), 10 * 131072, 2);
    path.keys[3].z = (40 + 1) * 131072.0f;
    report = fly_path(flat, path);
    EXPECT_NEAR(static_cast<double>(report.least_margin), 131072, 2);
    EXPECT_EQ(report.lowest_ms, 3000u);
}
