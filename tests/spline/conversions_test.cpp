// The hand-written conversions, checked on tables at and around their
// boundaries and against references built from the standard conversions
// on many random and constructed inputs.
#include "spline/conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr float float_infinity = std::numeric_limits<float>::infinity();
constexpr double double_infinity = std::numeric_limits<double>::infinity();

// The bit pattern tells +0 from -0, which == treats as equal.
std::uint32_t bits_of(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Float to float equality that tells +0 from -0 and accepts any NaN for NaN.
::testing::AssertionResult same_float(float expected, float actual) {
    // NaNs are matched by kind, since their payload bits may differ; one NaN against a number
    // falls through and fails.
    if (std::isnan(expected) && std::isnan(actual)) {
        return ::testing::AssertionSuccess();
    }
    if (bits_of(expected) == bits_of(actual)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << std::hexfloat << "expected " << expected << " (bits 0x" << std::hex
           << bits_of(expected) << "), got " << actual << " (bits 0x" << bits_of(actual) << ")";
}

// --- double to float, ties away from zero -------------------------------

// Nearest float by distance, a tie going to the larger magnitude; built from
// the ordinary (ties-to-even) cast and its neighbours. Both distances are
// exact in double because the candidates lie within a factor of two of the
// input.
float reference_ties_away(double value) {
    if (std::isnan(value)) {
        return static_cast<float>(value);
    }
    const double magnitude = std::fabs(value);
    // Results below the smallest normal float become +0, whatever the sign, and are not rounded
    // up: even 0x1.fffffffffffffp-127 gives 0.
    if (magnitude < 0x1p-126) {
        return 0.0f;
    }
    // Beyond the halfway point between the largest float and 2^128 the
    // value rounds to infinity; the halfway point itself does too.
    if (magnitude >= 0x1.ffffffp127) {
        return std::signbit(value) ? -float_infinity : float_infinity;
    }
    // From here on only the magnitude is worked with, and copysign puts the sign back at the end.
    // This makes a tie go away from zero on both sides.
    const float nearest_even = static_cast<float>(magnitude);
    if (static_cast<double>(nearest_even) == magnitude) {
        return std::copysign(nearest_even, static_cast<float>(value));
    }
    // The cast may land on either side of the input. For 1 + 3 * 2^-24 it gives the even 1 +
    // 2^-22, which lies above, so one step down yields 1 + 2^-23.
    const float below = static_cast<double>(nearest_even) < magnitude
                            ? nearest_even
                            : std::nextafter(nearest_even, 0.0f);
    // For inputs between the largest float and the overflow point this is infinity. Its distance
    // is then infinite too, and the largest float is chosen.
    const float above = std::nextafter(below, float_infinity);
    const double distance_below = magnitude - static_cast<double>(below);
    const double distance_above = static_cast<double>(above) - magnitude;
    // The strict comparison sends ties upward. For 1 + 2^-24, below is 1 and above is 1 + 2^-23,
    // both 2^-24 away, so above wins.
    const float chosen = distance_below < distance_above ? below : above;
    return std::copysign(chosen, static_cast<float>(value));
}

// The text is printed on failure, where the hexadecimal values alone would say little.
struct DoubleCase {
    const char* what;
    double input;
    float expected;
};

class TiesAwayTable : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(TiesAwayTable, Converts) {
    const DoubleCase& c = GetParam();
    EXPECT_TRUE(same_float(c.expected, float_from_double_ties_away(c.input))) << c.what;
}

// The spacing of doubles between 1 and 2. Adding or subtracting it reaches the double right next
// to a tie at 1 + 2^-24.
const double smallest_double_step_above_1 = 0x1p-52;

// Expected zeros are all +0 and are compared by bits, so a result of -0 for the negative tiny
// input or for -0.0 itself would fail. The tie at 2 - 2^-24 lies between 2 - 2^-23 and 2 and has
// to carry into the next exponent.
INSTANTIATE_TEST_SUITE_P(
    Conversions, TiesAwayTable,
    ::testing::Values(
        DoubleCase{"exact one", 1.0, 1.0f}, DoubleCase{"exact negative", -0.375, -0.375f},
        DoubleCase{"exact largest float", 0x1.fffffep127, 0x1.fffffep127f},
        DoubleCase{"exact smallest normal", 0x1p-126, 0x1p-126f},
        DoubleCase{"negative smallest normal", -0x1p-126, -0x1p-126f},
        // 1 + 2^-24 is halfway between 1 and 1 + 2^-23; to even would give 1.
        DoubleCase{"tie above an even float", 1.0 + 0x1p-24, 1.0f + 0x1p-23f},
        DoubleCase{"negative tie", -(1.0 + 0x1p-24), -(1.0f + 0x1p-23f)},
        DoubleCase{"tie above an odd float", 1.0 + 0x3p-24, 1.0f + 0x1p-22f},
        DoubleCase{"just below a tie", 1.0 + 0x1p-24 - smallest_double_step_above_1, 1.0f},
        DoubleCase{"just above a tie", 1.0 + 0x1p-24 + smallest_double_step_above_1,
                   1.0f + 0x1p-23f},
        DoubleCase{"tie carrying into the exponent", 2.0 - 0x1p-24, 2.0f},
        DoubleCase{"tie in a large binade", 0x1.000001p100, 0x1.000002p100f},
        DoubleCase{"tie just above the smallest normal", 0x1.000001p-126, 0x1.000002p-126f},
        DoubleCase{"halfway to 2^128 overflows", 0x1.ffffffp127, float_infinity},
        DoubleCase{"negative overflow", -0x1.ffffffp127, -float_infinity},
        DoubleCase{"just below the overflow point", 0x1.fffffefffffffp127, 0x1.fffffep127f},
        DoubleCase{"huge", 1e300, float_infinity},
        DoubleCase{"infinity", double_infinity, float_infinity},
        DoubleCase{"negative infinity", -double_infinity, -float_infinity},
        DoubleCase{"just below the smallest normal", 0x1.fffffffffffffp-127, 0.0f},
        DoubleCase{"float subnormal range", 0x1p-149, 0.0f},
        DoubleCase{"negative tiny becomes +0", -0x1p-127, 0.0f},
        DoubleCase{"negative zero becomes +0", -0.0, 0.0f},
        DoubleCase{"double subnormal", 0x1p-1070, 0.0f},
        DoubleCase{"NaN", std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<float>::quiet_NaN()}));

TEST(TiesAwayReference, AgreesOnRandomAndConstructedInputs) {
    // A fixed seed repeats the same inputs on every run, so a reported mismatch can be reproduced.
    std::mt19937_64 random(20240601);
    std::vector<double> inputs;
    // The exponents run from 2^-130 to 2^131, which takes in results that flush to zero and
    // results that overflow.
    for (int n = 0; n < 200000; ++n) {
        // Random doubles over the whole float exponent range and a bit beyond.
        const std::uint64_t exponent = 1023 - 130 + random() % 262;
        const std::uint64_t fraction = random() & 0xFFFFFFFFFFFFFu;
        const std::uint64_t sign = (random() & 1u) << 63;
        // Shifts bind tighter than |, so this joins the sign bit, the 11 exponent bits and the 52
        // fraction bits without overlap.
        inputs.push_back(std::bit_cast<double>(sign | exponent << 52 | fraction));
    }
    for (int n = 0; n < 200000; ++n) {
        // Exact ties between neighbouring floats, and one double step off.
        // Positive normal floats below the largest, so that high is finite.
        const std::uint32_t float_bits =
            static_cast<std::uint32_t>(random() % (0x7F7FFFFFu - 0x00800000u)) + 0x00800000u;
        const float low = std::bit_cast<float>(float_bits);
        const float high = std::nextafter(low, float_infinity);
        // Exact in double: the sum of two neighbouring floats needs only a bit or two more than
        // their 24, and halving changes just the exponent.
        const double tie = (static_cast<double>(low) + static_cast<double>(high)) / 2.0;
        inputs.push_back(tie);
        inputs.push_back(-tie);
        // One step under the tie must round to low and one step over it to high, which checks both
        // sides of the decision as closely as a double allows.
        inputs.push_back(std::nextafter(tie, 0.0));
        inputs.push_back(std::nextafter(tie, double_infinity));
    }
    int mismatches = 0;
    for (double input : inputs) {
        const float expected = reference_ties_away(input);
        const float actual = float_from_double_ties_away(input);
        if (!same_float(expected, actual)) {
            // All mismatches are counted but only the first ten are printed, so a broad failure
            // does not flood the log; the final check still reports the total.
            if (++mismatches <= 10) {
                ADD_FAILURE() << std::hexfloat << "input " << input << ": "
                              << same_float(expected, actual).message();
            }
        }
    }
    EXPECT_EQ(0, mismatches);
}

// --- 32-bit integers to float, truncating above 2^24 -----------------------

// The nearest float (the ordinary cast), stepped toward zero when it lies
// beyond the integer; the comparison is exact in double.
float reference_truncating(std::int64_t value) {
    // The 64-bit parameter holds every signed and unsigned 32-bit value, so one reference serves
    // both conversions.
    float converted = static_cast<float>(value);
    // 16777219 lies halfway between 16777218 and 16777220 and the cast picks the latter, so it is
    // stepped back to 16777218. 16777217 is cast to 16777216 and stays. Comparing magnitudes
    // treats negative values the same way.
    if (std::fabs(static_cast<double>(converted)) > std::fabs(static_cast<double>(value))) {
        converted = std::nextafter(converted, 0.0f);
    }
    return converted;
}

struct Int32Case {
    std::int32_t input;
    float expected;
};

class FloatFromInt32Table : public ::testing::TestWithParam<Int32Case> {};

TEST_P(FloatFromInt32Table, Converts) {
    const Int32Case& c = GetParam();
    EXPECT_TRUE(same_float(c.expected, float_from_int32(c.input))) << "input " << c.input;
}

// Floats are 2 apart from 2^24, 4 apart from 2^25 and 128 apart just below 2^31. So 33554435 drops
// to 33554432 though 33554436 is nearer, and 2147483647 drops to 2147483520.
INSTANTIATE_TEST_SUITE_P(
    Conversions, FloatFromInt32Table,
    ::testing::Values(Int32Case{0, 0.0f}, Int32Case{1, 1.0f}, Int32Case{-1, -1.0f},
                      Int32Case{16777215, 16777215.0f}, Int32Case{16777216, 16777216.0f},
                      Int32Case{-16777216, -16777216.0f},
                      // Halfway cases: to nearest even would go up for the second.
                      Int32Case{16777217, 16777216.0f}, Int32Case{16777219, 16777218.0f},
                      Int32Case{-16777217, -16777216.0f}, Int32Case{-16777219, -16777218.0f},
                      Int32Case{16777218, 16777218.0f}, Int32Case{33554431, 33554430.0f},
                      Int32Case{33554435, 33554432.0f}, Int32Case{1000000001, 1000000000.0f},
                      Int32Case{2147483647, 2147483520.0f}, Int32Case{-2147483647, -2147483520.0f},
                      Int32Case{std::numeric_limits<std::int32_t>::min(), -2147483648.0f}));

struct Uint32Case {
    std::uint32_t input;
    float expected;
};

class FloatFromUint32Table : public ::testing::TestWithParam<Uint32Case> {};

TEST_P(FloatFromUint32Table, Converts) {
    const Uint32Case& c = GetParam();
    EXPECT_TRUE(same_float(c.expected, float_from_uint32(c.input))) << "input " << c.input;
}

// Above 2^31 floats are 256 apart: 2147483649 falls back to 2^31, 2147483904 is exact, and the
// largest input goes to 4294967040, not up to 2^32.
INSTANTIATE_TEST_SUITE_P(Conversions, FloatFromUint32Table,
                         ::testing::Values(Uint32Case{0u, 0.0f}, Uint32Case{16777215u, 16777215.0f},
                                           Uint32Case{16777216u, 16777216.0f},
                                           Uint32Case{16777217u, 16777216.0f},
                                           Uint32Case{16777219u, 16777218.0f},
                                           Uint32Case{2147483648u, 2147483648.0f},
                                           Uint32Case{2147483649u, 2147483648.0f},
                                           Uint32Case{2147483904u, 2147483904.0f},
                                           Uint32Case{4294967040u, 4294967040.0f},
                                           Uint32Case{4294967295u, 4294967040.0f}));

// Random values of every bit width, and windows around each power of two.
std::vector<std::uint32_t> integer_inputs() {
    std::vector<std::uint32_t> inputs;
    std::mt19937 random(777);
    for (int n = 0; n < 100000; ++n) {
        // Choosing the width first makes small numbers as frequent as large ones. Uniform 32-bit
        // values would stay below 2^24, where the conversion is exact, only once in 256.
        const std::uint32_t width = 1 + random() % 32;
        // Shifting a 32-bit value by 32 is undefined, so the full width needs its own mask.
        const std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
        inputs.push_back(random() & mask);
    }
    for (int power = 20; power < 32; ++power) {
        const std::uint32_t centre = 1u << power;
        for (std::uint32_t offset = 0; offset < 600; ++offset) {
            // Covers centre - 300 to centre + 299, so the windows straddle every change of float
            // spacing, including the first inexact values past 2^24.
            inputs.push_back(centre - 300u + offset);
        }
    }
    // As signed numbers these two are -1 and the minimum, as unsigned ones the maximum and 2^31.
    inputs.push_back(0xFFFFFFFFu);
    inputs.push_back(0x80000000u);
    return inputs;
}

TEST(TruncatingIntegerReference, AgreesOnRandomAndBoundaryInputs) {
    int mismatches = 0;
    for (std::uint32_t input : integer_inputs()) {
        // The same 32 bits are tried in both readings, so inputs from 2^31 up test negative
        // numbers on the signed side.
        const std::int32_t as_signed = static_cast<std::int32_t>(input);
        const bool unsigned_ok = same_float(reference_truncating(input), float_from_uint32(input));
        const bool signed_ok =
            same_float(reference_truncating(as_signed), float_from_int32(as_signed));
        if (!unsigned_ok || !signed_ok) {
            if (++mismatches <= 10) {
                ADD_FAILURE() << "input " << input << " unsigned ok " << unsigned_ok
                              << ", signed ok " << signed_ok;
            }
        }
    }
    EXPECT_EQ(0, mismatches);
}

// --- float and double to int32, truncating and saturating ---------------

struct ToInt32Case {
    double input;
    std::int32_t expected;
};

class Int32FromDoubleTable : public ::testing::TestWithParam<ToInt32Case> {};

TEST_P(Int32FromDoubleTable, Converts) {
    const ToInt32Case& c = GetParam();
    EXPECT_EQ(c.expected, int32_from_double(c.input)) << std::hexfloat << c.input;
}

// Saturation is symmetric: out-of-range values give 2147483647 or -2147483647, and so does
// -2147483648.0 although an int32 could hold it. NaN gives 0. In-range fractions are cut toward
// zero, so -0.999 becomes 0 and not -1.
INSTANTIATE_TEST_SUITE_P(
    Conversions, Int32FromDoubleTable,
    ::testing::Values(ToInt32Case{0.0, 0}, ToInt32Case{-0.0, 0}, ToInt32Case{2.9, 2},
                      ToInt32Case{-2.9, -2}, ToInt32Case{-0.999, 0}, ToInt32Case{0x1p-1070, 0},
                      ToInt32Case{2147483647.0, 2147483647}, ToInt32Case{2147483647.9, 2147483647},
                      ToInt32Case{2147483648.0, 2147483647},
                      ToInt32Case{-2147483647.9, -2147483647},
                      ToInt32Case{-2147483648.0, -2147483647},
                      ToInt32Case{-2147483648.5, -2147483647}, ToInt32Case{1e300, 2147483647},
                      ToInt32Case{-1e300, -2147483647}, ToInt32Case{double_infinity, 2147483647},
                      ToInt32Case{-double_infinity, -2147483647},
                      ToInt32Case{std::numeric_limits<double>::quiet_NaN(), 0}));

struct FloatToInt32Case {
    float input;
    std::int32_t expected;
};

class Int32FromFloatTable : public ::testing::TestWithParam<FloatToInt32Case> {};

TEST_P(Int32FromFloatTable, Converts) {
    const FloatToInt32Case& c = GetParam();
    EXPECT_EQ(c.expected, int32_from_float(c.input)) << std::hexfloat << c.input;
}

// The literal 16777217.0f is already 16777216 as a float. 2147483520 is the largest float below
// 2^31 and passes unchanged, while the next one, 2^31 itself, saturates.
INSTANTIATE_TEST_SUITE_P(
    Conversions, Int32FromFloatTable,
    ::testing::Values(
        FloatToInt32Case{0.0f, 0}, FloatToInt32Case{-0.5f, 0}, FloatToInt32Case{2.9f, 2},
        FloatToInt32Case{-2.9f, -2}, FloatToInt32Case{16777217.0f, 16777216},
        FloatToInt32Case{2147483520.0f, 2147483520}, FloatToInt32Case{-2147483520.0f, -2147483520},
        FloatToInt32Case{2147483648.0f, 2147483647}, FloatToInt32Case{-2147483648.0f, -2147483647},
        FloatToInt32Case{3e38f, 2147483647}, FloatToInt32Case{-3e38f, -2147483647},
        FloatToInt32Case{float_infinity, 2147483647},
        FloatToInt32Case{-float_infinity, -2147483647},
        FloatToInt32Case{std::numeric_limits<float>::quiet_NaN(), 0}));

// Truncation through a 64-bit integer, which holds every in-range result.
std::int32_t reference_int32(double value) {
    // Must come first: a NaN fails the range comparison below and would reach the integer cast,
    // which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // With magnitudes of 2^31 and more handled here, the truncated value is at most 2147483647
    // either way and fits. -2^31 is caught as well and yields -2147483647.
    if (std::fabs(value) >= 0x1p31) {
        return value < 0 ? -2147483647 : 2147483647;
    }
    return static_cast<std::int32_t>(static_cast<std::int64_t>(std::trunc(value)));
}

TEST(Int32Reference, AgreesOnRandomFloatsAndDoubles) {
    std::mt19937_64 random(99);
    int mismatches = 0;
    for (int n = 0; n < 200000; ++n) {
        // Exponents from tiny to well beyond 2^31, both signs.
        const std::uint64_t exponent = 1023 - 5 + random() % 45;
        // The exponents span 2^-5 to 2^39, so the inputs include pure fractions, ordinary values
        // and a share that must saturate.
        const double wide = std::bit_cast<double>((random() & 1u) << 63 | exponent << 52 |
                                                  (random() & 0xFFFFFFFFFFFFFu));
        const float narrow = static_cast<float>(wide);
        // The float gets a reference of its own, because narrowing can round across a boundary: a
        // double just under 2^31 may become 2^31 and saturate where the double does not.
        if (reference_int32(wide) != int32_from_double(wide) ||
            reference_int32(narrow) != int32_from_float(narrow)) {
            if (++mismatches <= 10) {
                ADD_FAILURE() << std::hexfloat << "input " << wide;
            }
        }
    }
    EXPECT_EQ(0, mismatches);
}

// --- time floor to an unsigned tick ---------------------------------------

struct TimeCase {
    float input;
    std::uint32_t expected;
};

class TimeTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTable, Floors) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(c.expected, uint32_from_time(c.input)) << std::hexfloat << c.input;
}

// Negative times floor first and then wrap modulo 2^32: -0.5 becomes -1 and so 4294967295, and
// -4294967040 becomes 256. From 2^32 in magnitude, and for infinities and NaN, the result is
// 2147483648. At 8388607.5, the largest float with a fraction, the floor must still drop the half.
INSTANTIATE_TEST_SUITE_P(
    Conversions, TimeTable,
    ::testing::Values(TimeCase{0.0f, 0u}, TimeCase{-0.0f, 0u}, TimeCase{0.5f, 0u},
                      TimeCase{500.75f, 500u}, TimeCase{1e-45f, 0u}, TimeCase{8388607.5f, 8388607u},
                      TimeCase{4294967040.0f, 4294967040u}, TimeCase{-0.5f, 4294967295u},
                      TimeCase{-1e-45f, 4294967295u}, TimeCase{-1.0f, 4294967295u},
                      TimeCase{-1.5f, 4294967294u}, TimeCase{-4294967040.0f, 256u},
                      TimeCase{4294967296.0f, 2147483648u}, TimeCase{-4294967296.0f, 2147483648u},
                      TimeCase{1e30f, 2147483648u}, TimeCase{float_infinity, 2147483648u},
                      TimeCase{-float_infinity, 2147483648u},
                      TimeCase{std::numeric_limits<float>::quiet_NaN(), 2147483648u}));

// The floor taken as a 64-bit integer and wrapped into 32 bits.
std::uint32_t reference_tick(float t) {
    // Widening to double is exact, so the floor is that of the float itself.
    const double whole = std::floor(static_cast<double>(t));
    // Written as a negated "less than" so that NaN, which fails every ordering comparison, is
    // caught together with the large values.
    if (!(std::fabs(whole) < 0x1p32)) {
        return 2147483648u;
    }
    // Casting a negative double straight to an unsigned type is undefined, whereas the step from
    // 64 to 32 bits wraps: -1.5 floors to -2 and gives 4294967294.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(whole));
}

TEST(TimeReference, AgreesOnRandomTimes) {
    std::mt19937 random(5);
    int mismatches = 0;
    for (int n = 0; n < 200000; ++n) {
        // Starting at 2^-3 brings in times below one tick, whose floor is 0 or -1, and the top
        // exponents pass 2^32 to reach the fixed out-of-range result.
        const std::uint32_t exponent = 127 - 3 + random() % 38; // up to 2^34
        // The generator's result type may be wider than 32 bits, while bit_cast needs a source of
        // exactly the float's size.
        const auto bits = static_cast<std::uint32_t>((random() & 1u) << 31 | exponent << 23 |
                                                     (random() & 0x7FFFFFu));
        const float t = std::bit_cast<float>(bits);
        if (reference_tick(t) != uint32_from_time(t)) {
            if (++mismatches <= 10) {
                ADD_FAILURE() << std::hexfloat << "input " << t;
            }
        }
    }
    EXPECT_EQ(0, mismatches);
}

} // namespace
