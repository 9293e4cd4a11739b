// The clearance check must see the terrain the demo's camera would meet:
// under it, ahead of it in its view, across the map's wrap, and between keys
// where the spline swings.
#include "dive_path.h"
#include "gen/scene.h"

#include <gtest/gtest.h>

namespace {

constexpr float cell = 65536.0f;

// Low land (height 10) with a wall of height 200 across columns 100..102.
std::vector<std::uint8_t> walled_map() {
    std::vector<std::uint8_t> height(map_cell_count, 10);
    for (int y = 0; y < map_side; ++y) {
        for (int x = 100; x <= 102; ++x) {
            height[static_cast<std::size_t>(map_index(x, y))] = 200;
        }
    }
    return height;
}

FlightPath straight(float x0, float x1, float altitude, float heading) {
    FlightPath path;
    path.spacing_ms = 500;
    for (int i = 0; i <= 4; ++i) {
        float x = x0 + (x1 - x0) * static_cast<float>(i) / 4.0f;
        path.keys.push_back({x * cell, 128.0f * cell, altitude * cell, heading, 96.0f});
    }
    return path;
}

} // namespace

TEST(Clearance, SeesTheWallUnderAndAheadOfTheCamera) {
    struct Case {
        const char* name;
        FlightPath path;
        bool clear;
    };
    const Case cases[] = {
        {"low over the open land", straight(20.0f, 80.0f, 40.0f, 0.0f), true},
        {"low through the wall", straight(60.0f, 140.0f, 40.0f, 0.0f), false},
        {"high over the wall", straight(60.0f, 140.0f, 420.0f, 0.0f), true},
        // Stops 3 cells short of the wall: fine looking away, not facing it.
        {"facing the wall up close", straight(60.0f, 97.0f, 40.0f, 0.0f), false},
        {"turned away from it", straight(60.0f, 97.0f, 40.0f, 2048.0f), true},
        // Positions wrap: column -156 is column 100.
        {"through the wall across the wrap", straight(-190.0f, -120.0f, 40.0f, 0.0f), false},
    };
    const std::vector<std::uint8_t> height = walled_map();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int low_moments = 0;
        auto count = [](void* context, std::uint32_t) { ++*static_cast<int*>(context); };
        ClearanceReport report = check_clearance(height, c.path, count, &low_moments);
        EXPECT_EQ(report.least_margin >= clearance_margin, c.clear) << report.least_margin;
        EXPECT_EQ(low_moments == 0, c.clear);
    }
}

TEST(Clearance, FindsTheDipBetweenKeys) {
    // Only sampling between the keys sees the swing below them.
    std::vector<std::uint8_t> height(map_cell_count, 10);
    const FlightPath path = dive_path();
    ClearanceReport report = check_clearance(height, path, nullptr, nullptr);
    EXPECT_LT(report.least_margin, clearance_margin);
    EXPECT_GT(report.least_margin, 4 << 16);
    EXPECT_GT(report.worst_ms, 2000u);
    EXPECT_LT(report.worst_ms, 3000u);
}

TEST(Clearance, NearTerrainWrapsLikeTheRenderer) {
    std::vector<std::uint8_t> height(map_cell_count, 0);
    height[static_cast<std::size_t>(map_index(255, 255))] = 50;
    // Half a cell left of and above the map's origin: the cell under the
    // camera is (255, 255).
    EXPECT_EQ(terrain_near_camera(height, -32768, -32768, 0), 50 << 17);
    EXPECT_EQ(terrain_near_camera(height, 128 << 16, 128 << 16, 0), 0);
}
