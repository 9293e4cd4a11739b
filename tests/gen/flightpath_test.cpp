// The flight planner on maps built to be awkward: whatever the ground, it
// either returns a path the demo can fly without meeting the terrain, with
// whole-number keys, a steady heading and the asked length, or refuses with
// a reason.
#include "dive_path.h"
#include "gen/random.h"
#include "gen/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

struct MapCase {
    const char* name;
    std::function<std::uint8_t(int x, int y)> height;
};

std::vector<std::uint8_t> build(const MapCase& c) {
    std::vector<std::uint8_t> height(map_cell_count);
    for (int y = 0; y < map_side; ++y) {
        for (int x = 0; x < map_side; ++x) {
            height[static_cast<std::size_t>(map_index(x, y))] = c.height(x, y);
        }
    }
    return height;
}

} // namespace

TEST(FlightPath, AwkwardGroundGivesASafePathOrARefusal) {
    const MapCase cases[] = {
        {"flat at the bottom", [](int, int) { return std::uint8_t{0}; }},
        {"flat at the top", [](int, int) { return std::uint8_t{255}; }},
        {"white noise",
         [](int x, int y) {
             return static_cast<std::uint8_t>(
                 hash_mix(9, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)) >> 56);
         }},
        {"needles on a plain",
         [](int x, int y) {
             return static_cast<std::uint8_t>((x % 23 == 0 && y % 19 == 0) ? 250 : 20);
         }},
        {"walls every 16 columns",
         [](int x, int) { return static_cast<std::uint8_t>(x % 16 < 2 ? 240 : 10); }},
        {"steep ramp across the wrap", [](int x, int) { return static_cast<std::uint8_t>(x); }},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> height = build(c);
        FlightPath path;
        std::string reason;
        if (!make_flight_path(height, 3, 20, path, reason)) {
            EXPECT_FALSE(reason.empty());
            continue;
        }
        ASSERT_EQ(path.keys.size(), 21u);
        EXPECT_EQ(static_cast<int>(path.keys.size() - 1) * path.spacing_ms, 20000);
        ClearanceReport report = check_clearance(height, path, nullptr, nullptr);
        EXPECT_GE(report.least_margin, clearance_margin) << "at " << report.worst_ms << " ms";
        for (std::size_t i = 0; i < path.keys.size(); ++i) {
            const PathKey& k = path.keys[i];
            for (float v : {k.x, k.y, k.z, k.heading, k.horizon}) {
                EXPECT_EQ(v, std::floor(v)) << "key " << i;
            }
            if (i > 0) {
                EXPECT_LT(std::fabs(k.heading - path.keys[i - 1].heading), 400.0f) << i;
            }
        }
    }
}

TEST(FlightPath, LiftingMendsADipAndGivesUpOnBuriedKeys) {
    // The spline dips below the margin between the keys after the dive:
    // lifting mends it, raising keys only.
    std::vector<std::uint8_t> flat(map_cell_count, 10);
    const FlightPath dip = dive_path();
    ASSERT_LT(check_clearance(flat, dip, nullptr, nullptr).least_margin, clearance_margin);
    FlightPath mended = dip;
    ASSERT_TRUE(lift_until_clear(flat, mended));
    EXPECT_GE(check_clearance(flat, mended, nullptr, nullptr).least_margin, clearance_margin);
    bool lifted = false;
    for (std::size_t i = 0; i < dip.keys.size(); ++i) {
        EXPECT_GE(mended.keys[i].z, dip.keys[i].z);
        EXPECT_EQ(mended.keys[i].x, dip.keys[i].x);
        EXPECT_EQ(mended.keys[i].heading, dip.keys[i].heading);
        lifted = lifted || mended.keys[i].z > dip.keys[i].z;
    }
    EXPECT_TRUE(lifted);

    // Keys buried deep under a high plateau are beyond lifting: refused.
    std::vector<std::uint8_t> plateau(map_cell_count, 255);
    FlightPath buried = dip;
    for (PathKey& key : buried.keys) {
        key.z = 0.0f;
    }
    EXPECT_FALSE(lift_until_clear(plateau, buried));
}
