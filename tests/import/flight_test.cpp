// The flight over imported landscapes, checked by flying it as the demo
// does: the project's CardinalSpline sampled at every millisecond, the
// values truncated to the camera's integers, against the ground under the
// camera and the cells just ahead of it, and the heading's change from one
// millisecond to the next.
#include "landscapes.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ImportFlight, ImportedLandscapesAreFlownClearOfTheGroundWithCalmTurns) {
    testsupport::TempDir dir;
    bool longest_flown = false;
    for (const importtest::Landscape& landscape : importtest::landscapes()) {
        SCOPED_TRACE(landscape.name);
        const std::vector<std::uint8_t> heights = importtest::imported_heights(landscape, dir.path);
        ASSERT_EQ(heights.size(), static_cast<std::size_t>(map_cell_count));
        // The shortest and the usual flight everywhere; the longest once.
        std::vector<int> durations = {30, 90};
        if (!longest_flown) {
            durations.push_back(300);
            longest_flown = true;
        }
        for (int duration : durations) {
            FlightPath path;
            FlightReport report;
            std::string reason;
            ASSERT_TRUE(plan_flight(heights, 7, duration, path, report, reason)) << reason;
            const importtest::Measured m = importtest::measure_flight(heights, path);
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
    std::vector<std::uint8_t> flat(map_cell_count, 40);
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
