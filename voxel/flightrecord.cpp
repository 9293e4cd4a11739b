// The recorder: keys taken during the flight, lifted after it against the
// very spline the demo replays them with, and written as a scene folder.
#include "voxel/flightrecord.h"

#include "scene/names.h"
#include "scene/scene_text.h"
#include "scene/scenecheck.h"
#include "scene/scenefile.h"
#include "spline/spline.h"
#include "voxel/flight_state.h"
#include "voxel/voxel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

namespace fs = std::filesystem;

namespace {

// Added to each lift, so that the float the altitude becomes (a multiple of
// 4 above 2^25) cannot round it back under the ground's margin.
constexpr std::int64_t lift_slack = 4;
// Passes that lift only the keys around a low segment; after these every
// key is raised alike, which lifts the whole curve.
constexpr std::int32_t local_passes = 50;
constexpr std::int32_t max_passes = 80;

// The difference of two wrapped positions as the shortest step.
std::int64_t wrapped_step(std::int32_t now, std::int32_t before) {
    std::int64_t step = (static_cast<std::int64_t>(now) - before) & (flight_map_period - 1);
    if (step >= flight_map_period / 2) {
        step -= flight_map_period;
    }
    return step;
}

bool within_limit(std::int64_t position) {
    return position <= record_position_limit && position >= -record_position_limit;
}

void watch_deficit(void* context, std::uint32_t, const PathCamera& camera) {
    std::int64_t& worst = *static_cast<std::int64_t*>(context);
    worst = std::max(
        worst, static_cast<std::int64_t>(flight_ground_floor(camera.x, camera.y, camera.heading)) -
                   camera.z);
}

// floor - altitude at the worst millisecond of segment i (its end keys
// included), the camera set as Lenkung sets it. Positive: too low.
std::int64_t segment_deficit(const CardinalSpline& path, std::uint32_t segment,
                             std::uint32_t spacing) {
    std::int64_t worst = INT64_MIN;
    path_fly(path, segment * spacing, (segment + 1) * spacing, watch_deficit, &worst);
    return worst;
}

std::vector<PathKey> path_keys(const FlightRecording& recording,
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
bool lift_pass(const FlightRecording& recording, std::vector<std::int64_t>& lifts,
               std::vector<bool>& unchecked, bool all) {
    const std::vector<PathKey> keys = path_keys(recording, lifts);
    CardinalSpline* path = path_build(keys, recording.spacing);
    const std::size_t segments = keys.size() - 1;
    std::vector<std::int64_t> raise(keys.size(), 0);
    std::int64_t worst = 0;
    for (std::size_t s = 0; s < segments; ++s) {
        if (!unchecked[s]) {
            continue;
        }
        unchecked[s] = false;
        const std::int64_t deficit =
            segment_deficit(*path, static_cast<std::uint32_t>(s), recording.spacing);
        if (deficit > 0) {
            raise[s] = std::max(raise[s], deficit + lift_slack);
            raise[s + 1] = std::max(raise[s + 1], deficit + lift_slack);
            worst = std::max(worst, deficit + lift_slack);
        }
    }
    delete path;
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
        for (std::size_t s = first; s <= k + 1 && s < segments; ++s) {
            unchecked[s] = true;
        }
    }
    return false;
}

bool plain_name(const std::string& name) {
    return name.find_first_of("/\\:") == std::string::npos;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (std::tolower(ca) != std::tolower(cb)) {
            return false;
        }
    }
    return true;
}

// Two names that differ only in case are one file on some systems; a name
// with a folder would need that folder.
bool names_need_renaming(const std::string& colour, const std::string& height) {
    const std::string sky = sky_file_name;
    return !plain_name(colour) || !plain_name(height) ||
           (colour != height && same_ignoring_case(colour, height)) ||
           (colour != sky && same_ignoring_case(colour, sky)) ||
           (height != sky && same_ignoring_case(height, sky));
}

bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& bytes,
                     std::string& message) {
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
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        message = "cannot read \"" + name + "\"";
        return false;
    }
    return true;
}

// A write beyond the file size limit (ulimit -f) then fails with EFBIG
// ("File too large") and is reported, instead of SIGXFSZ killing the demo
// with the flight unrecorded and a cut-short file left behind. Systems
// without the signal (Windows) fail such a write anyway.
void let_file_size_limit_fail_writes() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool write_whole_file(const fs::path& path, const std::vector<std::uint8_t>& bytes,
                      std::string& message) {
    let_file_size_limit_fail_writes();
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr) {
        message = "cannot write \"" + path.string() + "\": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    const int error = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        message = "cannot write \"" + path.string() + "\": " + std::strerror(error);
    }
    return ok;
}

// The folder without a trailing separator, so that its name is its last part.
fs::path folder_path(const std::string& dir) {
    fs::path path = fs::path(dir).lexically_normal();
    if (!path.has_filename() && path.has_parent_path()) {
        path = path.parent_path();
    }
    return path;
}

fs::path parent_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// A new, empty folder beside path named after it; empty when none can be made.
fs::path fresh_folder_beside(const fs::path& path, const char* what) {
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = parent_of(path) / (path.filename().string() + "." + what + "-" +
                                                      std::to_string((stamp + attempt) % 1000000));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

bool fill_folder(const fs::path& folder, const SceneCopy& copy, const std::string& scene_text,
                 std::string& message) {
    const std::vector<std::uint8_t> text(scene_text.begin(), scene_text.end());
    return write_whole_file(folder / copy.colour_name, copy.colour, message) &&
           write_whole_file(folder / copy.height_name, copy.height, message) &&
           write_whole_file(folder / sky_file_name, copy.sky, message) &&
           write_whole_file(folder / scene_file_name, text, message);
}

// Puts the filled folder in place of target, moving an existing one aside
// first and back again if the move fails.
bool move_into_place(const fs::path& filled, const fs::path& target, bool force,
                     std::string& message) {
    std::error_code error;
    fs::path aside;
    if (fs::exists(fs::symlink_status(target, error))) {
        if (!force || !fs::is_directory(fs::symlink_status(target, error))) {
            message = "\"" + target.string() + "\" exists";
            return false;
        }
        // A fresh name, freed again: a folder can be renamed only to a
        // name nothing holds on every system.
        aside = fresh_folder_beside(target, "replaced");
        if (aside.empty() || !fs::remove(aside, error)) {
            message = "cannot make room beside \"" + target.string() + "\"";
            return false;
        }
        fs::rename(target, aside, error);
        if (error) {
            message = "cannot replace \"" + target.string() + "\": " + error.message();
            return false;
        }
    }
    fs::rename(filled, target, error);
    if (error) {
        message =
            "cannot put the folder in place as \"" + target.string() + "\": " + error.message();
        if (!aside.empty()) {
            std::error_code ignored;
            fs::rename(aside, target, ignored);
        }
        return false;
    }
    if (!aside.empty()) {
        fs::remove_all(aside, error);
    }
    return true;
}

} // namespace

bool record_begin(FlightRecording& recording, const FlightState& state, std::uint32_t spacing) {
    recording = FlightRecording{};
    if (spacing == 0 || spacing > record_spacing_max) {
        return false;
    }
    recording.spacing = spacing;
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
    recording.keys.push_back({state.x, state.y, state.altitude, state.heading, state.horizon});
    return true;
}

void record_step(FlightRecording& recording, const FlightState& state) {
    recording.x += wrapped_step(state.x, recording.last_x);
    recording.y += wrapped_step(state.y, recording.last_y);
    recording.last_x = state.x;
    recording.last_y = state.y;
    if (recording.stopped || state.time % recording.spacing != 0) {
        return;
    }
    if (recording.keys.size() >= recording.capacity || !within_limit(recording.x) ||
        !within_limit(recording.y)) {
        recording.stopped = true;
        return;
    }
    recording.keys.push_back(
        {recording.x, recording.y, state.altitude, state.heading, state.horizon});
}

std::uint32_t record_covered_ms(const FlightRecording& recording) {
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
        report.passes = pass + 1;
        const bool all = pass >= local_passes;
        if (all) {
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
    copy.colour_name = head.colourmap;
    copy.height_name = head.heightmap;
    if (names_need_renaming(copy.colour_name, copy.height_name)) {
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
    const fs::path target = folder_path(dir);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            message = "\"" + dir + "\" exists and is not a folder; it is not replaced";
            return false;
        }
        if (!force) {
            message = "the folder \"" + dir + "\" exists; --force replaces it";
            return false;
        }
    }
    if (!fs::is_directory(parent_of(target), error)) {
        message = "the folder \"" + parent_of(target).string() + "\" does not exist";
        return false;
    }
    return true;
}

std::string record_scene_text(const SceneCopy& copy, const std::vector<PathKey>& keys,
                              std::uint32_t spacing) {
    return scene_file_text(copy.colour_name, copy.height_name, keys, spacing);
}

bool record_write(const std::string& dir, const SceneCopy& copy, const std::vector<PathKey>& keys,
                  std::uint32_t spacing, bool force, std::string& message) {
    if (!record_target_ok(dir, force, message)) {
        return false;
    }
    const fs::path target = folder_path(dir);
    const fs::path filled = fresh_folder_beside(target, "recording");
    if (filled.empty()) {
        message = "cannot make a folder beside \"" + dir + "\"";
        return false;
    }
    if (!fill_folder(filled, copy, record_scene_text(copy, keys, spacing), message) ||
        !move_into_place(filled, target, force, message)) {
        std::error_code ignored;
        fs::remove_all(filled, ignored);
        return false;
    }
    return true;
}

bool record_finish(const FlightRecording& recording, const SceneCopy& copy, const std::string& dir,
                   bool force, std::string& message) {
    char line[512];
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
