// The detail renderer is castray generalised: not smooth at 320 x 240 its
// pixels reduced to RGB565 are ZeichneVoxel's, over the bundled flight
// (every frame drawn over the one before, so pixels that no frame writes
// are compared too) and over a table of extreme cameras on rough terrain.
// Smooth, a larger frame shrunk to 320 x 240 stays close to the exact one;
// and a frame drawn in bands is the frame drawn whole.
#include "demosys/demosys.h"
#include "tests/support/scene_writer.h"
#include "tests/voxel/rough_terrain.h"
#include "voxel/detail.h"
#include "voxel/voxel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr float cell = 65536.0f;

using roughterrain::Camera;
using roughterrain::next_random;
using roughterrain::place;

// An RGB565 pixel widened so that detail_rgb565 gives it back.
std::uint32_t widened(std::uint16_t pixel) {
    return (pixel & 0xF800u) << 8 | (pixel & 0x07E0u) << 5 | (pixel & 0x001Fu) << 3;
}

// Counts the pixels where the reduced detail frame and the exact frame differ,
// reporting the first few.
int differing_pixels(const std::vector<std::uint32_t>& detail, const std::uint16_t* exact) {
    int differing = 0;
    for (int i = 0; i < width * height; ++i) {
        if (detail_rgb565(detail[i]) != exact[i]) {
            if (differing < 5) {
                ADD_FAILURE() << "pixel " << i % width << "," << i / width << " is "
                              << detail_rgb565(detail[i]) << ", the exact frame's " << exact[i];
            }
            ++differing;
        }
    }
    return differing;
}

// Rough terrain built in code, as the column tests use: hills of every
// height with flat stretches, random colours and sky.
class DetailCameras : public ::testing::Test {
  protected:
    void SetUp() override {
        makesintab();
        std::uint32_t state = 4711;
        roughterrain::rough_hills(state, heights.data(), colours.data());
        for (std::uint8_t& value : sky) {
            value = static_cast<std::uint8_t>(next_random(state) >> 24);
        }
        for (int v = 0; v < 256; ++v) {
            palette[v] = next_random(state) & 0xFFFFFFu;
            sky_palette[v] = next_random(state) & 0xFFFFFFu;
        }
        colormapbmp = bitmaptype{256, 256, 8, 256, colours.data(), palette};
        heightmapbmp = bitmaptype{256, 256, 8, 256, heights.data(), nullptr};
        skymapbmp = bitmaptype{512, 256, 8, 512, sky.data(), sky_palette};
        colormap8 = colours.data();
        heightmap = heights.data();
        makefogtable();
        detail_tables_build();
        // The exact frame reads the sky's palette as RGB565.
        for (int v = 0; v < 256; ++v) {
            const std::uint32_t c = sky_palette[v];
            sky_palette16[v] = static_cast<std::uint16_t>(ColorCode(
                static_cast<std::int32_t>(c & 0xFFu), static_cast<std::int32_t>((c >> 8) & 0xFFu),
                static_cast<std::int32_t>((c >> 16) & 0xFFu)));
        }
        ASSERT_TRUE(detail_view_set(*view, width, height, false));
    }

    void TearDown() override { roughterrain::forget_terrain(); }

    void expect_exact(const Camera& camera) {
        place(camera);
        // Both buffers hold the same previous picture, which undrawn pixels keep.
        std::vector<std::uint16_t> exact(width * height);
        std::vector<std::uint32_t> detail(width * height);
        for (std::size_t i = 0; i < exact.size(); ++i) {
            exact[i] = static_cast<std::uint16_t>(i * 7919u);
            detail[i] = widened(exact[i]);
        }
        screen = exact.data();
        skymapbmp.palette = sky_palette16;
        ZeichneVoxel(0.0f);
        skymapbmp.palette = sky_palette;
        const std::vector<std::uint32_t> before = detail;
        // Marched in lanes (where the build has them) and one column at a time.
        for (const bool lanes : {true, false}) {
            SCOPED_TRACE(lanes ? "lanes" : "one column at a time");
            detail = before;
            detail_lanes = lanes;
            detail_draw_frame(*view, detail.data(), *scratch);
            EXPECT_EQ(differing_pixels(detail, exact.data()), 0);
        }
        detail_lanes = lanes_built;
    }

    const bool lanes_built = detail_lanes;

    std::array<std::uint8_t, 65536> heights{};
    std::array<std::uint8_t, 65536> colours{};
    std::array<std::uint8_t, 512 * 256> sky{};
    std::uint32_t palette[256] = {};
    std::uint32_t sky_palette[256] = {};
    std::uint16_t sky_palette16[256] = {};
    std::unique_ptr<DetailView> view = std::make_unique<DetailView>();
    std::unique_ptr<DetailScratch> scratch = std::make_unique<DetailScratch>();
};

class DetailExtremeCameras : public DetailCameras, public ::testing::WithParamInterface<Camera> {};

TEST_P(DetailExtremeCameras, NotSmoothAt320x240IsTheExactFrame) {
    scenetest::init_graphics_once();
    expect_exact(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DetailExtremeCameras,
    ::testing::Values(
        Camera{128 * cell, 128 * cell, 180 * cell, 1024.0f, 80.0f}, // the starting values
        Camera{3 * cell, 250 * cell, 120 * cell, 3000.0f, 140.0f},  // among the hills
        Camera{10 * cell, 10 * cell, 20 * cell, 2047.0f, 60.0f},    // below the terrain
        Camera{50 * cell, 60 * cell, 0.0f, 700.0f, 80.0f},          // altitude 0
        Camera{50 * cell, 60 * cell, 2147483520.0f, 700.0f, 80.0f}, // the highest altitude
        Camera{50 * cell, 60 * cell, 3e9f, 700.0f, 80.0f},          // saturated altitude
        Camera{50 * cell, 60 * cell, -3e9f, 700.0f, 80.0f},
        Camera{70 * cell, 20 * cell, 200 * cell, 4095.0f, 80.0f}, // headings at the wrap
        Camera{70 * cell, 20 * cell, 200 * cell, 4096.0f, 80.0f},
        Camera{70 * cell, 20 * cell, 200 * cell, -1.0f, 80.0f},
        Camera{70 * cell, 20 * cell, 200 * cell, 1e9f, 80.0f},
        Camera{77 * cell, 5 * cell, 500 * cell, 512.0f, 239.0f}, // horizon at the bottom row
        Camera{77 * cell, 5 * cell, 500 * cell, 512.0f, 280.0f},
        Camera{90 * cell, 33 * cell, 400 * cell, 4000.0f, -100.0f}, // horizons far off screen
        Camera{90 * cell, 33 * cell, 600 * cell, 100.0f, -5000.0f},
        Camera{12 * cell, 99 * cell, -512 * cell, 1500.0f, 5000.0f},
        Camera{12 * cell, 99 * cell, 150 * cell, 1500.0f, 1e6f},
        Camera{12 * cell, 99 * cell, 150 * cell, 1500.0f, -3e9f},
        Camera{0.0f, 0.0f, 150 * cell, 300.0f, 80.0f}, // the map's edges and beyond
        Camera{255.999f * cell, 255.999f * cell, 150 * cell, 2300.0f, 80.0f},
        Camera{256 * cell, -1.0f, 150 * cell, 3500.0f, 80.0f},
        Camera{-3e9f, 3e9f, 3e9f, -3e9f, -3e9f}, // everything saturated
        Camera{3e9f, -3e9f, -3e9f, 3e9f, 3e9f}, Camera{1e9f, 1e9f, -2e9f, 123.0f, 2e9f}));

// Cameras spread over positions, altitudes, headings and horizons.
TEST_F(DetailCameras, SpreadOfCamerasGivesTheExactFrames) {
    scenetest::init_graphics_once();
    std::uint32_t state = 77;
    auto uniform = [&](float low, float high) {
        return low + (high - low) * static_cast<float>(next_random(state) >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 40; ++i) {
        const Camera camera{uniform(-300 * cell, 300 * cell), uniform(-300 * cell, 300 * cell),
                            uniform(-100 * cell, 800 * cell), uniform(-8192.0f, 8192.0f),
                            uniform(-400.0f, 400.0f)};
        SCOPED_TRACE(i);
        expect_exact(camera);
    }
}

// Bands at uneven places draw the frame drawn whole, smooth and not, at
// sizes whose width is no multiple of the group.
TEST_F(DetailCameras, BandsDrawTheWholeFrame) {
    place(Camera{40.5f * cell, 200.25f * cell, 300 * cell, 333.0f, 96.0f});
    Lenkung(0);
    const int sizes[][2] = {{320, 240}, {643, 481}, {1001, 333}};
    for (const auto& size : sizes) {
        for (const bool smooth : {false, true}) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " smooth " << smooth);
            ASSERT_TRUE(detail_view_set(*view, size[0], size[1], smooth));
            const auto pixels = static_cast<std::size_t>(size[0] * size[1]);
            std::vector<std::uint32_t> whole(pixels, 0x123456u);
            std::vector<std::uint32_t> banded(pixels, 0x123456u);
            std::vector<std::uint32_t> one_by_one(pixels, 0x123456u);
            detail_draw_frame(*view, whole.data(), *scratch);
            const int cuts[] = {0, 16, 32, 96, 112, 304, size[0]};
            for (int i = 0; i + 1 < 7; ++i) {
                detail_draw_columns(*view, banded.data(), cuts[i], cuts[i + 1], *scratch);
            }
            EXPECT_TRUE(whole == banded);
            detail_lanes = false;
            detail_draw_frame(*view, one_by_one.data(), *scratch);
            detail_lanes = lanes_built;
            EXPECT_TRUE(whole == one_by_one) << "the lanes and the one-column march differ";
        }
    }
}

TEST(DetailSizes, FromSmallestToLargest) {
    struct Case {
        int w, h;
        bool valid;
    };
    const Case cases[] = {{320, 240, true},    {3840, 2160, true}, {1920, 1080, true},
                          {319, 240, false},   {320, 239, false},  {3841, 2160, false},
                          {3840, 2161, false}, {0, 0, false},      {-320, 240, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(detail_size_valid(c.w, c.h), c.valid) << c.w << "x" << c.h;
    }
}

// The bundled scene, loaded as the demo loads it.
class DetailFlight : public ::testing::Test {
  protected:
    void SetUp() override {
        scenetest::init_graphics_once();
        scenetest::WorkingDirectory in(KORVENT_DEFAULT_SCENE);
        SceneError error;
        ASSERT_EQ(scene_load("keys2.txt", error), 1) << error.text;
    }
    void TearDown() override { scene_unload(); }

    std::unique_ptr<DetailView> view = std::make_unique<DetailView>();
    std::unique_ptr<DetailScratch> scratch = std::make_unique<DetailScratch>();
};

TEST_F(DetailFlight, NotSmoothAt320x240DrawsTheExactFlight) {
    ASSERT_TRUE(detail_view_set(*view, width, height, false));
    std::vector<std::uint32_t> detail(width * height, 0u); // as screen, cleared when taken
    const float last = static_cast<float>(spline->keys[spline->numkeys - 1].time);
    constexpr int frames = 900;
    int failing = 0;
    for (int i = 0; i <= frames && failing < 3; ++i) {
        // Some times between milliseconds, and a few beyond the last key.
        const float t = last * 1.02f * static_cast<float>(i) / frames + (i % 3) * 0.25f;
        ZeichneVoxel(t);
        detail_draw_frame(*view, detail.data(), *scratch);
        if (differing_pixels(detail, screen) != 0) {
            ADD_FAILURE() << "at " << t << " ms";
            ++failing;
        }
    }
}

// Smooth, over the flight, at a size whose width is no multiple of the
// lanes: the columns marched in lanes are the ones marched one at a time.
TEST_F(DetailFlight, LanesDrawWhatOneColumnAtATimeDraws) {
    ASSERT_TRUE(detail_view_set(*view, 1001, 563, true));
    const bool lanes_built = detail_lanes;
    std::vector<std::uint32_t> lanes(1001 * 563, 0u);
    std::vector<std::uint32_t> one_by_one(1001 * 563, 0u);
    const float last = static_cast<float>(spline->keys[spline->numkeys - 1].time);
    int failing = 0;
    for (int i = 0; i <= 60 && failing < 3; ++i) {
        const std::int32_t t = static_cast<std::int32_t>(last) * i / 60;
        Lenkung(t);
        detail_lanes = lanes_built;
        detail_draw_frame(*view, lanes.data(), *scratch);
        detail_lanes = false;
        detail_draw_frame(*view, one_by_one.data(), *scratch);
        if (lanes != one_by_one) {
            ADD_FAILURE() << "at " << t << " ms";
            ++failing;
        }
    }
    detail_lanes = lanes_built;
}

// A smooth frame of three times the size, each 3 x 3 block averaged, against
// the exact frame of the same moment widened to 8 bits a channel: the mean
// difference per channel stays small (measured: see the message).
TEST_F(DetailFlight, SmoothShrunkTo320x240StaysCloseToTheExactFrame) {
    constexpr int scale = 3;
    ASSERT_TRUE(detail_view_set(*view, width * scale, height * scale, true));
    std::vector<std::uint32_t> detail(width * scale * height * scale, 0u);
    const float last = static_cast<float>(spline->keys[spline->numkeys - 1].time);
    double total = 0.0;
    double worst = 0.0;
    constexpr int frames = 16;
    for (int i = 0; i < frames; ++i) {
        ZeichneVoxel(last * static_cast<float>(i) / (frames - 1));
        detail_draw_frame(*view, detail.data(), *scratch);
        double sum = 0.0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t e = widened(screen[y * width + x]);
                for (int shift = 0; shift <= 16; shift += 8) {
                    int block = 0;
                    for (int dy = 0; dy < scale; ++dy) {
                        for (int dx = 0; dx < scale; ++dx) {
                            block += static_cast<int>(
                                (detail[(y * scale + dy) * width * scale + x * scale + dx] >>
                                 shift) &
                                0xFFu);
                        }
                    }
                    const double mean = static_cast<double>(block) / (scale * scale);
                    sum += std::abs(mean - static_cast<double>((e >> shift) & 0xFFu));
                }
            }
        }
        const double frame_mean = sum / (width * height * 3);
        total += frame_mean;
        worst = frame_mean > worst ? frame_mean : worst;
    }
    const double mean = total / frames;
    EXPECT_LT(mean, 12.0) << "worst frame " << worst;
    EXPECT_LT(worst, 20.0);
    std::printf("smooth 960x720 shrunk to 320x240: mean difference %.2f of 255 per channel, "
                "worst frame %.2f\n",
                mean, worst);
}

} // namespace
