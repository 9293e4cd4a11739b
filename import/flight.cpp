// The camera path over imported heights: the generator's planner, then the
// path flown exactly as the demo flies it and held to the safety rules, so
// that a landscape the planner cannot fly safely is refused rather than
// written.
#include "import/flight.h"

#include <cmath>

namespace {

struct FlightWatch {
    const std::vector<std::uint8_t>* height;
    FlightReport report;
    double previous_heading;
};

} // namespace

static void watch_flight(void* context, std::uint32_t ms, const PathCamera& camera) {
    FlightWatch& watch = *static_cast<FlightWatch*>(context);
    FlightReport& report = watch.report;
    const std::int64_t margin =
        std::int64_t{camera.z} -
        terrain_near_camera(*watch.height, camera.x, camera.y, camera.heading);
    if (margin < report.least_margin) {
        report.least_margin = margin;
        report.lowest_ms = ms;
    }
    // The heading as the spline gives it, before truncation, so that
    // the whole-unit steps of the camera's integer do not count as turns.
    const double spline_heading = static_cast<double>(camera.spline_heading);
    const double turn = std::fabs(spline_heading - watch.previous_heading) * 1000.0;
    if (ms > 0 && turn > report.fastest_turn) {
        report.fastest_turn = turn;
        report.sharpest_ms = ms;
    }
    watch.previous_heading = spline_heading;
}

FlightReport fly_path(const std::vector<std::uint8_t>& height, const FlightPath& path) {
    FlightWatch watch{&height, FlightReport{INT64_MAX, 0, 0.0, 0, 0}, 0.0};
    watch.report.last_ms = fly_every_ms(path, watch_flight, &watch);
    return watch.report;
}

bool plan_flight(const std::vector<std::uint8_t>& height, std::uint64_t seed, int duration_s,
                 FlightPath& path, FlightReport& report, std::string& reason) {
    if (!make_flight_path(height, seed, duration_s, path, reason)) {
        return false;
    }
    report = fly_path(height, path);
    if (report.least_margin < least_clearance) {
        reason = "the planned path comes within " +
                 std::to_string(margin_height_steps(report.least_margin)) +
                 " height steps of the ground at " + std::to_string(report.lowest_ms) + " ms";
        return false;
    }
    if (report.fastest_turn > most_turn_per_second) {
        reason = "the planned path turns " + std::to_string(std::lround(report.fastest_turn)) +
                 " heading units a second at " + std::to_string(report.sharpest_ms) +
                 " ms, above " + std::to_string(std::lround(most_turn_per_second));
        return false;
    }
    return true;
}
