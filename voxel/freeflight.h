// Free flight: the camera steered by held keys instead of the scene's path.
//
// The flight is a plain record, FlightState, advanced one millisecond at a
// time by flight_advance, so that a flight covers the same ground at any
// frame rate: a frame that took 33 ms advances it by 33 one-millisecond
// steps. Each step applies the held keys (faster or slower, turn, climb or
// sink, look up or down), moves the camera along its heading, wraps the
// position as the renderer tiles the map, and keeps the camera a margin
// above the ground under it and just ahead of it.
//
// Who calls what: the window procedure (main thread) turns key_down and
// key_up into bits of a held-key set with flight_key_bit; the render thread
// reads that set, turns it into actions with flight_actions, advances the
// state by the elapsed milliseconds, sets the camera from it with
// flight_set_camera and draws with draw_frame_at_camera. The steps read
// `heightmap` and `sintab`, which are built before the render thread starts.
#pragma once

#include "voxel/flight_state.h"

#include <cstdint>
#include <string>

struct FlightRecording; // voxel/flightrecord.h

// ---- Keys -------------------------------------------------------------------------

// The steering actions, one bit each in an action mask.
inline constexpr std::uint32_t flight_faster = 1u << 0;    // Up or W
inline constexpr std::uint32_t flight_slower = 1u << 1;    // Down or S
inline constexpr std::uint32_t flight_left = 1u << 2;      // Left or A
inline constexpr std::uint32_t flight_right = 1u << 3;     // Right or D
inline constexpr std::uint32_t flight_climb = 1u << 4;     // Page Up or R
inline constexpr std::uint32_t flight_sink = 1u << 5;      // Page Down or F
inline constexpr std::uint32_t flight_look_up = 1u << 6;   // Q
inline constexpr std::uint32_t flight_look_down = 1u << 7; // E

// The held-key set: one bit per steering key (Up and W are two keys of one
// action, so letting go of one while the other is held keeps the action).
// The bit of a Win32 virtual-key code, 0 for a key that does not steer.
std::uint32_t flight_key_bit(std::uint32_t virtual_key);
// The actions of a held-key set. Opposite actions held together cancel.
std::uint32_t flight_actions(std::uint32_t held_keys);

// ---- Rates and limits (per millisecond, in the camera's units) --------------------

inline constexpr std::int32_t flight_speed_max = 1024;   // 16.16 units/ms: 15.6 cells/s
inline constexpr std::int32_t flight_speed_start = 256;  // 3.9 cells/s
inline constexpr std::int32_t flight_acceleration = 1;   // units/ms per ms: 0 to max in ~1 s
inline constexpr std::int32_t flight_turn_rate = 192;    // 1/256 heading units/ms: ~66 deg/s
inline constexpr std::int32_t flight_tilt_rate = 32;     // 1/256 rows/ms: 125 rows/s
inline constexpr std::int32_t flight_climb_rate = 2048;  // altitude units/ms: 31.25/s
inline constexpr std::int32_t flight_horizon_min = -40;  // looking down as far as the frame
inline constexpr std::int32_t flight_horizon_max = 200;  // stays covered, up to a low horizon
inline constexpr std::int32_t flight_ceiling = 41943040; // 640.0, above the highest terrain

// ---- The flight -----------------------------------------------------------------

// FlightState and flight_ground_floor: voxel/flight_state.h.

// Starts a flight at the given camera values (a path's first key): position
// wrapped, horizon and altitude brought into their ranges, speed
// flight_speed_start, time 0.
void flight_start(FlightState& state, std::int32_t x, std::int32_t y, std::int32_t altitude,
                  std::int32_t heading, std::int32_t horizon);
// flight_start at the scene path's first key (Lenkung(0)'s camera).
void flight_start_at_path(FlightState& state);

// Advances the flight by ms one-millisecond steps with the given actions
// held. When recording is not null, it is handed the state after every step
// (record_step, voxel/flightrecord.h).
void flight_advance(FlightState& state, std::uint32_t actions, std::uint32_t ms,
                    FlightRecording* recording);

// Sets the five camera variables from the state, for draw_frame_at_camera.
void flight_set_camera(const FlightState& state);

// ---- Steering by degree (a stick, a drag, a finger) ---------------------------------
//
// Each axis is deflected by -flight_deflection_full .. flight_deflection_full,
// full being the key held (faster, left, climb, look up) and its negative the
// opposite key. Every millisecond the deflections become held actions by
// error diffusion: an axis at a quarter is held one millisecond in four, so
// over any stretch it moves at its share of the key's rate, on the same
// one-millisecond steps as the keys. The web page calls these on its one
// thread, korvent --free on its render thread (freeflight_pad.h).

inline constexpr std::int32_t flight_deflection_full = 256;

struct FlightStick {
    // speed, turn, climb, look: clamped to the full deflection when used
    std::int32_t axis[4] = {};
    // the share of a held millisecond carried to the next, per axis
    std::int32_t carry[4] = {};
};
inline constexpr int flight_stick_speed = 0;
inline constexpr int flight_stick_turn = 1;
inline constexpr int flight_stick_climb = 2;
inline constexpr int flight_stick_look = 3;

// flight_advance with the stick's actions of each millisecond added to the
// held actions (a key and the stick pushing opposite ways cancel). With every
// axis at 0 the flight is flight_advance's exactly.
void flight_advance_stick(FlightState& state, std::uint32_t actions, FlightStick& stick,
                          std::uint32_t ms, FlightRecording* recording);

// ---- The demo's free-flight mode ------------------------------------------------------
//
// korvent --free: demoinit hands the options over with freeflight_configure
// before loading the scene and calls freeflight_begin once it is loaded,
// which makes freeflight_window_key the window procedure's key handler; the
// render thread runs freeflight_main instead of the path's frame loop and
// reads the game controller (freeflight_pad.h) each frame;
// demoquit calls freeflight_end once the render thread has ended. The held keys are the
// only thing both threads touch, as one atomic word.

struct FreeFlightSettings {
    const char* record_dir = nullptr; // where to record the flight; null: not recorded
    std::uint32_t spacing = 500;      // ms between recorded keys, 1 .. record_spacing_max
    bool force = false;               // an existing record folder may be replaced
};

// The most milliseconds one frame advances the flight: after a longer stall
// (the window dragged, the machine busy) the flight goes on from where it
// was instead of jumping ahead.
inline constexpr std::uint32_t flight_frame_max_ms = 250;

// Main thread, before the scene is loaded and before any change of working
// folder: turns free flight on, with the record folder made absolute and
// checked (refused when it exists, unless force, or its parent does not).
// False with message when it is refused; free flight is then off.
bool freeflight_configure(const FreeFlightSettings& settings, std::string& message);

// Whether free flight is on (freeflight_configure succeeded).
bool freeflight_active();

// Main thread, after the scene is loaded, before the render thread starts:
// starts the flight at the path's first key, reads the scene's pictures for
// the recording, and prints the keys once on stderr. False with message
// when the pictures cannot be read again.
bool freeflight_begin(const char* scenefile, std::string& message);

// Any thread (the window procedure): a key went down or up. Keys that do
// not steer are ignored.
void freeflight_key(std::uint32_t virtual_key, bool down);

// Render thread: one frame of free flight for the clock reading now (ms):
// the game controller read, the flight advanced by the milliseconds since
// the previous frame (none at the first) with the held keys and the
// controller's deflections, the camera set from it and the frame drawn
// into `screen`.
void freeflight_frame(std::uint32_t now);
// Render thread: freeflight_frame without the drawing, the camera set for
// whichever renderer draws the frame.
void freeflight_steer(std::uint32_t now);
// Render thread: whether Tab has switched a korvent --detail free flight to
// the exact frame (each Tab going down switches; repeats do not). False at
// freeflight_begin.
bool freeflight_exact_shown();
// Render thread: whether free flight's frames go on: DemoRunning set and
// the controller's B not gone down.
bool freeflight_going();

// Render thread: frames (freeflight_frame, then BlitGraphic) while
// DemoRunning is set, until the controller's B goes down (the host then
// ends the program as after Escape).
void freeflight_main();

// The flight as flown so far (for the tests; the render thread's own while it runs).
const FlightState& freeflight_state();

// The window procedure's key handler while free flight is on
// (DemoKeyHandler): Escape going down ends the program (1); every other key
// steers, switches the frame (Tab) or does nothing (0); key 0 let go lets
// go of every key. Main thread.
std::int32_t freeflight_window_key(std::uint32_t virtual_key, std::int32_t down);
// The message loop's pause while free flight is on (DemoMessagePause).
inline constexpr std::uint32_t flight_message_pause = 5;

// Main thread, after the render thread has ended: writes the recording, if
// one was asked for. message says what was written or why nothing was (one
// line; empty when nothing was to be recorded). 1 when a folder was
// written, 0 when there was nothing to write (no recording asked for, or a
// flight shorter than two keys), -1 when writing failed.
std::int32_t freeflight_end(std::string& message);
