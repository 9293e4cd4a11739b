// The quantiser on pictures made here: a photograph-like landscape texture
// (smooth regions, edges and grain), smooth gradients that hold all 65536
// cells as different colours, and pictures that already have few colours.
#include "gen/detmath.h"
#include "gen/random.h"
#include "import/import.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds test pictures in memory, runs them through quantise() and checks the indices and the
// 256-entry palette it fills. The picture makers return pixels row by row, so a pixel's index is y
// * width + x. The shown() helper turns indices and palette back into pixels, which
// mean_channel_error() compares with the source. The tests cover the error on pictures with many
// colours, an exact result for 200 colours, and equal output from two runs.
std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

// Fields and forest and rock with soft borders, lit by a noise "sun", and
// per-pixel grain: many thousands of distinct colours in clusters, as in a
// photograph of land.
std::vector<Rgb> photograph_like(int width, int height) {
    std::vector<Rgb> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Scales positions to 0..256 for any picture size, so the 512-wide picture holds the
            // same land stretched, at half a unit per pixel. The grain below uses raw x and y
            // instead and so stays per pixel.
            const double u = x * 256.0 / width;
            const double v = y * 256.0 / height;
            const double kind = torus_fbm(11, u, v, 4, 4, 0.5);
            const double light = 0.75 + 0.5 * torus_fbm(12, u, v, 8, 3, 0.5);
            const double grain =
                18.0 *
                (hash_unit(13, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)) - 0.5);
            double r = 0, g = 0, b = 0;
            if (kind < -0.15) { // forest
                r = 40, g = 90, b = 35;
            } else if (kind < 0.2) { // fields
                r = 150, g = 160, b = 70;
            } else { // rock
                r = 130, g = 120, b = 115;
            }
            // Each region's hue drifts across the land, as soil and
            // vegetation do.
            r += 45.0 * torus_fbm(14, u, v, 8, 4, 0.6);
            g += 45.0 * torus_fbm(15, u, v, 8, 4, 0.6);
            b += 30.0 * torus_fbm(16, u, v, 8, 4, 0.6);
            // Light and grain can push a value out of the byte range; channel() rounds and then
            // clamps, so 12.5 gives 13, -3.2 gives 0 and 255.7 gives 255.
            pixels.push_back({channel(r * light + grain), channel(g * light + grain),
                              channel(b * light + grain * 0.7)});
        }
    }
    return pixels;
}

// Both sides must be at least 2, as the divisors are width - 1 and height - 1. At 256 by 256 red
// equals x and green equals y, so no two cells share a colour; cell (10, 21) is (10, 21, 15).
std::vector<Rgb> gradient(int width, int height) {
    std::vector<Rgb> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back({static_cast<std::uint8_t>(x * 255 / (width - 1)),
                              static_cast<std::uint8_t>(y * 255 / (height - 1)),
                              static_cast<std::uint8_t>((x + y) * 255 / (width + height - 2))});
        }
    }
    return pixels;
}

// A byte index cannot pass 255, so the lookup stays in bounds as long as the caller hands over all
// 256 entries.
std::vector<Rgb> shown(const std::vector<std::uint8_t>& indices, const Rgb palette[256]) {
    std::vector<Rgb> out;
    for (std::uint8_t i : indices) {
        out.push_back(palette[i]);
    }
    return out;
}

} // namespace

TEST(Quantise, PhotographsAndGradientsKeepAMeanErrorOfAFewLevels) {
    const struct {
        const char* name;
        std::vector<Rgb> pixels;
        double most_error;
    } cases[] = {
        {"photograph-like map", photograph_like(256, 256), 4.0},
        {"photograph-like sky size", photograph_like(512, 256), 4.0},
        {"RGB gradient over 65536 cells", gradient(256, 256), 4.5},
        {"grey ramp with a colour ramp",
         [] {
             std::vector<Rgb> p = gradient(256, 256);
             // Even cells turn grey with their red value, giving 128 greys (0, 2, ... 254) among
             // 32768 distinct colours.
             for (std::size_t i = 0; i < p.size(); i += 2) {
                 p[i] = {p[i].r, p[i].r, p[i].r};
             }
             return p;
         }(),
         4.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> indices;
        Rgb palette[256];
        quantise(c.pixels, indices, palette);
        // Stops here on a wrong count, because the code below pairs indices with pixels by
        // position.
        ASSERT_EQ(indices.size(), c.pixels.size());
        const double error = mean_channel_error(c.pixels, shown(indices, palette));
        std::printf("  %s: mean error %.3f per channel\n", c.name, error);
        EXPECT_LE(error, c.most_error);
        // Every pixel shows the nearest palette colour.
        for (std::size_t p = 0; p < c.pixels.size(); p += 97) {
            auto d2 = [&](const Rgb& q) {
                const int dr = q.r - c.pixels[p].r;
                const int dg = q.g - c.pixels[p].g;
                const int db = q.b - c.pixels[p].b;
                return dr * dr + dg * dg + db * db;
            };
            int best = d2(palette[0]);
            for (int k = 1; k < 256; ++k) {
                best = std::min(best, d2(palette[k]));
            }
            // Compares distances, not indices, so either of two equally near entries passes.
            EXPECT_EQ(d2(palette[indices[p]]), best) << "pixel " << p;
        }
    }
}

TEST(Quantise, AFewColoursAreKeptExactly) {
    std::vector<Rgb> pixels;
    for (int i = 0; i < 65536; ++i) {
        // 7919 shares no factor with 200, so any 200 successive pixels hold all 200 colours in
        // scattered order. The largest product, about 519 million, fits an int.
        const int k = (i * 7919) % 200;
        pixels.push_back({static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                          static_cast<std::uint8_t>(k * 3 % 256)});
    }
    std::vector<std::uint8_t> indices;
    Rgb palette[256];
    quantise(pixels, indices, palette);
    EXPECT_EQ(mean_channel_error(pixels, shown(indices, palette)), 0.0);
    // The colours must fill the first 200 entries and leave the rest black; none of them is black
    // itself, since green is at least 56.
    for (int k = 200; k < 256; ++k) {
        EXPECT_EQ(palette[k].r + palette[k].g + palette[k].b, 0) << "unused entry " << k;
    }
}

TEST(Quantise, TheSamePictureGivesTheSameBytes) {
    const std::vector<Rgb> pixels = photograph_like(128, 128);
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
    Rgb palette_a[256];
    Rgb palette_b[256];
    quantise(pixels, first, palette_a);
    quantise(pixels, second, palette_b);
    EXPECT_EQ(first, second);
    // Compares the whole palette, including entries that no pixel uses.
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(palette_a[k].r, palette_b[k].r);
        EXPECT_EQ(palette_a[k].g, palette_b[k].g);
        EXPECT_EQ(palette_a[k].b, palette_b[k].b);
    }
}
