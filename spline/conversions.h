// The program's number conversions where they differ from what C++ does.
//
// The camera path and the frame renderer depend on these bit for bit:
//  - double to float rounds to nearest with ties *away from zero* (C++ rounds
//    ties to even), and magnitudes below 2^-126 become +0;
//  - a 32-bit integer to float is exact up to 2^24 and truncates toward zero
//    above it (C++ rounds to nearest);
//  - float or double to a 32-bit integer truncates toward zero and saturates
//    to +-2147483647 (a C++ cast of an out-of-range value is undefined);
//  - a time in milliseconds becomes an unsigned 32-bit tick by its floor.
#pragma once

#include <cstdint>

float float_from_double_ties_away(double value);
float float_from_int32(std::int32_t value);
float float_from_uint32(std::uint32_t value);

// Truncation toward zero; 2147483647 or -2147483647 (by sign) when the
// magnitude is 2^31 or more; NaN gives 0.
std::int32_t int32_from_float(float value);
std::int32_t int32_from_double(double value);

// floor(t) as unsigned 32-bit: the whole part for 0 <= t < 2^32,
// 2^32 + floor(t) for a negative t with floor(t) > -2^32, else 2147483648
// (NaN included).
std::uint32_t uint32_from_time(float t);
