// Recording a free flight as a scene folder that the demo replays.
//
// During the flight (render thread) record_step is handed the state after
// every millisecond and keeps the camera every `spacing` ms as a key, with
// the position unwrapped (continuous across the map's edges, so that the
// path never jumps back a whole map) and the heading as flown (continuous
// across turns). The keys are taken into storage reserved by record_begin,
// so the flight allocates nothing.
//
// After the flight (main thread) record_lift turns the keys into the path's
// floats and raises altitudes where the replayed curve, which can swing
// below the sampled flight between keys, would come closer to the ground
// than the flight's margin; record_write writes the folder: the scene's
// pictures as read at the start, and a keys2.txt whose numbers read back to
// the same floats. The folder appears whole or not at all.
#pragma once

#include "scene/path.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FlightState;

// One key as flown: the camera with the position unwrapped.
struct FlightKey {
    std::int64_t x;
    std::int64_t y;
    std::int32_t altitude;
    std::int32_t heading;
    std::int32_t horizon;
};

struct FlightRecording {
    std::uint32_t spacing = 500; // milliseconds between keys
    std::vector<FlightKey> keys; // key i at i * spacing ms of flight
    std::size_t capacity = 0;    // keys reserved; the flight never grows the vector
    std::int64_t x = 0;          // the unwrapped position after the last step
    std::int64_t y = 0;
    std::int32_t last_x = 0; // the state's (wrapped) position after the last step
    std::int32_t last_y = 0;
    bool stopped = false; // no more keys taken: storage full or too far out
};

inline constexpr std::uint32_t record_spacing_default = 500;
inline constexpr std::uint32_t record_spacing_max = 60000;
// The most flight a recording keeps: four hours, whose milliseconds are all
// whole floats for the path's times.
inline constexpr std::uint32_t record_max_ms = 14400000;
// Unwrapped positions stay within this, so that the path's floats keep
// them to 1/512 of a cell and they convert back without saturating.
inline constexpr std::int64_t record_position_limit = 1073741824;

// Starts a recording at the flight's start (key 0 is the state as given).
// False when spacing is 0 or above record_spacing_max, or the storage
// cannot be had.
bool record_begin(FlightRecording& recording, const FlightState& state, std::uint32_t spacing);

// After every millisecond step of the flight (flight_advance calls it).
void record_step(FlightRecording& recording, const FlightState& state);

// The milliseconds the keys cover: (keys - 1) * spacing.
std::uint32_t record_covered_ms(const FlightRecording& recording);

// ---- The replayed path ------------------------------------------------------------

struct LiftReport {
    std::int32_t keys_lifted = 0;     // keys whose altitude was raised
    std::int64_t largest_lift = 0;    // in altitude units (65536 = 1.0)
    std::int32_t passes = 0;          // checking passes until the whole path was clear
    std::int64_t least_clearance = 0; // of the replay, above flight_ground_floor (>= 0)
};

// The path keys of the recording, lifted so that the camera the demo's
// spline replays keeps flight_ground_floor at every millisecond. Needs at
// least two keys; reads `heightmap` and `sintab`.
std::vector<PathKey> record_lift(const FlightRecording& recording, LiftReport& report);

// The least of (replayed altitude - flight_ground_floor) over every
// millisecond of the path made of keys at i * spacing, as Lenkung would
// set the camera; negative where the replay comes too close.
std::int64_t replay_least_clearance(const std::vector<PathKey>& keys, std::uint32_t spacing);

// ---- The folder ----------------------------------------------------------------------

// The scene's pictures, read at the start of the flight, with the names
// they get in the recorded folder.
struct SceneCopy {
    std::string colour_name;
    std::string height_name;
    std::vector<std::uint8_t> colour;
    std::vector<std::uint8_t> height;
    std::vector<std::uint8_t> sky;
};

// Reads the scene file's picture names and the three pictures (looked up
// as the demo looks them up). A name with a folder in it, or one that
// would meet another picture's name in one folder, becomes "colormap.bmp"
// or "heightmap.bmp". False with message when something cannot be read.
bool record_read_scene(const char* scenefile, SceneCopy& copy, std::string& message);

// Whether dir may be written at the end of the flight, checked before it
// (scene/scene_folder.h): false with message when it exists and is not a
// folder, holds something and force is not set, holds anything but a scene's
// own files, its parent folder does not exist, or nothing can be made beside
// it (with the system's reason).
bool record_target_ok(const std::string& dir, bool force, std::string& message);

// Writes the folder through the one scene folder writer: whole or not at
// all, an existing dir replaced whole only with force and only when it holds
// a scene's own files. False with message, and nothing left behind, when it
// cannot.
bool record_write(const std::string& dir, const SceneCopy& copy, const std::vector<PathKey>& keys,
                  std::uint32_t spacing, bool force, std::string& message);

// The end of a recorded flight: lift and write, or say why nothing was
// written (fewer than two keys). True when the folder was written; message
// says what was done either way, in one line.
bool record_finish(const FlightRecording& recording, const SceneCopy& copy, const std::string& dir,
                   bool force, std::string& message);
