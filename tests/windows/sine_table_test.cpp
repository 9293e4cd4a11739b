// The sine table on Windows. Its entries come from the C run-time's sin,
// which on Windows is not glibc's and is not correctly rounded everywhere
// (a few of the table's arguments get a last bit of their own). The table
// must still be the one a correctly rounded sine gives: each entry is
// truncated to 16.16, and is compared with the truncation of an extended
// precision sine (x87 sinl, 64-bit mantissa), far finer than one bit of a
// double.
#include "voxel/voxel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

TEST(WindowsSineTable, EveryEntryIsTheTruncatedExactSine) {
    makesintab();
    for (std::int32_t i = 0; i < 4096; ++i) {
        // The argument as the table computes it, in double.
        const double x = i * 3.14 / 2048;
        const long double exact = sinl(static_cast<long double>(x)) * 65536.0L;
        const auto expected = static_cast<std::int32_t>(exact);
        EXPECT_EQ(sintab[i], expected) << "entry " << i;
    }
}

} // namespace
