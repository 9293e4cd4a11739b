// Frames drawn from scenes built in memory: the sky and the band, flat
// terrain with its exact first covered rows, the camera below the terrain,
// a horizon at or below the bottom row, a horizon above the screen, and
// headings and positions that wrap.
#include "voxel/voxel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 240;
// Never a sky value (those are below 256 here), white, or a terrain colour
// (red channel at least 8 in every palette below): marks pixels not drawn.
constexpr std::uint16_t untouched = 0x0421;

struct Camera {
    float x, y, z, heading, horizon;
};

class Frame : public ::testing::Test {
  protected:
    void SetUp() override {
        makesintab();
        frame.fill(untouched);
        // Sky byte = its row; the sky palette maps each byte to itself, so a
        // sky pixel tells which sky row it shows.
        for (int r = 0; r < 256; ++r) {
            for (int c = 0; c < 512; ++c) {
                sky[r * 512 + c] = static_cast<std::uint8_t>(r);
            }
        }
        for (int v = 0; v < 256; ++v) {
            sky_palette[v] = static_cast<std::uint16_t>(v);
            // Red at least 8 keeps terrain colours apart from the marks.
            palette[v] = 0x80u | (static_cast<std::uint32_t>(v) << 8) |
                         (static_cast<std::uint32_t>(255 - v) << 16);
        }
        colours.fill(1);
        heights.fill(0);
        colormapbmp = bitmaptype{256, 256, 8, 256, colours.data(), palette};
        heightmapbmp = bitmaptype{256, 256, 8, 256, heights.data(), nullptr};
        skymapbmp = bitmaptype{512, 256, 8, 512, sky.data(), sky_palette};
        colormap8 = colours.data();
        heightmap = heights.data();
        buffer.before.fill(guard);
        buffer.after.fill(guard);
        screen = frame.data();
    }

    void TearDown() override {
        // A ray writes only its own column between rows 239 and 0.
        for (const auto& guards : {buffer.before, buffer.after}) {
            for (std::uint16_t g : guards) {
                ASSERT_EQ(g, guard) << "the frame was written outside the buffer";
            }
        }
        delete spline;
        spline = nullptr;
        colormapbmp = heightmapbmp = skymapbmp = bitmaptype{};
        colormap8 = heightmap = nullptr;
        screen = nullptr;
    }

    // A path of one key: the camera stays there at every time.
    void place(const Camera& camera) {
        delete spline;
        spline = new CardinalSpline(5, 0.5f, 1);
        const float values[5] = {camera.x, camera.y, camera.z, camera.heading, camera.horizon};
        spline->set(0, values);
        spline->prepare();
    }

    const std::array<std::uint16_t, width * height>& draw(const Camera& camera) {
        makefogtable();
        place(camera);
        frame.fill(untouched);
        ZeichneVoxel(0.0f);
        return frame;
    }

    std::uint16_t at(int x, int y) const { return frame[y * width + x]; }

    bool is_terrain(std::uint16_t pixel) const {
        return pixel != untouched && pixel != 0xFFFF && pixel >= 256;
    }

    // Whether every pixel of rows first..last passes the test; names the first that fails.
    template <typename Test> bool rows_all(int first, int last, Test test) const {
        for (int y = first; y <= last; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!test(at(x, y))) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << at(x, y);
                    return false;
                }
            }
        }
        return true;
    }

    // Guards on both sides of the frame (no padding between arrays of one type).
    static constexpr std::uint16_t guard = 0x5A5A;
    struct {
        std::array<std::uint16_t, 2 * width> before;
        std::array<std::uint16_t, width * height> frame;
        std::array<std::uint16_t, 2 * width> after;
    } buffer{};
    std::array<std::uint16_t, width* height>& frame = buffer.frame;
    std::array<std::uint8_t, 512 * 256> sky{};
    std::array<std::uint8_t, 65536> colours{};
    std::array<std::uint8_t, 65536> heights{};
    std::uint16_t sky_palette[256] = {};
    std::uint32_t palette[256] = {};
};

// ---- ZeichneHimmel --------------------------------------------------------------

struct SkyCase {
    std::int32_t horizon;
    int sky_rows;  // screen rows 0 .. sky_rows - 1 show the sky
    int band_last; // last band row, or -1 for none
};

class SkyBands : public Frame, public ::testing::WithParamInterface<SkyCase> {};

TEST_P(SkyBands, SkyThenWhiteBandThenUntouched) {
    const SkyCase& c = GetParam();
    drehwinkel = 0;
    ZeichneHimmel(c.horizon);
    for (int y = 0; y < c.sky_rows; ++y) {
        // Sky row 254 lands on the row directly above the band.
        const auto shown = static_cast<std::uint16_t>(255 - c.sky_rows + y);
        EXPECT_TRUE(rows_all(y, y, [&](std::uint16_t p) { return p == shown; })) << "row " << y;
    }
    if (c.band_last >= 0) {
        EXPECT_TRUE(rows_all(c.sky_rows, c.band_last, [](std::uint16_t p) { return p == 0xFFFF; }));
    }
    const int rest = c.band_last >= 0 ? c.band_last + 1 : c.sky_rows;
    EXPECT_TRUE(rows_all(rest, height - 1, [](std::uint16_t p) { return p == untouched; }));
}

INSTANTIATE_TEST_SUITE_P(Horizons, SkyBands,
                         ::testing::Values(SkyCase{123, 83, 122}, SkyCase{40, 0, 39},
                                           SkyCase{-57, 0, 39},
                                           // horizon - 40 wraps to a large row: all sky.
                                           SkyCase{INT32_MIN, 240, -1}, SkyCase{250, 210, 239},
                                           SkyCase{280, 240, -1}, SkyCase{INT32_MAX, 240, -1}));

TEST_F(Frame, SkyRowShowsTopRowFifteenWhenFull) {
    drehwinkel = 0;
    ZeichneHimmel(280);
    EXPECT_EQ(at(0, 0), 15);
    EXPECT_EQ(at(319, 239), 254);
}

struct OffsetCase {
    std::int32_t heading;
    std::int32_t column0; // sky column at screen column 0
};

class SkyScroll : public Frame, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(SkyScroll, ScreenColumnShowsOffsetSkyColumnWrapping) {
    // Sky byte = its column's low 8 bits, column 256 and up marked by row 254
    // holding column / 2 instead.
    for (int c = 0; c < 512; ++c) {
        sky[254 * 512 + c] = static_cast<std::uint8_t>(c >> 1);
    }
    drehwinkel = GetParam().heading;
    ZeichneHimmel(41); // one sky row: sky row 254 on screen row 0
    for (int x = 0; x < width; ++x) {
        const int column = (GetParam().column0 + x) & 511;
        EXPECT_EQ(at(x, 0), column >> 1) << "screen column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Headings, SkyScroll,
                         ::testing::Values(OffsetCase{0, 0}, OffsetCase{1, 511}, OffsetCase{3, 510},
                                           OffsetCase{512, 256}, OffsetCase{-1, 0},
                                           OffsetCase{700, 162}));

// ---- Flat terrain ------------------------------------------------------------------

constexpr float cell128 = 8388608.0f;

TEST_F(Frame, FlatTerrainAtAltitudeSix) {
    draw({cell128, cell128, 393216.0f, 1024.0f, 80.0f});
    EXPECT_TRUE(rows_all(0, 39, [](std::uint16_t p) { return p < 256; }));
    EXPECT_TRUE(rows_all(40, 79, [](std::uint16_t p) { return p == 0xFFFF; }));
    EXPECT_TRUE(rows_all(80, 81, [](std::uint16_t p) { return p == untouched; }));
    EXPECT_TRUE(rows_all(82, 239, [&](std::uint16_t p) { return is_terrain(p); }));
}

TEST_F(Frame, FlatTerrainAtStartingAltitude) {
    draw({cell128, cell128, 11796480.0f, 1024.0f, 80.0f});
    EXPECT_TRUE(rows_all(0, 82, [](std::uint16_t p) { return p < 256; }));
    EXPECT_TRUE(rows_all(83, 110, [](std::uint16_t p) { return p == 0xFFFF; }));
    // Row 110's line of sight meets the ground level exactly at the last step.
    EXPECT_TRUE(rows_all(111, 239, [&](std::uint16_t p) { return is_terrain(p); }));
}

TEST_F(Frame, CameraBelowTerrainFillsEveryColumnFromTheFirstCell) {
    heights.fill(100); // altitude 13107200, above the camera
    // Column 160 looks along +x from the middle of cell 128: one cell per step.
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            colours[y * 256 + x] = static_cast<std::uint8_t>(x);
        }
    }
    draw({cell128 + 32768.0f, cell128 + 32768.0f, 11796480.0f, 0.0f, 80.0f});
    EXPECT_TRUE(rows_all(0, 239, [&](std::uint16_t p) { return is_terrain(p); }));
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(at(160, y), fogtable[129][0]) << "row " << y;
    }
}

class HorizonAtBottom : public Frame, public ::testing::WithParamInterface<float> {};

TEST_P(HorizonAtBottom, NoLineOfSightFallsSoNoTerrain) {
    heights.fill(255);
    draw({cell128, cell128, 33423360.0f + 65536.0f, 1024.0f, GetParam()});
    for (std::uint16_t p : frame) {
        EXPECT_FALSE(is_terrain(p));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HorizonAtBottom, ::testing::Values(239.0f, 240.0f, 4000.0f));

// Horizon row -100 over flat ground at 0 from 180.0: row y is first covered
// D cells ahead, the least D with D * (100 + y) > 7680 (its line of sight
// then lies below the ground), so row 239 at 23 cells and row 0 at 77.
static int first_covering_distance(int y) {
    int d = 1;
    while (d * (100 + y) <= 7680) {
        ++d;
    }
    return d;
}

TEST_F(Frame, HorizonAboveScreenCoversEverythingAtExactDistances) {
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            colours[y * 256 + x] = static_cast<std::uint8_t>(x);
        }
    }
    draw({cell128 + 32768.0f, cell128 + 32768.0f, 11796480.0f, 0.0f, -100.0f});
    ASSERT_EQ(first_covering_distance(239), 23);
    ASSERT_EQ(first_covering_distance(0), 77);
    for (int y = 0; y < height; ++y) {
        const int d = first_covering_distance(y);
        EXPECT_EQ(at(160, y), fogtable[(128 + d) & 255][(d - 1) >> 3]) << "row " << y;
    }
}

TEST_F(Frame, HorizonAboveScreenUsesFogLevelsTwoAndNineInEveryColumn) {
    palette[1] = 0x000080; // dark red: fog levels 2 (f 0) and 9 (f 2) differ
    draw({cell128, cell128, 11796480.0f, 1024.0f, -100.0f});
    for (int x = 0; x < width; ++x) {
        EXPECT_EQ(at(x, 239), fogtable[1][2]) << "column " << x;
        EXPECT_EQ(at(x, 0), fogtable[1][9]) << "column " << x;
    }
}

// ---- Wrapping ----------------------------------------------------------------------

class Wrapping : public Frame {
  protected:
    void SetUp() override {
        Frame::SetUp();
        std::uint32_t state = 12345;
        for (std::size_t i = 0; i < heights.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            heights[i] = static_cast<std::uint8_t>((state >> 24) & 127);
            colours[i] = static_cast<std::uint8_t>(state >> 16);
        }
        for (int r = 0; r < 256; ++r) {
            for (int c = 0; c < 512; ++c) {
                sky[r * 512 + c] = static_cast<std::uint8_t>((c * 3 + r) & 255);
            }
        }
    }

    std::vector<std::uint16_t> frame_for(const Camera& camera) {
        const auto& drawn = draw(camera);
        return std::vector<std::uint16_t>(drawn.begin(), drawn.end());
    }
};

struct WrapCase {
    const char* name;
    Camera a;
    Camera b;
};

class WrapPairs : public Wrapping, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapPairs, GiveIdenticalFrames) {
    const auto first = frame_for(GetParam().a);
    const auto second = frame_for(GetParam().b);
    EXPECT_TRUE(first == second);
    // The frames show terrain and sky, so the comparison says something.
    EXPECT_GT(
        std::count_if(first.begin(), first.end(), [&](std::uint16_t p) { return is_terrain(p); }),
        1000);
}

constexpr float z = 20000000.0f;
INSTANTIATE_TEST_SUITE_P(Cases, WrapPairs,
                         ::testing::Values(WrapCase{"HeadingMinusOneIs4095",
                                                    {cell128, cell128, z, -1.0f, 80.0f},
                                                    {cell128, cell128, z, 4095.0f, 80.0f}},
                                           WrapCase{"Heading0Is4096",
                                                    {cell128, cell128, z, 0.0f, 80.0f},
                                                    {cell128, cell128, z, 4096.0f, 80.0f}},
                                           WrapCase{"X0Is256Cells",
                                                    {0.0f, cell128, z, 700.0f, 80.0f},
                                                    {16777216.0f, cell128, z, 700.0f, 80.0f}},
                                           WrapCase{"XMinusOneCellIs255",
                                                    {-65536.0f, cell128, z, 700.0f, 80.0f},
                                                    {16711680.0f, cell128, z, 700.0f, 80.0f}},
                                           WrapCase{"YMinusOneCellIs255",
                                                    {cell128, -65536.0f, z, 2000.0f, 60.0f},
                                                    {cell128, 16711680.0f, z, 2000.0f, 60.0f}}),
                         [](const ::testing::TestParamInfo<WrapCase>& test) {
                             return std::string(test.param.name);
                         });

TEST_F(Wrapping, DifferentHeadingsGiveDifferentFrames) {
    EXPECT_FALSE(frame_for({cell128, cell128, z, 0.0f, 80.0f}) ==
                 frame_for({cell128, cell128, z, 1.0f, 80.0f}));
}

struct ExtremeCase {
    Camera camera;
    std::int32_t x; // xpos after the float-to-integer conversion
};

class Extremes : public Wrapping, public ::testing::WithParamInterface<ExtremeCase> {};

// Values beyond 32 bits saturate to +-2147483647 and every sum wraps; under
// the sanitizers any read or write outside the data fails the test.
TEST_P(Extremes, CameraValuesSaturateAndTheFrameStaysInsideTheData) {
    draw(GetParam().camera);
    EXPECT_EQ(xpos, GetParam().x);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Extremes,
    ::testing::Values(ExtremeCase{{3e9f, -3e9f, 3e9f, 3e9f, 3e9f}, 2147483647},
                      ExtremeCase{{-3e9f, 3e9f, -3e9f, -3e9f, -3e9f}, -2147483647},
                      ExtremeCase{{1e9f, 1e9f, -2e9f, 123.0f, 2e9f}, 1000000000},
                      ExtremeCase{{5.9f, -0.9f, 0.0f, -5000.0f, 5000.0f}, 5}));

} // namespace
