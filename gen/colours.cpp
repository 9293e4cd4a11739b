// The colour map: each cell gets a material (water, sand, grass, meadow,
// forest, earth, rock, snow) from its height and slope, and a brightness from
// a low sun: diffuse light on the slope, soft cast shadows and a little
// darkening in hollows. The palette holds 8 materials x 32 brightness levels.
#include "gen/scene.h"

#include "gen/detmath.h"
#include "gen/random.h"

#include <cmath>

namespace {

enum Material : int {
    material_water,
    material_sand,
    material_grass,
    material_meadow,
    material_forest,
    material_earth,
    material_rock,
    material_snow,
};

// A material's colour at three brightnesses: in shadow, lit, in full sun.
struct Ramp {
    Rgb shadow, lit, bright;
};

enum Field : std::uint64_t {
    field_grain = 11,
    field_patches,
    field_trees,
    field_ripples,
    field_jitter,
};

} // namespace

static constexpr int levels = 32;

// Fog moves every colour toward white with distance, so the near colours are
// rich and a little dark; that keeps them apart once the fog pales them.
static constexpr Ramp ramps[8] = {
    {{10, 32, 70}, {30, 90, 140}, {80, 170, 185}},       // water: deep to shallow
    {{90, 76, 52}, {196, 178, 128}, {240, 226, 180}},    // sand
    {{22, 52, 18}, {70, 132, 40}, {150, 196, 80}},       // grass
    {{52, 58, 22}, {136, 140, 62}, {204, 198, 120}},     // meadow
    {{8, 30, 16}, {30, 84, 34}, {84, 136, 56}},          // forest
    {{46, 34, 26}, {120, 94, 68}, {186, 160, 120}},      // earth
    {{44, 44, 52}, {118, 114, 112}, {196, 192, 184}},    // rock
    {{120, 136, 176}, {220, 226, 236}, {255, 255, 255}}, // snow
};

// The sun, from the upper left of the map and 32 degrees up: horizontal
// direction toward it and the rise per cell of distance (tan of elevation).
static constexpr double sun_x = -0.7808688094430304; // (-0.78, -0.62) normalised
static constexpr double sun_y = -0.6246950475544243;
static constexpr double sun_rise = 0.625;
// Height bytes per cell of horizontal distance that count as a 45-degree
// slope for lighting: the voxel view shows the relief squashed, so the light
// is cast on a gentler copy of it.
static constexpr double height_per_cell = 3.2;

static Rgb mix(Rgb a, Rgb b, double t) {
    return {round_channel(lerp(a.r, b.r, t)), round_channel(lerp(a.g, b.g, t)),
            round_channel(lerp(a.b, b.b, t))};
}

static void make_palette(Rgb palette[256]) {
    const int lit_level = 22;
    for (int m = 0; m < 8; ++m) {
        for (int l = 0; l < levels; ++l) {
            Rgb c = l <= lit_level
                        ? mix(ramps[m].shadow, ramps[m].lit, static_cast<double>(l) / lit_level)
                        : mix(ramps[m].lit, ramps[m].bright,
                              static_cast<double>(l - lit_level) / (levels - 1 - lit_level));
            palette[m * levels + l] = c;
        }
    }
}

static double height_at(const Terrain& terrain, int x, int y) {
    return static_cast<double>(height_of(terrain.height, x, y));
}

static double height_bilinear(const Terrain& terrain, double x, double y) {
    const CellPoint p = cell_point(x, y);
    return lerp(lerp(height_at(terrain, p.x, p.y), height_at(terrain, p.x + 1, p.y), p.u),
                lerp(height_at(terrain, p.x, p.y + 1), height_at(terrain, p.x + 1, p.y + 1), p.u),
                p.v);
}

// Direct light on a cell's slope: the cosine between its normal and the sun.
static double diffuse(double gx, double gy) {
    double nx = -gx / height_per_cell;
    double ny = -gy / height_per_cell;
    double nz = 1.0;
    double length = det_sqrt(nx * nx + ny * ny + nz * nz);
    double sun_length = det_sqrt(1.0 + sun_rise * sun_rise);
    double d = (nx * sun_x + ny * sun_y + nz * sun_rise) / (length * sun_length);
    return d < 0.0 ? 0.0 : d;
}

// How much of the sun a cell sees past the terrain toward it: 1 in the open,
// falling softly to 0 in the shadow of a ridge.
static double sunlight(const Terrain& terrain, int x, int y) {
    double start = height_at(terrain, x, y) + 0.5;
    double open = 1.0;
    for (int step = 1; step <= 96; ++step) {
        double t = static_cast<double>(step);
        double ray = start + t * sun_rise * height_per_cell;
        if (ray > 255.0) {
            break;
        }
        double ground = height_bilinear(terrain, x + t * sun_x, y + t * sun_y);
        double clearance = (ray - ground) / (t * 0.35 * height_per_cell);
        if (clearance < open) {
            open = clearance;
        }
    }
    return clamp01(open);
}

// Positive on crests, negative in hollows, in height bytes.
static double relief_curvature(const Terrain& terrain, int x, int y) {
    double sum = 0.0;
    int count = 0;
    for (int oy = -3; oy <= 3; ++oy) {
        for (int ox = -3; ox <= 3; ++ox) {
            sum += height_at(terrain, x + ox, y + oy);
            ++count;
        }
    }
    return height_at(terrain, x, y) - sum / count;
}

static double noise_at(std::uint64_t salt, int x, int y, int period) {
    double scale = static_cast<double>(period) / 256.0;
    return periodic_noise(salt, x * scale, y * scale, period);
}

// Whether water lies within two cells: beaches line the shores only.
static bool near_water(const Terrain& terrain, int x, int y) {
    for (int oy = -2; oy <= 2; ++oy) {
        for (int ox = -2; ox <= 2; ++ox) {
            if (terrain.ground[static_cast<std::size_t>(map_index(x + ox, y + oy))] <
                static_cast<double>(terrain.sea_level)) {
                return true;
            }
        }
    }
    return false;
}

static int choose_material(const Terrain& terrain, std::uint64_t seed, int x, int y, double slope) {
    std::size_t i = static_cast<std::size_t>(map_index(x, y));
    double ground = terrain.ground[i];
    double h = height_at(terrain, x, y);
    double sea = static_cast<double>(terrain.sea_level);
    if (ground < sea) {
        return material_water;
    }
    // Borders between materials wander with the noise: broad patches, a
    // finer fringe of a few cells, and a touch of per-cell fraying.
    double jitter = hash_unit(hash_mix(seed, field_jitter), static_cast<std::uint64_t>(i)) - 0.5;
    std::uint64_t salt = hash_mix(seed, field_patches);
    double patches = noise_at(salt, x, y, 16) + 0.5 * noise_at(salt + 1, x, y, 64);
    double fringe =
        noise_at(salt + 2, x, y, 64) + 0.5 * noise_at(salt + 3, x, y, 128) + 0.3 * jitter;
    double snow_line = 196.0 + 14.0 * patches + 8.0 * fringe;
    double rock_slope = 6.5 + 1.5 * patches + 1.5 * fringe;
    if (h > snow_line + 4.0 * slope) {
        return material_snow;
    }
    if (near_water(terrain, x, y) && h < sea + 5.0 + 2.5 * fringe && slope < 3.0) {
        return material_sand;
    }
    if (slope > rock_slope || h > 175.0 + 16.0 * patches + 8.0 * fringe) {
        return h > 120.0 + 20.0 * patches ? material_rock : material_earth;
    }
    if (h > sea + 5.0 && h < 160.0 + 15.0 * fringe && patches + 0.35 * fringe > 0.05) {
        return material_forest;
    }
    if (slope > rock_slope - 1.5 + 1.0 * fringe) {
        return material_earth;
    }
    return h + 30.0 * patches + 10.0 * fringe < 90.0 ? material_grass : material_meadow;
}

static int water_level(const Terrain& terrain, std::uint64_t seed, int x, int y, double light) {
    std::size_t i = static_cast<std::size_t>(map_index(x, y));
    double depth = static_cast<double>(terrain.sea_level) - terrain.ground[i];
    double shallow = 1.0 - clamp01(depth / 14.0);
    double ripples = noise_at(hash_mix(seed, field_ripples), x, y, 128) +
                     0.5 * noise_at(hash_mix(seed, field_ripples) + 1, x, y, 32);
    double level = 9.0 + 17.0 * shallow * shallow + 3.0 * ripples - 8.0 * (1.0 - light);
    return static_cast<int>(clampd(level, 0.0, levels - 1));
}

static int land_level(const Terrain& terrain, std::uint64_t seed, int x, int y, int material,
                      double gx, double gy, double light) {
    std::size_t i = static_cast<std::size_t>(map_index(x, y));
    double grain = hash_unit(hash_mix(seed, field_grain), static_cast<std::uint64_t>(i)) - 0.5;
    double texture = 1.5 * grain + 1.5 * noise_at(hash_mix(seed, field_trees) + 1, x, y, 64);
    if (material == material_forest) {
        // Tree crowns: bright and dark spots of a few cells.
        texture = 4.0 * noise_at(hash_mix(seed, field_trees), x, y, 128) + 2.0 * grain;
    } else if (material == material_snow) {
        texture = 1.0 * grain;
    }
    double cavity = clampd(relief_curvature(terrain, x, y) * 0.25, -4.0, 3.0);
    double brightness = 0.22 + 0.9 * diffuse(gx, gy) * light;
    double level = brightness * 24.0 + texture + cavity;
    return static_cast<int>(clampd(level, 0.0, levels - 1));
}

void make_colour_map(const Terrain& terrain, std::uint64_t seed, std::vector<std::uint8_t>& cells,
                     Rgb palette[256]) {
    make_palette(palette);
    cells.assign(map_cell_count, 0);
    for (int y = 0; y < map_side; ++y) {
        for (int x = 0; x < map_side; ++x) {
            double gx = 0.5 * (height_at(terrain, x + 1, y) - height_at(terrain, x - 1, y));
            double gy = 0.5 * (height_at(terrain, x, y + 1) - height_at(terrain, x, y - 1));
            double slope = det_sqrt(gx * gx + gy * gy);
            double light = sunlight(terrain, x, y);
            int material = choose_material(terrain, seed, x, y, slope);
            int level = material == material_water
                            ? water_level(terrain, seed, x, y, light)
                            : land_level(terrain, seed, x, y, material, gx, gy, light);
            cells[static_cast<std::size_t>(map_index(x, y))] =
                static_cast<std::uint8_t>(material * levels + level);
        }
    }
}
