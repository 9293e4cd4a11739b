// Arithmetic helpers whose results are the same on every machine: only
// + - * /, sqrt and floor (all exactly rounded in IEEE double), so no maths
// library decides a byte of a scene.
#pragma once

#include "spline/conversions.h"

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr double det_pi = 3.141592653589793;

// The correctly rounded square root. On x86-64 the SSE2 instruction itself,
// since a C library's sqrt (MinGW's at -O0) may differ in the last bit;
// elsewhere (WebAssembly's f64.sqrt) std::sqrt already is one instruction.
inline double det_sqrt(double v) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(v)));
#else
    return std::sqrt(v);
#endif
}

inline double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}
inline double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}
inline double clampd(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
// Quintic fade: zero first and second derivative at 0 and 1.
inline double fade(double t) {
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}
inline double smoothstep(double edge0, double edge1, double v) {
    double t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// A colour intensity rounded to the nearest step and kept within 0..255.
inline std::uint8_t round_channel(double v) {
    return static_cast<std::uint8_t>(clampd(v + 0.5, 0.0, 255.0));
}

// The whole cell a coordinate lies in: its floor as an int.
inline int floor_cell(double v) {
    return int32_from_double(std::floor(v));
}

// A point split into the cell it lies in and its offsets inside that cell,
// each in [0, 1).
struct CellPoint {
    int x, y;
    double u, v;
};
inline CellPoint cell_point(double x, double y) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    return {int32_from_double(fx), int32_from_double(fy), x - fx, y - fy};
}

// sin and cos of an angle in radians, by reduction to [-pi/4, pi/4] and a
// polynomial, accurate to about 1e-15.
double det_sin(double radians);
double det_cos(double radians);
// The angle of (x, y) in radians, in (-pi, pi]; 0 for (0, 0).
double det_atan2(double y, double x);
