// The sky picture: a gradient from deep blue overhead to white haze at the
// horizon band, with drifting banks of cumulus that flatten toward the
// horizon. The palette is 32 gradient steps x 8 cloud states; the gradient
// is dithered so the 16-bit screen shows no bands. Columns 511 and 0 meet
// seamlessly because the cloud noise repeats every 512 columns.
#include "gen/scene.h"

#include "gen/detmath.h"
#include "gen/random.h"

#include <cmath>

namespace {

enum Field : std::uint64_t {
    field_clouds = 21,
    field_detail,
};

// A colour of the sky's gradient.
struct Stop {
    double t;
    double r, g, b;
};

} // namespace

static constexpr int gradient_steps = 32;
static constexpr int cloud_states = 8;
// Sky rows that can be shown: 15 at the top of a full-screen sky down to 254
// directly above the white band.
static constexpr int top_shown = 15;
static constexpr int horizon_row = 254;

// Colours from the horizon (t = 0) up to the zenith (t = 1).
static constexpr Stop stops[5] = {
    {0.0, 252, 253, 255}, {0.06, 226, 236, 248}, {0.22, 160, 196, 238},
    {0.55, 92, 144, 222}, {1.0, 52, 96, 196},
};

// 4 x 4 ordered-dither thresholds in [0, 1).
static constexpr double bayer[4][4] = {{0.0 / 16, 8.0 / 16, 2.0 / 16, 10.0 / 16},
                                       {12.0 / 16, 4.0 / 16, 14.0 / 16, 6.0 / 16},
                                       {3.0 / 16, 11.0 / 16, 1.0 / 16, 9.0 / 16},
                                       {15.0 / 16, 7.0 / 16, 13.0 / 16, 5.0 / 16}};

static void gradient_colour(double t, double& r, double& g, double& b) {
    for (int i = 1; i < 5; ++i) {
        if (t <= stops[i].t || i == 4) {
            double f = clamp01((t - stops[i - 1].t) / (stops[i].t - stops[i - 1].t));
            r = lerp(stops[i - 1].r, stops[i].r, f);
            g = lerp(stops[i - 1].g, stops[i].g, f);
            b = lerp(stops[i - 1].b, stops[i].b, f);
            return;
        }
    }
}

// Cloud state 0 is clear sky; 1..3 thin veils of growing opacity; 4..7 solid
// cloud from its shaded underside to its sunlit top. Near the horizon every
// cloud colour sinks into the haze.
static Rgb state_colour(int step, int state) {
    double t = static_cast<double>(step) / (gradient_steps - 1);
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    gradient_colour(t, r, g, b);
    if (state == 0) {
        return {round_channel(r), round_channel(g), round_channel(b)};
    }
    const double lit[3] = {255, 255, 255};
    const double shade[4][3] = {{168, 176, 196}, {196, 202, 218}, {226, 230, 238}, {250, 250, 252}};
    double cr = 0.0;
    double cg = 0.0;
    double cb = 0.0;
    double opacity = 1.0;
    if (state < 4) {
        cr = lit[0];
        cg = lit[1];
        cb = lit[2];
        opacity = 0.25 * state;
    } else {
        cr = shade[state - 4][0];
        cg = shade[state - 4][1];
        cb = shade[state - 4][2];
    }
    double haze = 1.0 - smoothstep(0.0, 0.5, t);
    opacity *= 1.0 - 0.6 * haze;
    return {round_channel(lerp(r, cr, opacity)), round_channel(lerp(g, cg, opacity)),
            round_channel(lerp(b, cb, opacity))};
}

// Height above the horizon of a sky row, 0 at the band and 1 at row 15.
static double elevation(int row) {
    return clamp01(static_cast<double>(horizon_row - row) / (horizon_row - top_shown));
}

// Cloud density at a column and row. Rows map onto a cloud layer seen in
// perspective: the distance into the layer grows without bound toward the
// horizon, so clouds there are thin slivers.
static double cloud_density(std::uint64_t seed, double column, double row) {
    double e = (horizon_row - row) / (horizon_row - top_shown);
    double depth = 1.2 / (e + 0.08) - 2.5 * e;
    double u = column / sky_width;
    double sum = 0.0;
    double amplitude = 1.0;
    double total = 0.0;
    int period = 6;
    for (int octave = 0; octave < 5; ++octave) {
        double v = depth * period / 6.0 + 0.37 * octave;
        sum += amplitude *
               periodic_noise(hash_mix(seed, field_clouds, static_cast<std::uint64_t>(octave)),
                              u * period, v, period);
        total += amplitude;
        amplitude *= 0.55;
        period *= 2;
    }
    return sum / total;
}

static int cloud_state(std::uint64_t seed, int column, int row) {
    const double cover = 0.06;
    double here = cloud_density(seed, column, row);
    double amount = smoothstep(cover, cover + 0.25, here);
    int veil = static_cast<int>(amount * 4.0 + bayer[row & 3][(column + 2) & 3]);
    if (veil < 4) {
        return veil;
    }
    // Solid cloud: sunlit where the density grows downwards (the top edge
    // of a cloud on screen), shaded where it thins downwards (its base).
    double above = cloud_density(seed, column, row - 3.0);
    double below = cloud_density(seed, column, row + 3.0);
    double light = clamp01(0.55 + (below - above) * 2.5);
    int shade = static_cast<int>(light * 3.999);
    return 4 + shade;
}

void make_sky(std::uint64_t seed, std::vector<std::uint8_t>& pixels, Rgb palette[256]) {
    for (int step = 0; step < gradient_steps; ++step) {
        for (int state = 0; state < cloud_states; ++state) {
            palette[step * cloud_states + state] = state_colour(step, state);
        }
    }
    pixels.assign(static_cast<std::size_t>(sky_width) * sky_rows, 0);
    for (int row = 0; row < sky_rows; ++row) {
        double e = elevation(row);
        for (int column = 0; column < sky_width; ++column) {
            double position = e * (gradient_steps - 1) + bayer[row & 3][column & 3];
            int step = static_cast<int>(clampd(std::floor(position), 0.0, gradient_steps - 1));
            int state = cloud_state(seed, column, row);
            pixels[static_cast<std::size_t>(row) * sky_width + static_cast<std::size_t>(column)] =
                static_cast<std::uint8_t>(step * cloud_states + state);
        }
    }
}
