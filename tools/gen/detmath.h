// Arithmetic helpers whose results are the same on every machine: only
// + - * / and sqrt (all exactly rounded in IEEE double), so no maths library
// decides a byte of a scene.
#pragma once

constexpr double det_pi = 3.141592653589793;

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

// sin and cos of an angle in radians, by reduction to [-pi/4, pi/4] and a
// polynomial, accurate to about 1e-15.
double det_sin(double radians);
double det_cos(double radians);
// The angle of (x, y) in radians, in (-pi, pi]; 0 for (0, 0).
double det_atan2(double y, double x);
