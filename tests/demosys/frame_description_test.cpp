// The 52-byte frame description, read back byte by byte as the platform
// reads it.
#include "demosys/demosys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Checks the memory block behind bitmapinfo by offset, not through its struct, so a shifted or
// wrongly sized field shows up. word_at joins the bytes lowest first, and one table of offsets,
// sizes and values serves both a fresh block and one rewritten by a second InitGraphic. The
// fixture releases the block after each test.
std::uint32_t word_at(const void* block, std::size_t offset, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(block) + offset;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) {
        v |= std::uint32_t{bytes[i]} << (8 * i);
    }
    return v;
}

struct FieldCase {
    const char* field;
    std::size_t offset;
    std::size_t size;
    std::uint32_t value;
};

// The header fills bytes 0 to 39, as biSize says, and three 4-byte masks bring the total to 52.
// Words are compared unsigned, so -240 is expected as 0xFFFFFF10.
const FieldCase field_cases[] = {
    {"biSize", 0, 4, 40},
    {"biWidth", 4, 4, 320},
    {"biHeight", 8, 4, static_cast<std::uint32_t>(-240)}, // top-down
    {"biPlanes", 12, 2, 1},
    {"biBitCount", 14, 2, 16},
    {"biCompression", 16, 4, 3}, // BI_BITFIELDS
    {"biSizeImage", 20, 4, 0},
    {"biXPelsPerMeter", 24, 4, 0},
    {"biYPelsPerMeter", 28, 4, 0},
    {"biClrUsed", 32, 4, 0},
    {"biClrImportant", 36, 4, 0},
    {"red mask", 40, 4, 0xF800},
    {"green mask", 44, 4, 0x07E0},
    {"blue mask", 48, 4, 0x001F},
};

class FrameDescription : public ::testing::Test {
  protected:
    // Runs even when an ASSERT ends a test early, and may follow a CloseGraphic made by the test
    // itself.
    void TearDown() override { CloseGraphic(); }
};

TEST_F(FrameDescription, EveryFieldAndMask) {
    ASSERT_EQ(InitGraphic(), 1);
    ASSERT_NE(bitmapinfo, nullptr);
    for (const FieldCase& c : field_cases) {
        EXPECT_EQ(word_at(bitmapinfo, c.offset, c.size), c.value) << c.field;
    }
    // The same header through the platform's record.
    EXPECT_EQ(bitmapinfo->bmiHeader.biHeight, -240);
    EXPECT_EQ(bitmapinfo->bmiHeader.biCompression, BI_BITFIELDS);
}

// Garbage left in a reused block must not survive into the description.
TEST_F(FrameDescription, SecondInitGraphicRewritesTheSameBlock) {
    ASSERT_EQ(InitGraphic(), 1);
    BITMAPINFO* first = bitmapinfo;
    // Covers header and masks, so a field InitGraphic skipped would read back as 0xA5 bytes.
    std::memset(first, 0xA5, 52);
    ASSERT_EQ(InitGraphic(), 1);
    EXPECT_EQ(bitmapinfo, first);
    for (const FieldCase& c : field_cases) {
        EXPECT_EQ(word_at(bitmapinfo, c.offset, c.size), c.value) << c.field;
    }
}

TEST_F(FrameDescription, CloseGraphicLeavesNoDanglingPointer) {
    ASSERT_EQ(InitGraphic(), 1);
    CloseGraphic();
    EXPECT_EQ(bitmapinfo, nullptr);
    CloseGraphic(); // a second release is harmless
    ASSERT_EQ(InitGraphic(), 1);
    EXPECT_NE(bitmapinfo, nullptr);
}

} // namespace
