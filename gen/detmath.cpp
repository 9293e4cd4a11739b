#include "gen/detmath.h"

#include <cmath>

// Taylor series of sin and cos on [-pi/4, pi/4]; the terms beyond these are
// below 1e-16 there.
static double sin_poly(double x) {
    double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 9; ++k) {
        term = -term * x2 / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

static double cos_poly(double x) {
    double x2 = x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 9; ++k) {
        term = -term * x2 / static_cast<double>((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

// Splits an angle into a quadrant count q and a remainder in [-pi/4, pi/4].
static double reduce(double radians, int& quadrant) {
    double q = std::floor(radians / (det_pi / 2.0) + 0.5);
    double rest = radians - q * (det_pi / 2.0);
    double m = q - 4.0 * std::floor(q / 4.0);
    quadrant = static_cast<int>(m);
    return rest;
}

double det_sin(double radians) {
    int quadrant = 0;
    double x = reduce(radians, quadrant);
    switch (quadrant) {
    case 0:
        return sin_poly(x);
    case 1:
        return cos_poly(x);
    case 2:
        return -sin_poly(x);
    default:
        return -cos_poly(x);
    }
}

double det_cos(double radians) {
    return det_sin(radians + det_pi / 2.0);
}

// atan on [-1, 1]: two argument halvings, atan(x) = 2 atan(x / (1 + sqrt(1 +
// x^2))), bring |x| below 0.2, where a short series is exact to 1e-16.
static double atan_unit(double x) {
    for (int i = 0; i < 2; ++i) {
        x = x / (1.0 + det_sqrt(1.0 + x * x));
    }
    double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 12; ++k) {
        term = -term * x2;
        sum += term / static_cast<double>(2 * k + 1);
    }
    return 4.0 * sum;
}

double det_atan2(double y, double x) {
    if (x == 0.0 && y == 0.0) {
        return 0.0;
    }
    double ax = std::fabs(x);
    double ay = std::fabs(y);
    double a = ay <= ax ? atan_unit(ay / ax) : det_pi / 2.0 - atan_unit(ax / ay);
    if (x < 0.0) {
        a = det_pi - a;
    }
    return y < 0.0 ? -a : a;
}
