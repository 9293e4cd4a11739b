/*
 * Draws pseudo-random numbers and builds noise that tiles over a torus. Sequential draws advance a
 * state the caller owns, so the order of calls decides the results, while the hashes depend on
 * their arguments alone. The noise hashes the lattice corners around a point to choose gradients,
 * then blends what the four corners contribute. Corners are wrapped before hashing, so opposite
 * edges meet, and torus_fbm keeps that property by giving each octave a whole number of lattice
 * cells.
 */
#include "gen/random.h"

#include "gen/detmath.h"

std::uint64_t random_next(std::uint64_t& state) {
    // The odd increment wraps modulo 2^64 and visits each 64-bit value before repeating, so a zero
    // state works too.
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double random_unit(std::uint64_t& state) {
    // Shifting out 11 bits leaves 53, which a double holds exactly; the largest result is 1 -
    // 2^-53.
    return static_cast<double>(random_next(state) >> 11) * 0x1.0p-53;
}

double random_range(std::uint64_t& state, double lo, double hi) {
    return lo + (hi - lo) * random_unit(state);
}

std::uint64_t hash_mix(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    std::uint64_t state = a * 0xD1B54A32D192ED03ull;
    // The assignment replaces the state just advanced, so b and c enter at different rounds and
    // swapping them changes the hash.
    state = random_next(state) ^ b;
    state = random_next(state) ^ c;
    return random_next(state);
}

double hash_unit(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    return static_cast<double>(hash_mix(a, b, c) >> 11) * 0x1.0p-53;
}

// Sixteen gradient directions, unit length, spread evenly around the circle
// (cos and sin of k * 22.5 degrees written out, so no library call decides a
// byte).
static const double gradient_x[16] = {
    1.0,  0.9238795325112867,  0.7071067811865476,  0.3826834323650898,
    0.0,  -0.3826834323650898, -0.7071067811865476, -0.9238795325112867,
    -1.0, -0.9238795325112867, -0.7071067811865476, -0.3826834323650898,
    0.0,  0.3826834323650898,  0.7071067811865476,  0.9238795325112867};
static const double gradient_y[16] = {
    0.0,  0.3826834323650898,  0.7071067811865476,  0.9238795325112867,
    1.0,  0.9238795325112867,  0.7071067811865476,  0.3826834323650898,
    0.0,  -0.3826834323650898, -0.7071067811865476, -0.9238795325112867,
    -1.0, -0.9238795325112867, -0.7071067811865476, -0.3826834323650898};

// Gradient noise peaks near 0.7 in magnitude; this scales it toward [-1, 1].
static constexpr double noise_scale = 1.4142135623730951;

static int wrap_index(int i, int period) {
    // The remainder keeps the sign of i: -1 with period 4 gives -1, then 3. The period must be
    // positive.
    int r = i % period;
    return r < 0 ? r + period : r;
}

// Which of the sixteen gradients a lattice corner has.
static int gradient_at(std::uint64_t salt, int ix, int iy, int period) {
    std::uint64_t h = hash_mix(salt, static_cast<std::uint64_t>(wrap_index(ix, period)),
                               static_cast<std::uint64_t>(wrap_index(iy, period)));
    // The top four bits give 0..15, exactly the range of the gradient tables.
    return static_cast<int>(h >> 60);
}

static double corner(std::uint64_t salt, int ix, int iy, int period, double dx, double dy) {
    int k = gradient_at(salt, ix, iy, period);
    // Dot product of the gradient and the offset from the corner, so the noise is zero on lattice
    // points.
    return gradient_x[k] * dx + gradient_y[k] * dy;
}

double periodic_noise(std::uint64_t salt, double x, double y, int period) {
    const CellPoint p = cell_point(x, y);
    const double dx = p.u;
    const double dy = p.v;
    double n00 = corner(salt, p.x, p.y, period, dx, dy);
    double n10 = corner(salt, p.x + 1, p.y, period, dx - 1.0, dy);
    double n01 = corner(salt, p.x, p.y + 1, period, dx, dy - 1.0);
    double n11 = corner(salt, p.x + 1, p.y + 1, period, dx - 1.0, dy - 1.0);
    double u = fade(dx);
    double v = fade(dy);
    return noise_scale * lerp(lerp(n00, n10, u), lerp(n01, n11, u), v);
}

double periodic_noise_d(std::uint64_t salt, double x, double y, int period, double& ddx,
                        double& ddy) {
    const CellPoint p = cell_point(x, y);
    const double dx = p.u;
    const double dy = p.v;
    int corners[4];
    const int cx[4] = {0, 1, 0, 1};
    const int cy[4] = {0, 0, 1, 1};
    double value[4];
    for (int c = 0; c < 4; ++c) {
        corners[c] = gradient_at(salt, p.x + cx[c], p.y + cy[c], period);
        value[c] = gradient_x[corners[c]] * (dx - cx[c]) + gradient_y[corners[c]] * (dy - cy[c]);
    }
    const double* gx = gradient_x;
    const double* gy = gradient_y;
    int a = corners[0], b = corners[1], c = corners[2], d = corners[3];
    double u = fade(dx);
    double v = fade(dy);
    // Slope of 6t^5 - 15t^4 + 10t^3, which has to match fade. It vanishes at 0 and 1, so
    // derivatives join across cells.
    double du = 30.0 * dx * dx * (dx - 1.0) * (dx - 1.0);
    double dv = 30.0 * dy * dy * (dy - 1.0) * (dy - 1.0);
    double k = value[0] - value[1] - value[2] + value[3];
    // The nested lerps of periodic_noise multiplied out, equal up to rounding, which makes the
    // derivatives below easy to read off.
    double n = value[0] + u * (value[1] - value[0]) + v * (value[2] - value[0]) + u * v * k;
    // Product rule: the blended corner gradients, plus the change of the weight u times the
    // difference it blends.
    ddx = gx[a] + u * (gx[b] - gx[a]) + v * (gx[c] - gx[a]) +
          u * v * (gx[a] - gx[b] - gx[c] + gx[d]) + du * (v * k + value[1] - value[0]);
    ddy = gy[a] + u * (gy[b] - gy[a]) + v * (gy[c] - gy[a]) +
          u * v * (gy[a] - gy[b] - gy[c] + gy[d]) + dv * (u * k + value[2] - value[0]);
    ddx *= noise_scale;
    ddy *= noise_scale;
    return noise_scale * n;
}

double torus_fbm(std::uint64_t salt, double x, double y, int first_period, int octaves,
                 double gain) {
    double sum = 0.0;
    double amplitude = 1.0;
    double total = 0.0;
    int period = first_period;
    for (int octave = 0; octave < octaves; ++octave) {
        double scale = static_cast<double>(period) / 256.0;
        sum += amplitude * periodic_noise(salt + static_cast<std::uint64_t>(octave) * 0x51ED27ull,
                                          x * scale, y * scale, period);
        total += amplitude;
        amplitude *= gain;
        period *= 2;
    }
    // Three octaves at gain 0.5 divide by 1.75. At least one octave is needed, or this is 0 / 0.
    return sum / total;
}
