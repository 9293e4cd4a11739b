// The sine and fog tables and the per-frame geometry helpers, against the
// values the frame's arithmetic must give.
#include "voxel/voxel.h"

#include <gtest/gtest.h>

namespace {

// One input and its expected result, shared by the sine, column angle and sky offset tests; index
// is a table entry, a screen column or a heading respectively.
struct IndexValue {
    std::int32_t index;
    std::int32_t value;
};

class SineTable : public ::testing::TestWithParam<IndexValue> {
  protected:
    // Runs once before the first case of the suite, since the cases only read the table.
    static void SetUpTestSuite() { makesintab(); }
};

// The expected values fit 65536 * sin(2 * 3.14 * index / 4096) with the fraction dropped: entry 1
// is 100.48, stored as 100, and entry 4095 is -309.2, stored as -309.
TEST_P(SineTable, EntryIsTruncatedSineOf314Steps) {
    EXPECT_EQ(sintab[GetParam().index], GetParam().value);
}

// 3.14, not pi: entry 2048 is 104, not 0; the last entry is -309.
INSTANTIATE_TEST_SUITE_P(Entries, SineTable,
                         ::testing::Values(IndexValue{0, 0}, IndexValue{1, 100},
                                           IndexValue{512, 46322}, IndexValue{1024, 65535},
                                           IndexValue{2048, 104}, IndexValue{2049, 3},
                                           IndexValue{3072, -65535}, IndexValue{4095, -309}));

TEST(SineTableRange, NoEntryReachesOne) {
    // Builds the table itself because the SineTable set-up belongs to another suite and does not
    // run when this test is run alone.
    makesintab();
    for (std::int32_t entry : sintab) {
        EXPECT_LT(entry, 65536);
        EXPECT_GT(entry, -65536);
    }
}

struct FogCase {
    const char* name;
    std::uint32_t colorref; // red | green << 8 | blue << 16
    std::int32_t level;
    // Five bits of red, six of green and five of blue, from the top: pure red is 0xF800.
    std::int32_t pixel;
};

class FogTable : public ::testing::TestWithParam<FogCase> {};

TEST_P(FogTable, PaletteColourSeenThroughFogLevel) {
    std::uint32_t palette[256] = {};
    palette[7] = GetParam().colorref;
    // The global points at this function's local palette, so it is reset below before the array
    // goes away. The check is an EXPECT, not an ASSERT, so that a failing case still reaches the
    // reset.
    colormapbmp = bitmaptype{256, 256, 8, 256, nullptr, palette};
    makefogtable();
    EXPECT_EQ(fogtable[7][GetParam().level], GetParam().pixel);
    colormapbmp = bitmaptype{};
}

// Fog adds the same brightness to each channel and stops at full. The values fit level * level /
// 32 added to red and blue and twice that to green: level 16 turns black into 8, 16, 8, which is
// 0x4208, while red stays at 31 in 0xFA08.
INSTANTIATE_TEST_SUITE_P(
    Levels, FogTable,
    ::testing::Values(
        FogCase{"Black0", 0x000000, 0, 0x0000}, FogCase{"Black5", 0x000000, 5, 0x0000},
        FogCase{"Black6", 0x000000, 6, 0x0841}, FogCase{"Black12", 0x000000, 12, 0x2104},
        FogCase{"Black16", 0x000000, 16, 0x4208}, FogCase{"Black31", 0x000000, 31, 0xF79E},
        FogCase{"White0", 0xFFFFFF, 0, 0xFFFF}, FogCase{"White13", 0xFFFFFF, 13, 0xFFFF},
        FogCase{"White31", 0xFFFFFF, 31, 0xFFFF}, FogCase{"Red0", 0x0000FF, 0, 0xF800},
        FogCase{"Red16", 0x0000FF, 16, 0xFA08}, FogCase{"Red31", 0x0000FF, 31, 0xFF9E},
        // Blue and green come from bits 16-23 and 8-15 of the entry.
        FogCase{"Blue0", 0xFF0000, 0, 0x001F}, FogCase{"Green0", 0x00FF00, 0, 0x07E0}),
    [](const ::testing::TestParamInfo<FogCase>& test) { return std::string(test.param.name); });

class ColumnAngle : public ::testing::TestWithParam<IndexValue> {};

TEST_P(ColumnAngle, OffsetTruncatesTowardZero) {
    EXPECT_EQ(column_angle(GetParam().index), GetParam().value);
}

// The values fit (160 - column) * 341 / 160. Column 1 gives 338.87 and column 319 gives -338.87,
// cut to 338 and -338, so both sides of the centre mirror each other; rounding down would give
// -339.
INSTANTIATE_TEST_SUITE_P(Columns, ColumnAngle,
                         ::testing::Values(IndexValue{0, 341}, IndexValue{1, 338},
                                           IndexValue{2, 336}, IndexValue{159, 2},
                                           IndexValue{160, 0}, IndexValue{161, -2},
                                           IndexValue{318, -336}, IndexValue{319, -338}));

struct HorizonCase {
    std::int32_t neigung;
    std::int32_t zpos;
    std::int32_t row;
};

class SkyHorizon : public ::testing::TestWithParam<HorizonCase> {};

// The values fit neigung + ((zpos - 393216) >> 18), where 393216 is 6 * 65536. For zpos 11796480,
// or 180 * 65536, the shift gives 43 from 43.5, so 80 becomes 123.
TEST_P(SkyHorizon, RowMovesDownOnePerFourAboveSix) {
    EXPECT_EQ(sky_horizon_row(GetParam().neigung, GetParam().zpos), GetParam().row);
}

// The shift rounds toward minus infinity: 393215 is one row up, not zero.
INSTANTIATE_TEST_SUITE_P(Altitudes, SkyHorizon,
                         ::testing::Values(HorizonCase{80, 11796480, 123},
                                           HorizonCase{80, 393216, 80}, HorizonCase{80, 393215, 79},
                                           HorizonCase{80, 0, 78}, HorizonCase{-100, 11796480, -57},
                                           // Far out of range, the sums wrap instead of trapping.
                                           HorizonCase{INT32_MAX, 393216 + 262144, INT32_MIN},
                                           HorizonCase{0, INT32_MIN, 8190}));

class SkyOffset : public ::testing::TestWithParam<IndexValue> {};

TEST_P(SkyOffset, OnePixelPerTwoHeadingUnits) {
    EXPECT_EQ(sky_offset(GetParam().index), GetParam().value);
}

// The values fit (-heading >> 1) & 511: heading 3 gives -2, which wraps to 510. The offset repeats
// every 1024 headings, and negative headings stay in 0 to 511 as well.
INSTANTIATE_TEST_SUITE_P(Headings, SkyOffset,
                         ::testing::Values(IndexValue{0, 0}, IndexValue{1, 511}, IndexValue{2, 511},
                                           IndexValue{3, 510}, IndexValue{512, 256},
                                           IndexValue{1024, 0}, IndexValue{4095, 0},
                                           IndexValue{-1, 0}, IndexValue{INT32_MIN, 0}));

} // namespace
