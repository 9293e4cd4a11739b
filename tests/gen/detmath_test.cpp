// The generator's own sine, cosine and arctangent must agree with the maths
// library (they replace it only so that no library decides a byte), and its
// noise must repeat exactly over the map so the maps tile.
#include "gen/detmath.h"
#include "gen/random.h"

#include <gtest/gtest.h>

#include <cmath>

// The angles include both signs, the quadrant boundaries and values beyond a full turn: 100.25 is
// almost 16 turns, so large arguments are covered too.
TEST(DetMath, SineAndCosineMatchTheLibrary) {
    const double angles[] = {0.0,  1e-9,        0.5, det_pi / 4, det_pi / 2, 2.0,   det_pi,
                             -0.7, -det_pi / 2, 4.0, 6.2,        7.0,        -12.5, 100.25};
    for (double a : angles) {
        SCOPED_TRACE(a);
        // The tolerance is absolute because a relative one would fail near the zeros, such as the
        // sine at det_pi.
        EXPECT_NEAR(det_sin(a), std::sin(a), 1e-13);
        EXPECT_NEAR(det_cos(a), std::cos(a), 1e-13);
    }
}

TEST(DetMath, ArctangentCoversEveryQuadrant) {
    struct Case {
        double y, x;
    };
    // Both axes are hit in both directions, and {1e-6, -2} lies just short of a half turn, where a
    // wrong sign would show as a jump of nearly a full turn.
    const Case cases[] = {{0, 1},      {1, 1},     {1, 0},  {1, -1},  {0, -1},
                          {-1, -1},    {-1, 0},    {-1, 1}, {0.2, 5}, {5, 0.2},
                          {-3, -0.01}, {1e-6, -2}, {2, 3},  {-7, 11}, {0.3, -0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << ", " << c.x);
        EXPECT_NEAR(det_atan2(c.y, c.x), std::atan2(c.y, c.x), 1e-13);
    }
    // The origin has no direction, so its result is pinned to exactly zero.
    EXPECT_EQ(det_atan2(0.0, 0.0), 0.0);
}

TEST(Noise, RepeatsOverItsPeriod) {
    const int periods[] = {2, 4, 16, 128};
    for (int period : periods) {
        // Starting below zero checks that negative coordinates wrap as well: with period 4, -3.3
        // must match 0.7.
        for (double x = -3.3; x < 5.0; x += 0.77) {
            for (double y = 0.1; y < 4.0; y += 0.61) {
                double here = periodic_noise(99, x, y, period);
                // Adding the period can round the coordinate, so the values are compared closely,
                // not bit for bit.
                EXPECT_NEAR(here, periodic_noise(99, x + period, y, period), 1e-9);
                EXPECT_NEAR(here, periodic_noise(99, x, y - period, period), 1e-9);
            }
        }
    }
}

TEST(Noise, FractalSumTilesTheMap) {
    for (double x = 0.5; x < 256.0; x += 37.25) {
        for (double y = 0.25; y < 256.0; y += 41.5) {
            double here = torus_fbm(5, x, y, 2, 6, 0.5);
            EXPECT_NEAR(here, torus_fbm(5, x + 256.0, y, 2, 6, 0.5), 1e-9);
            EXPECT_NEAR(here, torus_fbm(5, x, y + 256.0, 2, 6, 0.5), 1e-9);
        }
    }
}

TEST(Noise, DerivativesMatchTheValues) {
    const double h = 1e-6;
    for (double x = 0.13; x < 4.0; x += 0.37) {
        for (double y = 0.29; y < 4.0; y += 0.43) {
            double dx = 0.0;
            double dy = 0.0;
            double v = periodic_noise_d(3, x, y, 4, dx, dy);
            EXPECT_NEAR(v, periodic_noise(3, x, y, 4), 1e-12);
            // The shifted calls write their slopes here, so dx and dy keep those of the unshifted
            // point.
            double ex = 0.0;
            double ey = 0.0;
            double right = periodic_noise_d(3, x + h, y, 4, ex, ey);
            double down = periodic_noise_d(3, x, y + h, 4, ex, ey);
            // A forward difference is off by an amount proportional to h, hence a looser bound
            // than for the values.
            EXPECT_NEAR(dx, (right - v) / h, 1e-4);
            EXPECT_NEAR(dy, (down - v) / h, 1e-4);
        }
    }
}

TEST(Random, SeedsGiveTheirOwnStreams) {
    std::uint64_t a = 1;
    std::uint64_t b = 1;
    std::uint64_t c = 2;
    for (int i = 0; i < 100; ++i) {
        std::uint64_t va = random_next(a);
        EXPECT_EQ(va, random_next(b));
        EXPECT_NE(va, random_next(c));
    }
    for (int i = 0; i < 1000; ++i) {
        // One itself is excluded: scaled by a count and truncated, it would give an index one past
        // the end.
        double u = random_unit(a);
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
}
