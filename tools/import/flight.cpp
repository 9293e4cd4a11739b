// The camera path over imported heights: the generator's planner, then the
// path flown exactly as the demo flies it and held to the safety rules, so
// that a landscape the planner cannot fly safely is refused rather than
// written.
#include "tools/import/import.h"

#include "spline/conversions.h"
#include "spline/spline.h"

#include <cmath>

FlightReport fly_path(const std::vector<std::uint8_t>& height, const FlightPath& path) {
    FlightReport report{INT64_MAX, 0, 0.0, 0, 0};
    if (path.keys.empty()) {
        return report;
    }
    const std::uint32_t count = static_cast<std::uint32_t>(path.keys.size());
    CardinalSpline camera(5, 0.5f, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const PathKey& key = path.keys[i];
        const float values[5] = {key.x, key.y, key.z, key.heading, key.horizon};
        camera.set(i * static_cast<std::uint32_t>(path.spacing_ms), values);
    }
    camera.prepare();
    report.last_ms = (count - 1) * static_cast<std::uint32_t>(path.spacing_ms);
    double previous_heading = 0.0;
    for (std::uint32_t ms = 0; ms <= report.last_ms; ++ms) {
        float out[5];
        camera.get(float_from_uint32(ms), out);
        const std::int32_t x = int32_from_float(out[0]);
        const std::int32_t y = int32_from_float(out[1]);
        const std::int32_t z = int32_from_float(out[2]);
        const std::int32_t heading = int32_from_float(out[3]);
        const std::int64_t margin = std::int64_t{z} - terrain_near_camera(height, x, y, heading);
        if (margin < report.least_margin) {
            report.least_margin = margin;
            report.lowest_ms = ms;
        }
        // The heading as the spline gives it, before truncation, so that
        // the whole-unit steps of the camera's integer do not count as turns.
        const double turn = std::fabs(static_cast<double>(out[3]) - previous_heading) * 1000.0;
        if (ms > 0 && turn > report.fastest_turn) {
            report.fastest_turn = turn;
            report.sharpest_ms = ms;
        }
        previous_heading = static_cast<double>(out[3]);
    }
    return report;
}

bool plan_flight(const std::vector<std::uint8_t>& height, std::uint64_t seed, int duration_s,
                 FlightPath& path, FlightReport& report, std::string& reason) {
    if (!make_flight_path(height, seed, duration_s, path, reason)) {
        return false;
    }
    report = fly_path(height, path);
    if (report.least_margin < least_clearance) {
        reason = "the planned path comes within " +
                 std::to_string(static_cast<double>(report.least_margin) / (2 << 16)) +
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
