// The camera path. The planned route (route.cpp) is smoothed until its turns
// are calm and walked at a steady speed; the altitude is a taut line over the
// terrain just clear of it, the heading the direction of travel, and the
// horizon row rises and falls gently with climbs and dives. The result is
// flown with the demo's own spline and raised where it comes too close to
// the ground.
#include "gen/scene.h"

#include "gen/detmath.h"
#include "gen/random.h"
#include "gen/route.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Flight tuning.
static constexpr int key_spacing_ms = 1000;
static constexpr double cells_per_second = 5.5;
// Height of the camera over the highest ground near it, in altitude units
// (a height byte is 2 units).
static constexpr double cruise_clearance = 24.0;
static constexpr int base_horizon = 96;
// Heading units the camera may turn between keys (about 21 degrees).
static constexpr double max_turn_per_key = 240.0;

// ---- Altitude and horizon -----------------------------------------------------

// The ground the camera must clear at a point, in altitude units: the cells
// near it, with ground a few cells to the side counting a little less, so
// the camera rises when it passes close to a slope instead of grazing it.
static double ground_around(const std::vector<std::uint8_t>& height, Point p) {
    const int radius = 8;
    const double fall_per_cell = 5.0;
    const int cx = floor_cell(p.x);
    const int cy = floor_cell(p.y);
    double highest = 0.0;
    for (int oy = -radius; oy <= radius; ++oy) {
        for (int ox = -radius; ox <= radius; ++ox) {
            double d = det_sqrt(static_cast<double>(ox * ox + oy * oy));
            double h =
                2.0 * height_of(height, cx + ox, cy + oy) - fall_per_cell * std::max(0.0, d - 1.5);
            highest = std::max(highest, h);
        }
    }
    return highest;
}

// The altitude each key needs: clear of the ground near it and of the
// ground along the route around it, ground further ahead or behind counting
// less with distance, so the camera starts to climb well before a ridge and
// levels out gently after it instead of facing a wall or diving.
static std::vector<double> needed_altitude(const std::vector<std::uint8_t>& height,
                                           const std::vector<Point>& fine, double fine_spacing,
                                           const std::vector<double>& key_arc) {
    std::vector<double> need(key_arc.size(), 0.0);
    const double ahead = 40.0;
    const double behind = 12.0;
    const double near_ahead = 6.0;
    const double near_behind = 2.0;
    const double climb_per_cell = 1.8;
    for (std::size_t k = 0; k < key_arc.size(); ++k) {
        double highest = 0.0;
        for (double s = key_arc[k] - behind; s <= key_arc[k] + ahead; s += 1.0) {
            double index = clampd(s / fine_spacing, 0.0, static_cast<double>(fine.size() - 1));
            double away = s > key_arc[k] ? std::max(0.0, s - key_arc[k] - near_ahead)
                                         : std::max(0.0, key_arc[k] - s - near_behind);
            highest =
                std::max(highest, ground_around(height, fine[static_cast<std::size_t>(index)]) -
                                      climb_per_cell * away);
        }
        need[k] = highest + cruise_clearance;
    }
    return need;
}

// The altitude at which the near ground straight ahead stays low in the
// picture: ground D cells ahead that is above the camera shows above the
// horizon row by about 43 rows per unit of height over D, so keeping it below
// 0.6 * D units keeps a close slope from rising more than ~25 rows and
// filling the view.
static double view_need(const std::vector<std::uint8_t>& height, Point at, double heading) {
    const double offsets[5] = {-227.0, -114.0, 0.0, 114.0, 227.0}; // about +-20 degrees
    double highest = 0.0;
    for (double offset : offsets) {
        double radians = (heading + offset) * 3.14 / 2048.0;
        double dx = det_cos(radians);
        double dy = det_sin(radians);
        for (int d = 2; d <= 16; ++d) {
            int x = floor_cell(at.x + d * dx);
            int y = floor_cell(at.y + d * dy);
            highest = std::max(highest, 2.0 * height_of(height, x, y) - 0.6 * d);
        }
    }
    return highest;
}

// A taut line over the needed altitudes: smoothing that never dips below.
static std::vector<double> taut_altitude(const std::vector<double>& need) {
    std::vector<double> z = need;
    std::vector<double> next = z;
    for (int pass = 0; pass < 200; ++pass) {
        for (std::size_t i = 0; i < z.size(); ++i) {
            double before = z[i == 0 ? 0 : i - 1];
            double after = z[i + 1 < z.size() ? i + 1 : i];
            next[i] = std::max(need[i], 0.25 * before + 0.5 * z[i] + 0.25 * after);
        }
        z.swap(next);
    }
    return z;
}

// The horizon row: a little higher on screen (looking down) in dives, lower
// (looking up) in climbs, with a slow sway of its own, eased so that it
// drifts rather than jumps.
static std::vector<double> horizon_rows(const std::vector<double>& z) {
    std::vector<double> rows(z.size(), base_horizon);
    for (std::size_t i = 0; i < z.size(); ++i) {
        double before = z[i == 0 ? 0 : i - 1];
        double after = z[i + 1 < z.size() ? i + 1 : i];
        double climb = 0.5 * (after - before); // units per key
        double sway = 6.0 * det_sin(2.0 * det_pi * static_cast<double>(i) / 29.0);
        rows[i] = base_horizon + clampd(climb * 1.2, -20.0, 20.0) + sway;
    }
    std::vector<double> next = rows;
    for (int pass = 0; pass < 6; ++pass) {
        for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
            next[i] = 0.25 * rows[i - 1] + 0.5 * rows[i] + 0.25 * rows[i + 1];
        }
        rows.swap(next);
    }
    return rows;
}

// ---- Keys -----------------------------------------------------------------------

// A whole number that a float holds exactly (and "%f" reads back exactly).
static float exact_float(double v) {
    double whole = std::floor(v + 0.5);
    // Above 2^24 floats step by 2 or more; round to a multiple of that step.
    double step = 1.0;
    while (std::fabs(whole) >= 16777216.0 * step) {
        step *= 2.0;
    }
    whole = step * std::floor(whole / step + 0.5);
    return static_cast<float>(whole);
}

static std::vector<double> unwrapped_headings(const std::vector<Point>& at) {
    std::vector<double> headings(at.size(), 0.0);
    for (std::size_t i = 0; i < at.size(); ++i) {
        std::size_t a = i == 0 ? 0 : i - 1;
        std::size_t b = i + 1 < at.size() ? i + 1 : i;
        // x steps by the cosine, y (rows downward) by the sine; 3.14 / 2048
        // radian per unit.
        double radians = det_atan2(at[b].y - at[a].y, at[b].x - at[a].x);
        double units = radians * 2048.0 / 3.14;
        if (i > 0) {
            while (units - headings[i - 1] > 2048.0) {
                units -= 4096.0;
            }
            while (units - headings[i - 1] < -2048.0) {
                units += 4096.0;
            }
        }
        headings[i] = units;
    }
    return headings;
}

static double sharpest_turn(const std::vector<double>& headings) {
    double sharpest = 0.0;
    for (std::size_t i = 1; i < headings.size(); ++i) {
        sharpest = std::max(sharpest, std::fabs(headings[i] - headings[i - 1]));
    }
    return sharpest;
}

namespace {

// Marks the two keys around each moment that came too close.
struct LowContext {
    std::vector<int>* raise; // per key: 1 when it is to be lifted
    int spacing_ms;
};

} // namespace

static void collect_low(void* context, std::uint32_t ms) {
    LowContext& low = *static_cast<LowContext*>(context);
    std::size_t key = ms / static_cast<std::uint32_t>(low.spacing_ms);
    std::vector<int>& raise = *low.raise;
    for (std::size_t k = key; k <= key + 1 && k < raise.size(); ++k) {
        raise[k] = 1;
    }
}

bool lift_until_clear(const std::vector<std::uint8_t>& height, FlightPath& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::vector<int> raise(path.keys.size(), 0);
        LowContext context{&raise, path.spacing_ms};
        ClearanceReport report = check_clearance(height, path, collect_low, &context);
        if (report.least_margin >= clearance_margin) {
            return true;
        }
        for (std::size_t k = 0; k < raise.size(); ++k) {
            if (raise[k] != 0) {
                path.keys[k].z = exact_float(static_cast<double>(path.keys[k].z) + 2.0 * 65536.0);
            }
        }
    }
    return false;
}

bool make_flight_path(const std::vector<std::uint8_t>& height, std::uint64_t seed, int duration_s,
                      FlightPath& path, std::string& reason) {
    int sea = 255;
    for (std::uint8_t h : height) {
        sea = std::min(sea, static_cast<int>(h));
    }
    const double length = cells_per_second * duration_s;
    std::vector<Point> route = plan_route(height, sea, seed, length);
    const double fine_spacing = 0.5;
    std::vector<Point> fine = resample(route, fine_spacing);
    // Smooth until no turn is sharper than the limit: wide, calm curves.
    const int keys = duration_s * 1000 / key_spacing_ms + 1;
    std::vector<double> arc(static_cast<std::size_t>(keys));
    std::vector<Point> at(static_cast<std::size_t>(keys));
    std::vector<double> headings;
    smooth(fine, 400);
    for (int round = 0; round < 16; ++round) {
        fine = resample(fine, fine_spacing);
        if (route_length(fine) < length) {
            reason = "the planned route is too short";
            return false;
        }
        for (int k = 0; k < keys; ++k) {
            double s = length * k / (keys - 1);
            arc[static_cast<std::size_t>(k)] = s;
            at[static_cast<std::size_t>(k)] =
                fine[std::min(fine.size() - 1, static_cast<std::size_t>(s / fine_spacing))];
        }
        headings = unwrapped_headings(at);
        if (sharpest_turn(headings) <= max_turn_per_key) {
            break;
        }
        smooth(fine, 300);
    }
    std::vector<double> need = needed_altitude(height, fine, fine_spacing, arc);
    for (std::size_t k = 0; k < need.size(); ++k) {
        need[k] = std::max(need[k], view_need(height, at[k], headings[k]));
    }
    std::vector<double> z = taut_altitude(need);
    std::vector<double> rows = horizon_rows(z);

    path.spacing_ms = key_spacing_ms;
    path.keys.assign(static_cast<std::size_t>(keys), PathKey{});
    for (std::size_t k = 0; k < path.keys.size(); ++k) {
        PathKey& key = path.keys[k];
        key.x = exact_float(at[k].x * 65536.0);
        key.y = exact_float(at[k].y * 65536.0);
        key.z = exact_float(z[k] * 65536.0);
        key.heading = exact_float(headings[k]);
        key.horizon = exact_float(rows[k]);
    }
    if (lift_until_clear(height, path)) {
        return true;
    }
    reason = "the path still comes too close to the terrain after raising it";
    return false;
}
