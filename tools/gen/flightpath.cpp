// The camera path. A route is planned over the torus from waypoint to
// waypoint (low ground mostly, now and then a crest), each leg the cheapest
// way across the land with high ground costly, so it follows valleys and
// shores and takes the passes. The route is smoothed into wide curves and
// walked at a steady speed; the altitude is a taut line over the terrain just
// clear of it, the heading the direction of travel and the horizon row rises
// and falls gently with climbs and dives. The result is flown with the
// demo's own spline and raised where it comes too close to the ground.
#include "tools/gen/scene.h"

#include "tools/gen/detmath.h"
#include "tools/gen/random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>

namespace {

struct Point {
    double x, y; // map cells, unwrapped: the route may cross the map's edges
};

struct Cell {
    int x, y; // unwrapped
};

// Flight tuning.
constexpr int key_spacing_ms = 1000;
constexpr double cells_per_second = 5.5;
// Height of the camera over the highest ground near it, in altitude units
// (a height byte is 2 units).
constexpr double cruise_clearance = 24.0;
constexpr double leg_length = 56.0;
constexpr int base_horizon = 96;
// Heading units the camera may turn between keys (about 21 degrees).
constexpr double max_turn_per_key = 240.0;

enum Field : std::uint64_t {
    field_route = 31,
};

} // namespace

static int height_of(const std::vector<std::uint8_t>& height, int x, int y) {
    return height[static_cast<std::size_t>(map_index(x, y))];
}

// ---- Route planning ---------------------------------------------------------

// The cost of flying over a cell: low ground is cheap, height costs steeply.
static std::int64_t cell_cost(int h, int sea) {
    std::int64_t above = h > sea ? h - sea : 0;
    return 16 + above * above / 48;
}

// What the route planner sees of a cell: its height raised toward the
// highest ground within a few cells, so routes keep to the middle of valleys
// rather than brushing their sides.
static std::vector<std::uint8_t> surroundings(const std::vector<std::uint8_t>& height) {
    const int radius = 6;
    std::vector<std::uint8_t> seen(height.size(), 0);
    for (int y = 0; y < map_size; ++y) {
        for (int x = 0; x < map_size; ++x) {
            int highest = 0;
            for (int oy = -radius; oy <= radius; ++oy) {
                for (int ox = -radius; ox <= radius; ++ox) {
                    if (ox * ox + oy * oy <= radius * radius) {
                        highest = std::max(highest, height_of(height, x + ox, y + oy));
                    }
                }
            }
            seen[static_cast<std::size_t>(map_index(x, y))] =
                static_cast<std::uint8_t>((height_of(height, x, y) + highest) / 2);
        }
    }
    return seen;
}

// Cheapest 8-connected way from `from` to `to` over the unwrapped plane,
// searched inside a window around both; appends the cells after `from`.
static void route_leg(const std::vector<std::uint8_t>& height, int sea, Cell from, Cell to,
                      std::vector<Cell>& out) {
    const int margin = 40;
    const int x0 = std::min(from.x, to.x) - margin;
    const int y0 = std::min(from.y, to.y) - margin;
    const int width = std::abs(from.x - to.x) + 2 * margin + 1;
    const int rows = std::abs(from.y - to.y) + 2 * margin + 1;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
    std::vector<std::int64_t> best(count, INT64_MAX);
    std::vector<int> came_from(count, -1);
    auto node = [&](int x, int y) { return (y - y0) * width + (x - x0); };
    // (cost, node) pairs are totally ordered, so the search visits nodes in
    // the same order with any standard library.
    using Entry = std::pair<std::int64_t, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int start = node(from.x, from.y);
    const int goal = node(to.x, to.y);
    best[static_cast<std::size_t>(start)] = 0;
    open.push({0, start});
    const int dx[8] = {1, -1, 0, 0, 1, 1, -1, -1};
    const int dy[8] = {0, 0, 1, -1, 1, -1, 1, -1};
    while (!open.empty()) {
        Entry top = open.top();
        open.pop();
        if (top.second == goal) {
            break;
        }
        if (top.first > best[static_cast<std::size_t>(top.second)]) {
            continue;
        }
        int x = top.second % width + x0;
        int y = top.second / width + y0;
        int h = height_of(height, x, y);
        for (int k = 0; k < 8; ++k) {
            int nx = x + dx[k];
            int ny = y + dy[k];
            if (nx < x0 || ny < y0 || nx >= x0 + width || ny >= y0 + rows) {
                continue;
            }
            int nh = height_of(height, nx, ny);
            std::int64_t length = k < 4 ? 10 : 14;
            std::int64_t step =
                length * (cell_cost(h, sea) + cell_cost(nh, sea)) / 2 + 40 * std::abs(nh - h);
            std::int64_t cost = top.first + step;
            int n = node(nx, ny);
            if (cost < best[static_cast<std::size_t>(n)]) {
                best[static_cast<std::size_t>(n)] = cost;
                came_from[static_cast<std::size_t>(n)] = top.second;
                open.push({cost, n});
            }
        }
    }
    std::vector<Cell> leg;
    for (int n = goal; n != start && n >= 0; n = came_from[static_cast<std::size_t>(n)]) {
        leg.push_back({n % width + x0, n / width + y0});
    }
    out.insert(out.end(), leg.rbegin(), leg.rend());
}

// The lowest (or, for a crest, the highest) cell in a disc, a little
// randomised so that equal candidates do not all pull one way.
static Cell pick_waypoint(const std::vector<std::uint8_t>& height, std::uint64_t& state,
                          Point centre, bool crest) {
    const int radius = 18;
    const int cx = static_cast<int>(std::floor(centre.x));
    const int cy = static_cast<int>(std::floor(centre.y));
    Cell best{cx, cy};
    double best_score = 1e300;
    std::uint64_t salt = random_next(state);
    for (int oy = -radius; oy <= radius; ++oy) {
        for (int ox = -radius; ox <= radius; ++ox) {
            if (ox * ox + oy * oy > radius * radius) {
                continue;
            }
            double h = height_of(height, cx + ox, cy + oy);
            double wobble = 12.0 * hash_unit(salt, static_cast<std::uint64_t>(ox + 64),
                                             static_cast<std::uint64_t>(oy + 64));
            double score = crest ? -h + wobble : h + wobble;
            if (score < best_score) {
                best_score = score;
                best = {cx + ox, cy + oy};
            }
        }
    }
    return best;
}

static double route_length(const std::vector<Point>& route) {
    double length = 0.0;
    for (std::size_t i = 1; i < route.size(); ++i) {
        double dx = route[i].x - route[i - 1].x;
        double dy = route[i].y - route[i - 1].y;
        length += std::sqrt(dx * dx + dy * dy);
    }
    return length;
}

static std::vector<Point> plan_route(const std::vector<std::uint8_t>& height, int sea,
                                     std::uint64_t seed, double wanted_length) {
    std::uint64_t state = hash_mix(seed, field_route);
    const std::vector<std::uint8_t> seen = surroundings(height);
    Point start{random_range(state, 0.0, 256.0), random_range(state, 0.0, 256.0)};
    Cell at = pick_waypoint(height, state, start, false);
    double direction = random_range(state, -det_pi, det_pi);
    std::vector<Cell> cells{at};
    std::vector<Point> route;
    const int most_legs = 16 + static_cast<int>(3.0 * wanted_length / leg_length);
    for (int leg = 0; leg < most_legs; ++leg) {
        direction += random_range(state, -0.8, 0.8);
        Point nominal{at.x + leg_length * det_cos(direction),
                      at.y + leg_length * det_sin(direction)};
        Cell next = pick_waypoint(height, state, nominal, leg % 3 == 2);
        route_leg(seen, sea, at, next, cells);
        at = next;
        route.clear();
        for (const Cell& c : cells) {
            route.push_back({static_cast<double>(c.x) + 0.5, static_cast<double>(c.y) + 0.5});
        }
        // Smoothing shortens the route; plan some spare.
        if (route_length(route) > wanted_length * 1.4 + 2.0 * leg_length) {
            break;
        }
    }
    return route;
}

// ---- Curves -------------------------------------------------------------------

// Points at equal arc-length spacing along a polyline.
static std::vector<Point> resample(const std::vector<Point>& line, double spacing) {
    std::vector<Point> out;
    if (line.empty()) {
        return out;
    }
    out.push_back(line[0]);
    double carried = 0.0; // distance walked since the last emitted point
    for (std::size_t i = 1; i < line.size(); ++i) {
        double dx = line[i].x - line[i - 1].x;
        double dy = line[i].y - line[i - 1].y;
        double length = std::sqrt(dx * dx + dy * dy);
        double along = spacing - carried;
        while (along <= length) {
            double t = along / length;
            out.push_back({line[i - 1].x + dx * t, line[i - 1].y + dy * t});
            along += spacing;
        }
        carried = length - (along - spacing);
    }
    return out;
}

// Repeated 1-2-1 averaging; the two ends stay put.
static void smooth(std::vector<Point>& line, int passes) {
    std::vector<Point> next = line;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 1; i + 1 < line.size(); ++i) {
            next[i].x = 0.25 * line[i - 1].x + 0.5 * line[i].x + 0.25 * line[i + 1].x;
            next[i].y = 0.25 * line[i - 1].y + 0.5 * line[i].y + 0.25 * line[i + 1].y;
        }
        line.swap(next);
    }
}

// ---- Altitude and horizon -----------------------------------------------------

// The ground the camera must clear at a point, in altitude units: the cells
// near it, with ground a few cells to the side counting a little less, so
// the camera rises when it passes close to a slope instead of grazing it.
static double ground_around(const std::vector<std::uint8_t>& height, Point p) {
    const int radius = 8;
    const double fall_per_cell = 5.0;
    const int cx = static_cast<int>(std::floor(p.x));
    const int cy = static_cast<int>(std::floor(p.y));
    double highest = 0.0;
    for (int oy = -radius; oy <= radius; ++oy) {
        for (int ox = -radius; ox <= radius; ++ox) {
            double d = std::sqrt(static_cast<double>(ox * ox + oy * oy));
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
            int x = static_cast<int>(std::floor(at.x + d * dx));
            int y = static_cast<int>(std::floor(at.y + d * dy));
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

// Marks the two keys around each moment that came too close.
struct LowContext {
    std::vector<int>* raise; // per key: 1 when it is to be lifted
    int spacing_ms;
};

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
