// ColorCode and the colour tables.
#include "demosys/demosys.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

struct ColourCase {
    std::int32_t r, g, b;
    std::uint16_t pixel;
};

const ColourCase colour_cases[] = {
    {256, -1, 300, 0xF81F},              // clamped before the shifts
    {255, 255, 255, 0xFFFF},             // white
    {0, 0, 0, 0x0000},                   // black
    {7, 3, 7, 0x0000},                   // low bits dropped, not rounded
    {8, 4, 8, 0x0821},                   // the lowest step of each channel
    {128, 128, 128, 0x8410},             // mid grey
    {1000, 0, 0, 0xF800},                // far above the range
    {0, 1000, 0, 0x07E0},                //
    {0, 0, 1000, 0x001F},                //
    {-1, -1, -1, 0x0000},                // below the range
    {INT_MIN, INT_MIN, INT_MIN, 0x0000}, // the extremes of the argument type
    {INT_MAX, INT_MAX, INT_MAX, 0xFFFF},
    {248, 252, 248, 0xFFFF}, // the lowest intensities of the top step
    {247, 251, 247, 0xF7DE}, // one below them
};

TEST(ColorCode, KnownPixels) {
    for (const ColourCase& c : colour_cases) {
        EXPECT_EQ(ColorCode(c.r, c.g, c.b), c.pixel) << c.r << ", " << c.g << ", " << c.b;
    }
}

// The three channels never disturb each other, and each takes the top bits
// of its clamped intensity.
TEST(ColorCode, ChannelsAreIndependentTruncatedAndClamped) {
    for (std::int32_t v = -300; v <= 600; ++v) {
        const std::int32_t clamped = v < 0 ? 0 : (v > 255 ? 255 : v);
        SCOPED_TRACE(v);
        ASSERT_EQ(ColorCode(v, 0, 0), (clamped >> 3) << 11);
        ASSERT_EQ(ColorCode(0, v, 0), (clamped >> 2) << 5);
        ASSERT_EQ(ColorCode(0, 0, v), clamped >> 3);
        ASSERT_EQ(ColorCode(v, v, v), ColorCode(v, 0, 0) | ColorCode(0, v, 0) | ColorCode(0, 0, v));
    }
}

struct TableCase {
    const std::int32_t* table;
    const char* name;
    std::int32_t index;
    std::int32_t value;
};

TEST(ColourTables, EdgeEntriesAfterInitGraphic) {
    ASSERT_EQ(InitGraphic(), 1);
    const TableCase cases[] = {
        {Rtab, "Rtab", 255, 0xF800}, {Gtab, "Gtab", 255, 0x07E0}, {Btab, "Btab", 255, 0x001F},
        {Rtab, "Rtab", 7, 0},        {Gtab, "Gtab", 3, 0},        {Btab, "Btab", 7, 0},
        {Rtab, "Rtab", 8, 0x0800},   {Gtab, "Gtab", 4, 0x0020},   {Btab, "Btab", 8, 0x0001},
        {Rtab, "Rtab", 0, 0},        {Gtab, "Gtab", 0, 0},        {Btab, "Btab", 0, 0},
    };
    for (const TableCase& c : cases) {
        EXPECT_EQ(c.table[c.index], c.value) << c.name << "[" << c.index << "]";
    }
}

// Three lookups and two ORs give the same pixel as ColorCode, for every
// intensity of each channel against a spread of the other two; the upper 16
// bits of every entry stay 0.
TEST(ColourTables, LookupsEqualColorCode) {
    ASSERT_EQ(InitGraphic(), 1);
    const std::int32_t others[] = {0, 1, 7, 8, 127, 128, 200, 254, 255};
    for (std::int32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(Rtab[i] >> 16, 0) << i;
        ASSERT_EQ(Gtab[i] >> 16, 0) << i;
        ASSERT_EQ(Btab[i] >> 16, 0) << i;
        for (std::int32_t a : others) {
            for (std::int32_t b : others) {
                ASSERT_EQ(Rtab[i] | Gtab[a] | Btab[b], ColorCode(i, a, b));
                ASSERT_EQ(Rtab[a] | Gtab[i] | Btab[b], ColorCode(a, i, b));
                ASSERT_EQ(Rtab[a] | Gtab[b] | Btab[i], ColorCode(a, b, i));
            }
        }
    }
}

} // namespace
