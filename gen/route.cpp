// The route the camera follows, planned over the torus from waypoint to
// waypoint (low ground mostly, every third a crest), each leg the cheapest
// way across the land with high ground costly, so it follows valleys and
// shores and takes the passes; then smoothed into wide curves.
#include "gen/route.h"

#include "gen/detmath.h"
#include "gen/random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>

namespace {

struct Cell {
    int x, y; // unwrapped
};

enum Field : std::uint64_t {
    field_route = 31,
};

} // namespace

static constexpr double leg_length = 56.0;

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
    for (int y = 0; y < map_side; ++y) {
        for (int x = 0; x < map_side; ++x) {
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
    const int cx = floor_cell(centre.x);
    const int cy = floor_cell(centre.y);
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

double route_length(const std::vector<Point>& route) {
    double length = 0.0;
    for (std::size_t i = 1; i < route.size(); ++i) {
        double dx = route[i].x - route[i - 1].x;
        double dy = route[i].y - route[i - 1].y;
        length += det_sqrt(dx * dx + dy * dy);
    }
    return length;
}

std::vector<Point> plan_route(const std::vector<std::uint8_t>& height, int sea, std::uint64_t seed,
                              double wanted_length) {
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
std::vector<Point> resample(const std::vector<Point>& line, double spacing) {
    std::vector<Point> out;
    if (line.empty()) {
        return out;
    }
    out.push_back(line[0]);
    double carried = 0.0; // distance walked since the last emitted point
    for (std::size_t i = 1; i < line.size(); ++i) {
        double dx = line[i].x - line[i - 1].x;
        double dy = line[i].y - line[i - 1].y;
        double length = det_sqrt(dx * dx + dy * dy);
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
void smooth(std::vector<Point>& line, int passes) {
    std::vector<Point> next = line;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 1; i + 1 < line.size(); ++i) {
            next[i].x = 0.25 * line[i - 1].x + 0.5 * line[i].x + 0.25 * line[i + 1].x;
            next[i].y = 0.25 * line[i - 1].y + 0.5 * line[i].y + 0.25 * line[i + 1].y;
        }
        line.swap(next);
    }
}
