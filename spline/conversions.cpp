// The conversions are done on the bit patterns, so that they do not depend on
// the floating-point environment and never hit a C++ conversion whose result
// is undefined (an out-of-range float to integer cast).
#include "spline/conversions.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

static constexpr std::uint64_t double_sign_bit = 0x8000000000000000u;
static constexpr std::uint64_t double_infinity_bits = 0x7FF0000000000000u;
// Bit patterns of 2^-126 (the smallest normal float) and of 2^128 (the first
// power of two beyond the largest float), both as doubles.
static constexpr std::uint64_t double_bits_of_2_pow_minus_126 = std::uint64_t{1023 - 126} << 52;
static constexpr std::uint64_t double_bits_of_2_pow_128 = std::uint64_t{1023 + 128} << 52;
// A float keeps 23 of the double's 52 fraction bits.
static constexpr int dropped_fraction_bits = 52 - 23;

// memcpy rather than std::bit_cast: the web build's C++ library lacks it.
static std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

static double double_of(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float float_from_double_ties_away(double value) {
    const std::uint64_t bits = bits_of(value);
    const std::uint64_t sign = bits & double_sign_bit;
    std::uint64_t magnitude = bits & ~double_sign_bit;
    if (magnitude > double_infinity_bits) {
        return static_cast<float>(value); // NaN stays NaN
    }
    if (magnitude < double_bits_of_2_pow_minus_126) {
        return 0.0f;
    }
    // Adding half of the dropped part rounds the magnitude half-up, which is
    // ties away from zero; a carry out of the fraction moves into the
    // exponent, which is exactly the next power of two.
    constexpr std::uint64_t half = std::uint64_t{1} << (dropped_fraction_bits - 1);
    constexpr std::uint64_t dropped_mask = (std::uint64_t{1} << dropped_fraction_bits) - 1;
    magnitude = (magnitude + half) & ~dropped_mask;
    if (magnitude >= double_bits_of_2_pow_128) {
        return sign != 0 ? -std::numeric_limits<float>::infinity()
                         : std::numeric_limits<float>::infinity();
    }
    // The rounded double is a float value now, so this cast is exact.
    return static_cast<float>(double_of(sign | magnitude));
}

float float_from_uint32(std::uint32_t value) {
    // A float holds 24 significant bits; clearing the bits below them
    // truncates toward zero and leaves a value the cast converts exactly.
    const int width = std::bit_width(value);
    if (width > 24) {
        value &= ~((std::uint32_t{1} << (width - 24)) - 1u);
    }
    return static_cast<float>(value);
}

float float_from_int32(std::int32_t value) {
    // Truncation is symmetric, so convert the magnitude (2^31 included).
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = value < 0 ? 0u - bits : bits;
    const float converted = float_from_uint32(magnitude);
    return value < 0 ? -converted : converted;
}

std::int32_t int32_from_double(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0) {
        return 2147483647;
    }
    if (value <= -2147483648.0) {
        return -2147483647;
    }
    return static_cast<std::int32_t>(value);
}

// Widening to double is exact, and the limits are the same.
std::int32_t int32_from_float(float value) {
    return int32_from_double(value);
}

std::uint32_t uint32_from_time(float t) {
    const double whole = std::floor(static_cast<double>(t));
    // Within +-2^32 the floor is an exact 64-bit integer, and its low 32 bits
    // count a negative time back from 2^32, as an unsigned tick wraps.
    if (whole > -4294967296.0 && whole < 4294967296.0) {
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(whole));
    }
    return 2147483648u; // also NaN
}
