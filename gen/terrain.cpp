// The height map: warped fractal noise with ridged mountain ranges, worn down
// by simulated rain, then shaped so that water, plains, hills and peaks all
// take their share of the 0..255 range. Everything lives on the 256-cell
// torus, so the map tiles without a seam.
#include "gen/scene.h"

#include "gen/detmath.h"
#include "gen/random.h"

#include <algorithm>
#include <cmath>

namespace {

// Salts that pick independent noise fields from one seed.
enum Field : std::uint64_t {
    // These numbers feed the hash, so renumbering them changes the terrain of existing seeds.
    field_warp_x = 1,
    field_warp_y,
    field_base,
    field_ridges,
    field_ranges,
    field_crests,
    field_drops,
};

} // namespace

static std::uint64_t salt(std::uint64_t seed, Field field) {
    return hash_mix(seed, field);
}

// Fractal noise whose finer octaves fade where the coarser ones are steep:
// slopes stay smooth and crests and valley floors gather the detail, much as
// weathering leaves them.
static double weathered(std::uint64_t s, double x, double y, int first_period, int octaves,
                        double steepness) {
    double sum = 0.0;
    double amplitude = 1.0;
    double total = 0.0;
    double slope_x = 0.0;
    double slope_y = 0.0;
    int period = first_period;
    for (int octave = 0; octave < octaves; ++octave) {
        double scale = static_cast<double>(period) / 256.0;
        double nx = 0.0;
        double ny = 0.0;
        double n = periodic_noise_d(s + static_cast<std::uint64_t>(octave), x * scale, y * scale,
                                    period, nx, ny);
        // The slope includes the current octave and is measured per lattice unit, so finer octaves
        // do not count as steeper merely for their frequency.
        slope_x += nx * amplitude;
        slope_y += ny * amplitude;
        // With steepness 1, a squared slope of 1 halves this octave and a squared slope of 3
        // quarters it.
        sum += amplitude * n / (1.0 + steepness * (slope_x * slope_x + slope_y * slope_y));
        total += amplitude;
        amplitude *= 0.5;
        period *= 2;
    }
    // The total counts undamped amplitudes, so damping lowers the result on steep ground instead
    // of being normalised away.
    return sum / total;
}

// Sharp crest lines where the noise crosses zero: mountain ranges. Each
// finer octave is weighted by the one above, so detail gathers on the
// crests.
static double crest_lines(std::uint64_t s, double x, double y) {
    double sum = 0.0;
    double weight = 1.0;
    double amplitude = 1.0;
    double total = 0.0;
    int period = 3;
    for (int octave = 0; octave < 4; ++octave) {
        double scale = static_cast<double>(period) / 256.0;
        double n =
            periodic_noise(s + static_cast<std::uint64_t>(octave), x * scale, y * scale, period);
        // This peaks at 1 where the noise is zero; squaring then narrows the peak into a ridge.
        double r = 1.0 - std::fabs(n);
        r = r * r * weight;
        // A ridge value of 2/3 or more passes full weight to the next octave, while 0.4 passes
        // 0.6.
        weight = clamp01(r * 1.5);
        sum += r * amplitude;
        total += amplitude;
        amplitude *= 0.45;
        period *= 2;
    }
    return sum / total;
}

// Fills a field already sized to the map with heights in no fixed range; make_terrain rescales
// them. Only the mountains and crest lines use the warped position, and a warp past the map's edge
// is harmless because the noise repeats there.
static void raw_relief(std::uint64_t seed, std::vector<double>& field) {
    const std::uint64_t warp_x = salt(seed, field_warp_x);
    const std::uint64_t warp_y = salt(seed, field_warp_y);
    const std::uint64_t base = salt(seed, field_base);
    const std::uint64_t ridges = salt(seed, field_ridges);
    const std::uint64_t ranges = salt(seed, field_ranges);
    const std::uint64_t crests = salt(seed, field_crests);
    for (int y = 0; y < map_side; ++y) {
        for (int x = 0; x < map_side; ++x) {
            double px = static_cast<double>(x);
            double py = static_cast<double>(y);
            // A gentle warp bends straight noise features into winding ones.
            double wx = px + 14.0 * torus_fbm(warp_x, px, py, 4, 3, 0.5);
            double wy = py + 14.0 * torus_fbm(warp_y, px, py, 4, 3, 0.5);
            double lowland = torus_fbm(base, px, py, 2, 3, 0.5);
            double mountains = weathered(ridges, wx, wy, 4, 7, 1.0);
            // Low ground gets a mask of 0, which removes mountains and crests together and leaves
            // the gentle lowland term alone.
            double mask = smoothstep(-0.25, 0.4, lowland);
            double range = mask * smoothstep(-0.1, 0.4, torus_fbm(ranges, px, py, 2, 2, 0.5));
            double crest = crest_lines(crests, wx, wy);
            // The constant 0.5 lifts masked land as a whole, so mountains stand on raised ground
            // even where their own noise is negative.
            field[static_cast<std::size_t>(map_index(x, y))] =
                0.6 * lowland + mask * (0.5 + 0.9 * mountains) + 0.8 * range * crest;
        }
    }
}

// ---- Erosion ------------------------------------------------------------------
//
// Rain drops run downhill on the torus, picking up soil where they speed up
// and dropping it where they slow, which carves branching valleys and leaves
// flat valley floors.

namespace {

// One drop's state, changed at each step of run_drop. Sediment is in the same units as the field's
// heights.
struct Drop {
    double x, y;   // position in cells, unwrapped
    double dx, dy; // direction of travel
    double speed;
    double water;
    double sediment;
};

// A cell's offset from the brush centre and its share of the soil removed; the shares add up to 1.
struct BrushCell {
    int ox, oy;
    double weight;
};

} // namespace

static constexpr int brush_radius = 3;

static std::vector<BrushCell> make_brush() {
    std::vector<BrushCell> brush;
    double total = 0.0;
    for (int oy = -brush_radius; oy <= brush_radius; ++oy) {
        for (int ox = -brush_radius; ox <= brush_radius; ++ox) {
            double d = det_sqrt(static_cast<double>(ox * ox + oy * oy));
            // The weight falls linearly with distance: 3 at the centre, 2 one cell away, about
            // 0.17 at (2, 2), and 0 at (3, 0), which is left out.
            double w = static_cast<double>(brush_radius) - d;
            if (w > 0.0) {
                brush.push_back({ox, oy, w});
                total += w;
            }
        }
    }
    for (BrushCell& cell : brush) {
        cell.weight /= total;
    }
    return brush;
}

// Height and gradient at a point by bilinear interpolation of the 4 cells.
static double sample(const std::vector<double>& field, double x, double y, double& gx, double& gy) {
    const CellPoint p = cell_point(x, y);
    const int ix = p.x;
    const int iy = p.y;
    const double u = p.u;
    const double v = p.v;
    double h00 = field[static_cast<std::size_t>(map_index(ix, iy))];
    double h10 = field[static_cast<std::size_t>(map_index(ix + 1, iy))];
    double h01 = field[static_cast<std::size_t>(map_index(ix, iy + 1))];
    double h11 = field[static_cast<std::size_t>(map_index(ix + 1, iy + 1))];
    // Each slope is the height difference across the cell, blended along the other axis, so it is
    // in height per cell.
    gx = (h10 - h00) * (1.0 - v) + (h11 - h01) * v;
    gy = (h01 - h00) * (1.0 - u) + (h11 - h10) * u;
    return h00 * (1.0 - u) * (1.0 - v) + h10 * u * (1.0 - v) + h01 * (1.0 - u) * v + h11 * u * v;
}

// Shares the soil among the four cells that sample reads, by the same weights. They sum to 1, so
// the whole amount lands on the map.
static void deposit(std::vector<double>& field, double x, double y, double amount) {
    const CellPoint p = cell_point(x, y);
    const int ix = p.x;
    const int iy = p.y;
    const double u = p.u;
    const double v = p.v;
    field[static_cast<std::size_t>(map_index(ix, iy))] += amount * (1.0 - u) * (1.0 - v);
    field[static_cast<std::size_t>(map_index(ix + 1, iy))] += amount * u * (1.0 - v);
    field[static_cast<std::size_t>(map_index(ix, iy + 1))] += amount * (1.0 - u) * v;
    field[static_cast<std::size_t>(map_index(ix + 1, iy + 1))] += amount * u * v;
}

// Takes soil from a wider area than deposit fills, so a drop wears a smooth channel rather than a
// one-cell pit. The brush is centred on the whole cell and ignores the fraction.
static void erode_at(std::vector<double>& field, const std::vector<BrushCell>& brush, double x,
                     double y, double amount) {
    const int ix = floor_cell(x);
    const int iy = floor_cell(y);
    for (const BrushCell& cell : brush) {
        field[static_cast<std::size_t>(map_index(ix + cell.ox, iy + cell.oy))] -=
            amount * cell.weight;
    }
}

// Follows a private copy of the drop for up to 30 steps. Each step turns it downhill, moves it,
// and exchanges soil at the position it just left, judged by the height difference between the two
// points. Soil still carried at the end is not put back.
static void run_drop(std::vector<double>& field, const std::vector<BrushCell>& brush, Drop drop) {
    const double inertia = 0.05;
    const double capacity_factor = 4.0;
    const double min_capacity = 0.01;
    const double erode_rate = 0.3;
    const double deposit_rate = 0.3;
    const double evaporation = 0.01;
    const double gravity = 4.0;
    for (int step = 0; step < 30; ++step) {
        double gx = 0.0;
        double gy = 0.0;
        double old_height = sample(field, drop.x, drop.y, gx, gy);
        // The new direction is 5% the old one and 95% downhill, so drops follow the slope closely
        // but do not turn entirely at once.
        drop.dx = drop.dx * inertia - gx * (1.0 - inertia);
        drop.dy = drop.dy * inertia - gy * (1.0 - inertia);
        double length = det_sqrt(drop.dx * drop.dx + drop.dy * drop.dy);
        // On flat ground there is no direction to normalise, and dividing by the length would
        // fail.
        if (length < 1e-9) {
            return;
        }
        // Unit length makes each step one cell long however steep the slope is.
        drop.dx /= length;
        drop.dy /= length;
        double old_x = drop.x;
        double old_y = drop.y;
        drop.x += drop.dx;
        drop.y += drop.dy;
        double new_height = sample(field, drop.x, drop.y, gx, gy);
        double delta = new_height - old_height;
        // Descending makes delta negative and the capacity positive: a fall of 0.02 at speed 1 and
        // water 1 allows 0.08. Flat or rising steps get the minimum.
        double capacity =
            std::max(-delta * drop.speed * drop.water * capacity_factor, min_capacity);
        if (drop.sediment > capacity || delta > 0.0) {
            // Moving uphill means the drop left a hollow, which it fills no higher than the point
            // ahead. Otherwise it sheds 30% of its excess.
            double amount = delta > 0.0 ? std::min(delta, drop.sediment)
                                        : (drop.sediment - capacity) * deposit_rate;
            drop.sediment -= amount;
            deposit(field, old_x, old_y, amount);
        } else {
            // Capped by the fall so the drop does not dig below the point it moves to: capacity
            // 0.08 with no sediment asks for 0.024, but a fall of 0.02 limits it to 0.02.
            double amount = std::min((capacity - drop.sediment) * erode_rate, -delta);
            erode_at(field, brush, old_x, old_y, amount);
            drop.sediment += amount;
        }
        // Falling 0.02 from speed 1 gives sqrt(1.08). A climb can make the term negative, hence
        // the floor at zero before the root.
        drop.speed = det_sqrt(std::max(0.0, drop.speed * drop.speed - delta * gravity));
        drop.water *= 1.0 - evaporation;
    }
}

static void erode(std::uint64_t seed, std::vector<double>& field, int drops) {
    const std::vector<BrushCell> brush = make_brush();
    std::uint64_t state = salt(seed, field_drops);
    // Drops run one after another on the same field, so later ones follow channels cut earlier,
    // and their order affects the result.
    for (int i = 0; i < drops; ++i) {
        Drop drop{};
        drop.x = random_range(state, 0.0, 256.0);
        drop.y = random_range(state, 0.0, 256.0);
        drop.speed = 1.0;
        drop.water = 1.0;
        run_drop(field, brush, drop);
    }
}

// ---- Shaping ------------------------------------------------------------------

// The value below which the given fraction of cells lie.
static double quantile(const std::vector<double>& field, double fraction) {
    std::vector<double> sorted = field;
    std::sort(sorted.begin(), sorted.end());
    // Fraction 0 picks the minimum and 1 the maximum; positions between are rounded down. The
    // field must not be empty, since the size minus one would wrap.
    std::size_t at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

// Fills in puddles: water bodies of a few cells read as stray beaches from
// the air, so they become land at the water's level.
static void drain_ponds(std::vector<double>& ground, int sea_level) {
    const std::size_t smallest_lake = 80;
    const double sea = static_cast<double>(sea_level);
    std::vector<std::uint8_t> seen(ground.size(), 0);
    std::vector<int> stack;
    std::vector<int> body;
    for (int start = 0; start < map_cell_count; ++start) {
        if (seen[static_cast<std::size_t>(start)] != 0 ||
            ground[static_cast<std::size_t>(start)] >= sea) {
            continue;
        }
        body.clear();
        stack.assign(1, start);
        // Cells are marked when pushed, not when popped, so no cell enters the stack or the body
        // count twice.
        seen[static_cast<std::size_t>(start)] = 1;
        while (!stack.empty()) {
            int cell = stack.back();
            stack.pop_back();
            body.push_back(cell);
            const int x = cell % map_side;
            const int y = cell / map_side;
            // Neighbours wrap around the map, so a lake lying across an edge is measured as one
            // body.
            const int next[4] = {map_index(x + 1, y), map_index(x - 1, y), map_index(x, y + 1),
                                 map_index(x, y - 1)};
            for (int n : next) {
                if (seen[static_cast<std::size_t>(n)] == 0 &&
                    ground[static_cast<std::size_t>(n)] < sea) {
                    seen[static_cast<std::size_t>(n)] = 1;
                    stack.push_back(n);
                }
            }
        }
        // A body of 79 cells is filled and one of 80 stays. Filled cells sit exactly at sea level,
        // which no longer counts as below it.
        if (body.size() < smallest_lake) {
            for (int cell : body) {
                ground[static_cast<std::size_t>(cell)] = sea;
            }
        }
    }
}

// Builds relief, erodes it, then maps it to the byte scale. The ground keeps its depth under
// water, while the height bytes are flattened there.
void make_terrain(std::uint64_t seed, Terrain& terrain) {
    std::vector<double> field(map_cell_count);
    raw_relief(seed, field);
    // Erosion works on heights scaled to 0..1.
    double lo = quantile(field, 0.0);
    double hi = quantile(field, 1.0);
    for (double& h : field) {
        // The rates and minimum capacity in run_drop are fixed numbers, so their effect depends on
        // this 0..1 scale.
        h = (h - lo) / (hi - lo);
    }
    erode(seed, field, 30000);

    const double water_fraction = 0.16;
    const int sea_level = 24;
    // Measured after erosion, which has moved the heights, so the water share holds for the final
    // land.
    double sea = quantile(field, water_fraction);
    // Leaving out the topmost 0.05% keeps a few extreme peaks from squeezing all other land
    // downwards; those cells clamp to full height.
    double top = quantile(field, 0.9995);
    double bottom = quantile(field, 0.0);
    terrain.height.assign(map_cell_count, 0);
    terrain.ground.assign(map_cell_count, 0.0);
    terrain.sea_level = sea_level;
    for (int i = 0; i < map_cell_count; ++i) {
        double h = field[static_cast<std::size_t>(i)];
        double g = 0.0;
        if (h < sea) {
            // The seabed runs linearly from 0 at the lowest cell to 24 at the shore. Reaching this
            // branch implies sea > bottom, so the divisor is not zero.
            g = static_cast<double>(sea_level) * (h - bottom) / (sea - bottom);
        } else {
            // Above the sea the land rises slowly at first (shores and
            // plains), faster in the mountains.
            double t = clamp01((h - sea) / (top - sea));
            // Halfway up, t = 0.5 gives 0.3375 and a ground of about 102.6, where a straight line
            // would give 140.
            double shaped = t * (0.35 + 0.65 * t);
            // The extra 1 starts land at 25, clear of the water byte 24, and t = 1 reaches exactly
            // 255.
            g = static_cast<double>(sea_level) + 1.0 + shaped * (254.0 - sea_level);
        }
        terrain.ground[static_cast<std::size_t>(i)] = clampd(g, 0.0, 255.0);
    }
    drain_ponds(terrain.ground, sea_level);
    for (int i = 0; i < map_cell_count; ++i) {
        // The fraction is cut off, so land at 25.9 becomes 25, still above the water; anything
        // under sea level is raised to it.
        int byte = static_cast<int>(terrain.ground[static_cast<std::size_t>(i)]);
        terrain.height[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(byte < sea_level ? sea_level : byte);
    }
}
