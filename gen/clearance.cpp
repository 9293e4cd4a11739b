// The clearance check: the path flown exactly as the demo flies it, with the
// project's CardinalSpline sampled at every millisecond and the values
// truncated to the camera's integers, measured against the terrain under the
// camera and in the first steps of its view.
#include "gen/scene.h"

#include "gen/detmath.h"
#include "voxel/voxel.h"

#include <algorithm>

// Screen columns whose rays are checked ahead: the view's edges, its centre
// and halfway between.
static constexpr int view_columns[5] = {0, 80, 160, 240, 319};
// The rays take their first samples 1, 2, ... cells ahead; the nearest
// ones decide whether the camera looks as if it were inside the ground.
static constexpr int cells_ahead = 6;

std::int32_t terrain_near_camera(const std::vector<std::uint8_t>& height, std::int32_t x,
                                 std::int32_t y, std::int32_t heading) {
    // Cells as the renderer addresses them: the top 8 bits of 8.24.
    const std::uint32_t ux = static_cast<std::uint32_t>(x) << 8;
    const std::uint32_t uy = static_cast<std::uint32_t>(y) << 8;
    const int cx = static_cast<int>(ux >> 24);
    const int cy = static_cast<int>(uy >> 24);
    int highest = 0;
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            highest = std::max(highest, height_of(height, cx + ox, cy + oy));
        }
    }
    const double fx = static_cast<double>(ux >> 8) / 65536.0;
    const double fy = static_cast<double>(uy >> 8) / 65536.0;
    for (int column : view_columns) {
        // Wrapped in unsigned arithmetic, as the renderer turns its rays.
        const std::uint32_t angle = (static_cast<std::uint32_t>(heading) +
                                     static_cast<std::uint32_t>(column_angle(column))) &
                                    4095u;
        double radians = static_cast<double>(angle) * 3.14 / 2048.0;
        double dx = det_cos(radians);
        double dy = det_sin(radians);
        for (int d = 1; d <= cells_ahead; ++d) {
            int sx = floor_cell(fx + d * dx);
            int sy = floor_cell(fy + d * dy);
            highest = std::max(highest, height_of(height, sx, sy));
        }
    }
    return highest << 17;
}

std::uint32_t fly_every_ms(const FlightPath& path,
                           void (*visit)(void* context, std::uint32_t ms, const PathCamera& camera),
                           void* context) {
    if (path.keys.empty()) {
        return 0;
    }
    const auto spacing = static_cast<std::uint32_t>(path.spacing_ms);
    const std::uint32_t last = static_cast<std::uint32_t>(path.keys.size() - 1) * spacing;
    CardinalSpline* camera = path_build(path.keys, spacing);
    path_fly(*camera, 0, last, visit, context);
    delete camera;
    return last;
}

namespace {

struct ClearanceWatch {
    const std::vector<std::uint8_t>* height;
    void (*on_low)(void* context, std::uint32_t ms);
    void* context;
    ClearanceReport report;
};

} // namespace

static void watch_clearance(void* context, std::uint32_t ms, const PathCamera& camera) {
    ClearanceWatch& watch = *static_cast<ClearanceWatch*>(context);
    const std::int64_t margin =
        static_cast<std::int64_t>(camera.z) -
        terrain_near_camera(*watch.height, camera.x, camera.y, camera.heading);
    if (margin < watch.report.least_margin) {
        watch.report.least_margin = margin;
        watch.report.worst_ms = ms;
    }
    if (margin < clearance_margin && watch.on_low != nullptr) {
        watch.on_low(watch.context, ms);
    }
}

ClearanceReport check_clearance(const std::vector<std::uint8_t>& height, const FlightPath& path,
                                void (*on_low)(void* context, std::uint32_t ms), void* context) {
    ClearanceWatch watch{&height, on_low, context, ClearanceReport{INT64_MAX, 0}};
    fly_every_ms(path, watch_clearance, &watch);
    return watch.report;
}
