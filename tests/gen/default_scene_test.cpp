// The bundled default scene: it is exactly what gen writes with its default
// options, and it is a scene worth flying: the maps and the sky tile without
// seams, the camera never meets the ground, the heading never spins.
#include "scene_files.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

namespace {

const std::string bundled = KORVENT_DEFAULT_SCENE;

class DefaultScene : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string reason;
        keys_ok = load_keys(bundled + "/keys2.txt", keys, reason);
        if (keys_ok) {
            maps_ok = load_picture8(bundled + "/" + keys.height_name, height, reason) &&
                      load_picture8(bundled + "/" + keys.colour_name, colour, reason) &&
                      load_picture8(bundled + "/sky.BMP", sky, reason);
        }
        load_problem = reason;
    }
    void SetUp() override {
        ASSERT_TRUE(keys_ok) << load_problem;
        ASSERT_TRUE(maps_ok) << load_problem;
    }

    static inline KeysFile keys;
    static inline Picture8 height;
    static inline Picture8 colour;
    static inline Picture8 sky;
    static inline bool keys_ok = false;
    static inline bool maps_ok = false;
    static inline std::string load_problem;
};

// Mean and largest absolute difference between neighbouring cells across
// each pair of neighbouring rows or columns: the wrap pair (last, first)
// compared with the pairs inside the picture.
struct EdgeStats {
    double wrap_mean, wrap_max;
    double inner_mean, inner_max;
};

double luminance(const Rgb& c) {
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

EdgeStats column_pairs(const Picture8& p, int first_row, int last_row, bool use_palette) {
    auto value = [&](int x, int y) {
        std::uint8_t v = p.pixels[static_cast<std::size_t>(y * p.width + x)];
        return use_palette ? luminance(p.palette[v]) : static_cast<double>(v);
    };
    EdgeStats s{0, 0, 0, 0};
    double inner_sum = 0.0;
    for (int x = 0; x < p.width; ++x) {
        const int next = (x + 1) % p.width;
        double sum = 0.0;
        double most = 0.0;
        for (int y = first_row; y <= last_row; ++y) {
            double d = std::fabs(value(x, y) - value(next, y));
            sum += d;
            most = std::max(most, d);
        }
        double mean = sum / (last_row - first_row + 1);
        if (next == 0) {
            s.wrap_mean = mean;
            s.wrap_max = most;
        } else {
            inner_sum += mean;
            s.inner_max = std::max(s.inner_max, most);
        }
    }
    s.inner_mean = inner_sum / (p.width - 1);
    return s;
}

Picture8 transposed(const Picture8& p) {
    Picture8 t;
    t.width = p.rows;
    t.rows = p.width;
    std::copy(std::begin(p.palette), std::end(p.palette), std::begin(t.palette));
    t.pixels.resize(p.pixels.size());
    for (int y = 0; y < p.rows; ++y) {
        for (int x = 0; x < p.width; ++x) {
            t.pixels[static_cast<std::size_t>(x * t.width + y)] =
                p.pixels[static_cast<std::size_t>(y * p.width + x)];
        }
    }
    return t;
}

void expect_seamless(const EdgeStats& s) {
    // The step across the wrap is an ordinary step: no larger than the
    // largest inside, and on average like the average inside.
    EXPECT_LE(s.wrap_max, s.inner_max);
    EXPECT_LE(s.wrap_mean, 2.0 * s.inner_mean + 0.5);
}

double heading_radians(float units) {
    return static_cast<double>(units) * 3.14 / 2048.0;
}

} // namespace

TEST_F(DefaultScene, IsWhatGenWritesWithItsDefaults) {
    testsupport::TempDir dir;
    const std::string out = dir.file("scene");
    ASSERT_EQ(run_gen({"--out", out}), 0);
    for (const char* name : scene_file_names) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> made = read_bytes(out + "/" + name);
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == read_bytes(bundled + "/" + name))
            << "scenes/default is stale: regenerate it with korvent-tool gen --out scenes/default";
    }
}

TEST_F(DefaultScene, PicturesHaveTheShapesTheRendererReads) {
    EXPECT_EQ(height.width, map_side);
    EXPECT_EQ(height.rows, map_side);
    EXPECT_EQ(colour.width, map_side);
    EXPECT_EQ(colour.rows, map_side);
    EXPECT_EQ(sky.width, sky_width);
    EXPECT_GE(sky.rows, sky_min_rows);
}

TEST_F(DefaultScene, CameraKeepsClearOfTheTerrainAtEveryMillisecond) {
    ClearanceReport report = check_clearance(height.pixels, keys.path, nullptr, nullptr);
    EXPECT_GE(report.least_margin, clearance_margin) << "closest at " << report.worst_ms << " ms";
}

TEST_F(DefaultScene, FlightLastsOneToTwoMinutes) {
    const int length_ms = static_cast<int>(keys.path.keys.size() - 1) * keys.path.spacing_ms;
    EXPECT_GE(length_ms, 60000);
    EXPECT_LE(length_ms, 120000);
}

TEST_F(DefaultScene, HeadingFollowsTheTravelWithoutSpinning) {
    const std::vector<PathKey>& k = keys.path.keys;
    for (std::size_t i = 1; i + 1 < k.size(); ++i) {
        SCOPED_TRACE(i);
        // Neighbouring keys turn by well under a quarter turn: an unwrapped
        // heading, never the ~4096 jump the spline would make a spin of.
        EXPECT_LT(std::fabs(k[i].heading - k[i - 1].heading), 400.0f);
        // The camera looks where it goes (y counts rows downward, as the
        // rays step it by the sine).
        const double travel = std::atan2(static_cast<double>(k[i + 1].y - k[i - 1].y),
                                         static_cast<double>(k[i + 1].x - k[i - 1].x));
        double off = std::remainder(heading_radians(k[i].heading) - travel, 2.0 * std::numbers::pi);
        EXPECT_LT(std::fabs(off), 0.05);
    }
}

TEST_F(DefaultScene, HorizonRowStaysInAGentleRange) {
    const std::vector<PathKey>& k = keys.path.keys;
    for (std::size_t i = 0; i < k.size(); ++i) {
        EXPECT_GE(k[i].horizon, 60.0f);
        EXPECT_LE(k[i].horizon, 140.0f);
        if (i > 0) {
            EXPECT_LE(std::fabs(k[i].horizon - k[i - 1].horizon), 8.0f) << i;
        }
    }
}

TEST_F(DefaultScene, ReliefUsesMostOfTheRangeWithWater) {
    const auto [lo, hi] = std::minmax_element(height.pixels.begin(), height.pixels.end());
    EXPECT_GE(*hi - *lo, 200);
    const long sea = std::count(height.pixels.begin(), height.pixels.end(), *lo);
    EXPECT_GT(sea, map_cell_count / 20); // some water
    EXPECT_LT(sea, map_cell_count / 3);  // but mostly land
}

TEST_F(DefaultScene, MapsTileInBothDirections) {
    for (bool use_palette : {false, true}) {
        const Picture8& map = use_palette ? colour : height;
        SCOPED_TRACE(use_palette ? "colour map" : "height map");
        expect_seamless(column_pairs(map, 0, 255, use_palette));
        expect_seamless(column_pairs(transposed(map), 0, 255, use_palette));
    }
}

TEST(SeamStatistics, SeeARealSeam) {
    // A ramp across the columns that jumps back at the wrap.
    Picture8 ramp;
    ramp.width = 256;
    ramp.rows = 8;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 256; ++x) {
            ramp.pixels.push_back(static_cast<std::uint8_t>(x));
        }
    }
    EdgeStats s = column_pairs(ramp, 0, 7, false);
    EXPECT_GT(s.wrap_max, s.inner_max);
    EXPECT_GT(s.wrap_mean, 2.0 * s.inner_mean + 0.5);
}

TEST_F(DefaultScene, SkyContinuesFromColumn511ToColumn0) {
    expect_seamless(column_pairs(sky, 15, 254, true));
}

TEST_F(DefaultScene, SkyMeetsTheWhiteBandSoftly) {
    // Row 254 sits directly on the white band: it must be close to white.
    double darkest = 255.0;
    for (int x = 0; x < sky.width; ++x) {
        const Rgb& c = sky.palette[sky.pixels[static_cast<std::size_t>(254 * sky.width + x)]];
        darkest = std::min({darkest, static_cast<double>(c.r), static_cast<double>(c.g),
                            static_cast<double>(c.b)});
    }
    EXPECT_GE(darkest, 225.0);
}
