// ZeichneVoxel draws the terrain several columns at a time; castray is the
// one-column reference. Over rough terrain and a table of cameras (ordinary
// flight, below the terrain, horizons at and beyond the screen's edges,
// values that saturate and wrap), the frame must be castray's pixel for
// pixel, pixels that no step writes included, and the ray steps counted the
// same.
#include "tests/voxel/rough_terrain.h"
#include "voxel/voxel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 240;

using roughterrain::Camera;
using roughterrain::next_random;
using roughterrain::place;

class Columns : public ::testing::Test {
  protected:
    void SetUp() override {
        makesintab();
        std::uint32_t state = 2024;
        roughterrain::rough_hills(state, heights.data(), colours.data());
        for (int i = 0; i < 512 * 256; ++i) {
            sky[i] = static_cast<std::uint8_t>(next_random(state) >> 24);
        }
        for (int v = 0; v < 256; ++v) {
            palette[v] = next_random(state) & 0xFFFFFFu;
            sky_palette[v] = static_cast<std::uint16_t>(next_random(state) >> 16);
        }
        colormapbmp = bitmaptype{256, 256, 8, 256, colours.data(), palette};
        heightmapbmp = bitmaptype{256, 256, 8, 256, heights.data(), nullptr};
        skymapbmp = bitmaptype{512, 256, 8, 512, sky.data(), sky_palette};
        colormap8 = colours.data();
        heightmap = heights.data();
        makefogtable();
    }

    void TearDown() override { roughterrain::forget_terrain(); }

    // A frame buffer holding a previous picture, which undrawn pixels keep.
    static std::vector<std::uint16_t> previous_picture() {
        std::vector<std::uint16_t> picture(width * height);
        for (std::size_t i = 0; i < picture.size(); ++i) {
            picture[i] = static_cast<std::uint16_t>(i * 7919u);
        }
        return picture;
    }

    // ZeichneVoxel's frame, and its ray steps.
    std::vector<std::uint16_t> drawn(const Camera& camera, std::uint32_t& steps) {
        place(camera);
        std::vector<std::uint16_t> picture = previous_picture();
        screen = picture.data();
        ZeichneVoxel(0.0f);
        steps = ray_steps;
        return picture;
    }

    // The same frame from the sky, the band and castray column by column.
    std::vector<std::uint16_t> reference(const Camera& camera, std::uint32_t& steps) {
        place(camera);
        std::vector<std::uint16_t> picture = previous_picture();
        screen = picture.data();
        Lenkung(0);
        ZeichneHimmel(sky_horizon_row(neigung, zpos));
        ray_steps = 0;
        for (std::int32_t i = 0; i < width; ++i) {
            const auto a = static_cast<std::uint32_t>(column_angle(i) + (drehwinkel & 4095));
            const auto cosine = static_cast<std::uint32_t>(sintab[(a + 1024u) & 4095u]);
            const auto sine = static_cast<std::uint32_t>(sintab[a & 4095u]);
            castray(i, neigung, static_cast<std::int32_t>(cosine << 8),
                    static_cast<std::int32_t>(sine << 8));
        }
        steps = ray_steps;
        return picture;
    }

    void expect_same_as_castray(const Camera& camera) {
        std::uint32_t steps = 0;
        std::uint32_t reference_steps = 0;
        const std::vector<std::uint16_t> frame = drawn(camera, steps);
        const std::vector<std::uint16_t> expected = reference(camera, reference_steps);
        int differing = 0;
        for (int i = 0; i < width * height && differing < 5; ++i) {
            if (frame[i] != expected[i]) {
                ADD_FAILURE() << "pixel " << i % width << "," << i / width << " is " << frame[i]
                              << ", castray gives " << expected[i];
                ++differing;
            }
        }
        EXPECT_EQ(steps, reference_steps);
    }

    std::array<std::uint8_t, 65536> heights{};
    std::array<std::uint8_t, 65536> colours{};
    std::array<std::uint8_t, 512 * 256> sky{};
    std::uint32_t palette[256] = {};
    std::uint16_t sky_palette[256] = {};
};

constexpr float cell = 65536.0f;

class ColumnCameras : public Columns, public ::testing::WithParamInterface<Camera> {};

TEST_P(ColumnCameras, FrameIsCastraysPixelForPixel) {
    expect_same_as_castray(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColumnCameras,
    ::testing::Values(
        Camera{128 * cell, 128 * cell, 180 * cell, 1024.0f, 80.0f}, // the starting values
        Camera{40.5f * cell, 200.25f * cell, 300 * cell, 333.0f, 96.0f},
        Camera{3 * cell, 250 * cell, 120 * cell, 3000.0f, 140.0f}, // among the hills
        Camera{10 * cell, 10 * cell, 20 * cell, 2047.0f, 60.0f},   // below the terrain
        Camera{77 * cell, 5 * cell, 500 * cell, 512.0f, 239.0f},   // horizon at the bottom row
        Camera{77 * cell, 5 * cell, 500 * cell, 512.0f, 240.0f},
        Camera{90 * cell, 33 * cell, 400 * cell, 4000.0f, -100.0f}, // horizon above the screen
        Camera{90 * cell, 33 * cell, 600 * cell, 100.0f, -5000.0f},
        Camera{12 * cell, 99 * cell, -512 * cell, 1500.0f, 5000.0f},
        Camera{-3e9f, 3e9f, 3e9f, -3e9f, -3e9f}, // saturated values
        Camera{3e9f, -3e9f, -3e9f, 3e9f, 3e9f}, Camera{1e9f, 1e9f, -2e9f, 123.0f, 2e9f},
        Camera{5.9f, -0.9f, 2e9f, -5000.0f, -2e9f}));

// Cameras spread over positions, altitudes, headings and horizons.
TEST_F(Columns, SpreadOfCamerasGivesCastraysFrames) {
    std::uint32_t state = 99;
    auto uniform = [&](float low, float high) {
        return low + (high - low) * static_cast<float>(next_random(state) >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 40; ++i) {
        const Camera camera{uniform(-300 * cell, 300 * cell), uniform(-300 * cell, 300 * cell),
                            uniform(-100 * cell, 800 * cell), uniform(-8192.0f, 8192.0f),
                            uniform(-400.0f, 400.0f)};
        SCOPED_TRACE(i);
        expect_same_as_castray(camera);
    }
}

} // namespace
