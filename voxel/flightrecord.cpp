// The recorder: keys taken during the flight, lifted after it against the
// very spline the demo replays them with, and written as a scene folder.
#include "voxel/flightrecord.h"

#include "scene/file_reason.h"
#include "scene/names.h"
#include "scene/scene_folder.h"
#include "scene/scene_text.h"
#include "scene/scenecheck.h"
#include "scene/scenefile.h"
#include "spline/spline.h"
#include "voxel/flight_state.h"
#include "voxel/voxel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

// Added to each lift, so that the float the altitude becomes (a multiple of
// 4 above 2^25) cannot round it back under the ground's margin.
static constexpr std::int64_t lift_slack = 4;
// Passes that lift only the keys around a low segment; after these every
// key is raised alike, which lifts the whole curve.
static constexpr std::int32_t local_passes = 50;
// Bounds the loop in record_lift: passes 0 to 49 lift locally, 50 to 79 raise every key.
static constexpr std::int32_t max_passes = 80;

// The difference of two wrapped positions as the shortest step.
static std::int64_t wrapped_step(std::int32_t now, std::int32_t before) {
    // The mask takes the difference modulo the map: from 16777200 to 16 it turns -16777184 into
    // 32, a short step over the edge.
    std::int64_t step = (static_cast<std::int64_t>(now) - before) & (flight_map_period - 1);
    // Half a map or more counts as a step back: from 16 to 16777200 gives 16777184, which becomes
    // -32. This holds only while the camera moves less than half a map between two calls.
    if (step >= flight_map_period / 2) {
        step -= flight_map_period;
    }
    return step;
}

static bool within_limit(std::int64_t position) {
    return position <= record_position_limit && position >= -record_position_limit;
}

// Called back by path_fly with each camera; context points to the caller's running maximum. The
// floor is widened before the subtraction, so the difference cannot overflow 32 bits.
static void watch_deficit(void* context, std::uint32_t, const PathCamera& camera) {
    std::int64_t& worst = *static_cast<std::int64_t*>(context);
    worst = std::max(
        worst, static_cast<std::int64_t>(flight_ground_floor(camera.x, camera.y, camera.heading)) -
                   camera.z);
}

// floor - altitude at the worst millisecond of segment i (its end keys
// included), the camera set as Lenkung sets it. Positive: too low.
static std::int64_t segment_deficit(const CardinalSpline& path, std::uint32_t segment,
                                    std::uint32_t spacing) {
    // Starting from the lowest value instead of 0 lets a clear segment report its margin: one that
    // comes no closer than 300 units returns -300, which replay_least_clearance turns into 300.
    std::int64_t worst = INT64_MIN;
    path_fly(path, segment * spacing, (segment + 1) * spacing, watch_deficit, &worst);
    return worst;
}

// Needs one lift per key. Altitude and lift are added as 64-bit integers and converted once, so
// float rounding does not build up from pass to pass.
static std::vector<PathKey> path_keys(const FlightRecording& recording,
                                      const std::vector<std::int64_t>& lifts) {
    std::vector<PathKey> keys(recording.keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const FlightKey& key = recording.keys[i];
        keys[i] = {static_cast<float>(key.x), static_cast<float>(key.y),
                   static_cast<float>(key.altitude + lifts[i]), static_cast<float>(key.heading),
                   static_cast<float>(key.horizon)};
    }
    return keys;
}

// One checking pass over the segments marked; raises the ends of every low
// one (or every key, when all is true). True when nothing was low.
static bool lift_pass(const FlightRecording& recording, std::vector<std::int64_t>& lifts,
                      std::vector<bool>& unchecked, bool all) {
    const std::vector<PathKey> keys = path_keys(recording, lifts);
    CardinalSpline* path = path_build(keys, recording.spacing);
    // Needs at least one key, or the unsigned count wraps; record_lift returns early below two.
    const std::size_t segments = keys.size() - 1;
    // Raises are collected first and applied after the loop, so that every segment of this pass is
    // measured on the same curve.
    std::vector<std::int64_t> raise(keys.size(), 0);
    std::int64_t worst = 0;
    for (std::size_t s = 0; s < segments; ++s) {
        if (!unchecked[s]) {
            continue;
        }
        // The mark is dropped before measuring; it comes back only if the loop below moves a key
        // that shapes this segment.
        unchecked[s] = false;
        const std::int64_t deficit =
            segment_deficit(*path, static_cast<std::uint32_t>(s), recording.spacing);
        if (deficit > 0) {
            // A key shared by two low segments takes the larger raise, not the sum: deficits of
            // 100 and 40 lift it by 104.
            raise[s] = std::max(raise[s], deficit + lift_slack);
            raise[s + 1] = std::max(raise[s + 1], deficit + lift_slack);
            worst = std::max(worst, deficit + lift_slack);
        }
    }
    delete path;
    // Any deficit makes worst at least 5, so zero means that no segment checked was low.
    if (worst == 0) {
        return true;
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::int64_t by = all ? worst : raise[k];
        if (by == 0) {
            continue;
        }
        lifts[k] += by;
        // Key k shapes segments k - 2 .. k + 1.
        const std::size_t first = k >= 2 ? k - 2 : 0;
        // Key 5 marks segments 3 to 6 again, key 0 only 0 and 1; the second condition stops at the
        // last segment for keys near the end.
        for (std::size_t s = first; s <= k + 1 && s < segments; ++s) {
            unchecked[s] = true;
        }
    }
    // The raised curve has not been measured yet, so another pass has to confirm it.
    return false;
}

static bool plain_name(const std::string& name) {
    return name.find_first_of("/\\:") == std::string::npos;
}

// Two names that differ only in case are one file on some systems; a name
// with a folder would need that folder.
static bool names_need_renaming(const std::string& colour, const std::string& height) {
    const std::string sky = sky_file_name;
    return !plain_name(colour) || !plain_name(height) ||
           file_names_differ_only_in_case(colour, height) ||
           file_names_differ_only_in_case(colour, sky) ||
           file_names_differ_only_in_case(height, sky);
}

static bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& bytes,
                            std::string& message) {
    // Binary mode keeps the picture's bytes as they are; text mode on Windows would translate line
    // ends.
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        message = "cannot read \"" + name + "\": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    // fread returns 0 both at the end and on an error, so the error flag tells them apart, and it
    // has to be read before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        message = "cannot read \"" + name + "\"";
        return false;
    }
    return true;
}

bool record_begin(FlightRecording& recording, const FlightState& state, std::uint32_t spacing) {
    recording = FlightRecording{};
    // Zero has to be refused before the division below and the remainder in record_step.
    if (spacing == 0 || spacing > record_spacing_max) {
        return false;
    }
    recording.spacing = spacing;
    // The extra key is the one at time 0: at 500 ms, four hours make 28801 keys, unless
    // scene_max_keys is lower.
    recording.capacity = std::min<std::size_t>(static_cast<std::size_t>(scene_max_keys),
                                               record_max_ms / spacing + 1);
    try {
        recording.keys.reserve(recording.capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    recording.x = state.x;
    recording.y = state.y;
    recording.last_x = state.x;
    recording.last_y = state.y;
    // The wrapped start position is the origin of the unwrapped track; later steps are added to it
    // and may lead below 0 or past the map's period.
    recording.keys.push_back({state.x, state.y, state.altitude, state.heading, state.horizon});
    return true;
}

void record_step(FlightRecording& recording, const FlightState& state) {
    // The position is followed on every call, before any return, because a step skipped here would
    // be missing from all later keys.
    recording.x += wrapped_step(state.x, recording.last_x);
    recording.y += wrapped_step(state.y, recording.last_y);
    recording.last_x = state.x;
    recording.last_y = state.y;
    // The flight counts the millisecond before it calls this, so the first call sees time 1 and,
    // at 500 ms, key 1 is taken at time 500.
    if (recording.stopped || state.time % recording.spacing != 0) {
        return;
    }
    if (recording.keys.size() >= recording.capacity || !within_limit(recording.x) ||
        !within_limit(recording.y)) {
        // Stopping is final: a key taken after a gap would no longer lie at its index times the
        // spacing.
        recording.stopped = true;
        return;
    }
    recording.keys.push_back(
        {recording.x, recording.y, state.altitude, state.heading, state.horizon});
}

std::uint32_t record_covered_ms(const FlightRecording& recording) {
    // Without this the unsigned size minus one would wrap; a single key covers 0 ms.
    if (recording.keys.empty()) {
        return 0;
    }
    return static_cast<std::uint32_t>(recording.keys.size() - 1) * recording.spacing;
}

std::vector<PathKey> record_lift(const FlightRecording& recording, LiftReport& report) {
    report = LiftReport{};
    std::vector<std::int64_t> lifts(recording.keys.size(), 0);
    if (recording.keys.size() < 2) {
        return path_keys(recording, lifts);
    }
    std::vector<bool> unchecked(recording.keys.size() - 1, true);
    for (std::int32_t pass = 0; pass < max_passes; ++pass) {
        // The pass that finds nothing low is counted too, so a path that is clear from the start
        // reports 1.
        report.passes = pass + 1;
        const bool all = pass >= local_passes;
        if (all) {
            // With every segment marked, the worst deficit found is that of the whole path, and
            // all keys rise by it.
            std::fill(unchecked.begin(), unchecked.end(), true);
        }
        if (lift_pass(recording, lifts, unchecked, all)) {
            break;
        }
    }
    for (const std::int64_t lift : lifts) {
        report.keys_lifted += lift > 0 ? 1 : 0;
        report.largest_lift = std::max(report.largest_lift, lift);
    }
    // Built again because lift_pass makes its keys before it raises the lifts; the clearance below
    // is measured on the very floats returned.
    std::vector<PathKey> keys = path_keys(recording, lifts);
    report.least_clearance = replay_least_clearance(keys, recording.spacing);
    return keys;
}

std::int64_t replay_least_clearance(const std::vector<PathKey>& keys, std::uint32_t spacing) {
    if (keys.empty()) {
        return 0;
    }
    CardinalSpline* path = path_build(keys, spacing);
    std::int64_t least = INT64_MAX;
    const auto segments = static_cast<std::uint32_t>(keys.size() - 1);
    // A single key has no segment but is still checked once, with a spacing of 0, at time 0.
    for (std::uint32_t s = 0; s < std::max(segments, 1u); ++s) {
        least = std::min(least, -segment_deficit(*path, s, segments == 0 ? 0 : spacing));
    }
    delete path;
    return least;
}

bool record_read_scene(const char* scenefile, SceneCopy& copy, std::string& message) {
    copy = SceneCopy{};
    SceneError error;
    std::FILE* file = scene_file_open(scenefile, error);
    if (file == nullptr) {
        message = error.text;
        return false;
    }
    SceneFileHead head;
    const std::int32_t read = scene_file_read_head(file, head, error);
    // Closed before the result is looked at, so that both outcomes release the file.
    std::fclose(file);
    if (read == 0) {
        message = error.text;
        return false;
    }
    if (!read_whole_file(head.colourmap, copy.colour, message) ||
        !read_whole_file(head.heightmap, copy.height, message) ||
        !read_whole_file(sky_file_name, copy.sky, message)) {
        return false;
    }
    // The pictures are read under the scene's own names; the names set from here on are those for
    // the recorded folder.
    copy.colour_name = head.colourmap;
    copy.height_name = head.heightmap;
    if (names_need_renaming(copy.colour_name, copy.height_name)) {
        // Compared before the names are overwritten. One picture used for both maps keeps a single
        // name, while "maps/a.bmp" and "b.bmp" become "colormap.bmp" and "heightmap.bmp", though
        // only the first needed it.
        const bool one_picture = copy.colour_name == copy.height_name;
        copy.colour_name = "colormap.bmp";
        copy.height_name = one_picture ? "colormap.bmp" : "heightmap.bmp";
    }
    return true;
}

bool record_target_ok(const std::string& dir, bool force, std::string& message) {
    if (dir.empty()) {
        message = "the folder to record into has no name";
        return false;
    }
    return scene_folder_check(dir, force, message);
}

bool record_write(const std::string& dir, const SceneCopy& copy, const std::vector<PathKey>& keys,
                  std::uint32_t spacing, bool force, std::string& message) {
    // Checked again although the caller may have done so before the flight, since the folder can
    // have changed meanwhile.
    if (!record_target_ok(dir, force, message)) {
        return false;
    }
    // The list below holds pointers into this text and into copy, so both must outlive the write.
    const std::string text = scene_file_text(copy.colour_name, copy.height_name, keys, spacing);
    // One picture named for both maps is written once.
    const std::vector<SceneFolderFile> files = {
        {copy.colour_name, copy.colour.data(), copy.colour.size()},
        {copy.height_name, copy.height.data(), copy.height.size()},
        {sky_file_name, copy.sky.data(), copy.sky.size()},
        {scene_file_name, text.data(), text.size()},
    };
    return scene_folder_write(dir, force, files, message);
}

bool record_finish(const FlightRecording& recording, const SceneCopy& copy, const std::string& dir,
                   bool force, std::string& message) {
    char line[512];
    // Key 0 is taken at the start, so at 500 ms a flight of 499 ms has one key and no segment to
    // replay.
    if (recording.keys.size() < 2) {
        std::snprintf(line, sizeof line,
                      "the flight was shorter than two keys %u ms apart: nothing was recorded",
                      recording.spacing);
        message = line;
        return false;
    }
    LiftReport report;
    const std::vector<PathKey> keys = record_lift(recording, report);
    if (!record_write(dir, copy, keys, recording.spacing, force, message)) {
        message = "nothing was recorded: " + message;
        return false;
    }
    // snprintf cuts the line at 511 characters if the folder's name is very long. The lift is
    // shown in whole units: 98304 prints as 1.50.
    std::snprintf(
        line, sizeof line,
        "recorded %zu keys %u ms apart (%.1f s of flight) into \"%s\"; %d keys lifted, "
        "by at most %.2f%s",
        keys.size(), recording.spacing, record_covered_ms(recording) / 1000.0, dir.c_str(),
        report.keys_lifted, static_cast<double>(report.largest_lift) / 65536.0,
        recording.stopped ? "; the recording stopped early (four hours, or too far out)" : "");
    message = line;
    return true;
}
