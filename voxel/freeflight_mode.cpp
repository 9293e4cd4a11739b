// The demo's free-flight mode: the flight, its recording, the held keys and
// the game controller as the module's globals. The held keys are one atomic
// word, written by the window procedure and read once per frame by the
// render thread, which reads the controller itself;
// everything else belongs to one thread at a time (the main thread before
// the render thread starts and after it has ended, the render thread in
// between).
#include "voxel/freeflight.h"

#include "demosys/demosys.h"
#include "voxel/demo_options.h"
#include "voxel/flightrecord.h"
#include "voxel/freeflight_pad.h"
#include "voxel/voxel.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

static bool flight_on = false;
static FreeFlightSettings flight_settings;
static std::string flight_record_dir; // absolute, empty when not recording
static std::atomic<std::uint32_t> flight_held_keys{0};
static FlightState flight_state;
static FlightStick flight_stick;
static FlightPad flight_pad;
static bool flight_left_by_pad = false; // B went down: the flight ends
static FlightRecording flight_recording;
static SceneCopy flight_scene;
static bool flight_frames_started = false;
static std::uint32_t flight_last_frame = 0;
// Tab, between the exact frame and the detail frame (korvent --detail):
// flipped when it goes down, not on its repeats. Written by the window
// procedure, read by the render thread.
static std::atomic<bool> flight_exact_shown{false};
static bool flight_tab_held = false; // main thread

bool freeflight_configure(const FreeFlightSettings& settings, std::string& message) {
    // Off until every check has passed, so a refused call also cancels an earlier accepted one.
    flight_on = false;
    flight_settings = settings;
    flight_record_dir.clear();
    if (settings.spacing == 0 || settings.spacing > record_spacing_max) {
        message = "the key spacing must be 1 to " + std::to_string(record_spacing_max) + " ms";
        return false;
    }
    if (settings.record_dir != nullptr) {
        std::error_code error;
        const std::filesystem::path dir = std::filesystem::absolute(settings.record_dir, error);
        // When absolute() fails the folder check is skipped, so the message is made below;
        // otherwise record_target_ok has already set it.
        if (error || !record_target_ok(dir.string(), settings.force, message)) {
            if (error) {
                message =
                    std::string("cannot use \"") + settings.record_dir + "\": " + error.message();
            }
            return false;
        }
        flight_record_dir = dir.string();
    }
    flight_on = true;
    return true;
}

bool freeflight_active() {
    return flight_on;
}

bool freeflight_begin(const char* scenefile, std::string& message) {
    flight_start_at_path(flight_state);
    flight_held_keys.store(0);
    flight_exact_shown.store(false);
    flight_tab_held = false;
    flight_stick = FlightStick{};
    flight_pad = FlightPad{};
    flight_left_by_pad = false;
    flight_frames_started = false;
    if (!flight_record_dir.empty()) {
        if (!record_read_scene(scenefile, flight_scene, message)) {
            return false;
        }
        if (!record_begin(flight_recording, flight_state, flight_settings.spacing)) {
            message = "there is not enough memory to record the flight";
            return false;
        }
    }
    DemoKeyHandler = freeflight_window_key;
    DemoMessagePause = flight_message_pause;
    std::fprintf(stderr, "Free flight: hold keys, or use a game controller, to steer.\n%s",
                 demo_free_flight_keys);
    if (!flight_record_dir.empty()) {
        std::fprintf(stderr, "The flight is recorded into \"%s\" when it ends.\n",
                     flight_record_dir.c_str());
    }
    return true;
}

void freeflight_key(std::uint32_t virtual_key, bool down) {
    const std::uint32_t bit = flight_key_bit(virtual_key);
    if (bit == 0) {
        return;
    }
    if (down) {
        // An atomic OR changes just this key's bit, and a repeated key-down changes nothing.
        flight_held_keys.fetch_or(bit, std::memory_order_relaxed);
    } else {
        flight_held_keys.fetch_and(~bit, std::memory_order_relaxed);
    }
}

void freeflight_steer(std::uint32_t now) {
    std::uint32_t elapsed = 0;
    if (flight_frames_started) {
        elapsed = now - flight_last_frame; // wraps with the clock
    }
    flight_frames_started = true;
    flight_last_frame = now;
    if (elapsed > flight_frame_max_ms) {
        elapsed = flight_frame_max_ms;
    }
    flight_left_by_pad = flight_read_pad(flight_pad, flight_stick, now) || flight_left_by_pad;
    const std::uint32_t actions = flight_actions(flight_held_keys.load(std::memory_order_relaxed));
    flight_advance_stick(flight_state, actions, flight_stick, elapsed,
                         flight_record_dir.empty() ? nullptr : &flight_recording);
    flight_set_camera(flight_state);
}

void freeflight_frame(std::uint32_t now) {
    freeflight_steer(now);
    draw_frame_at_camera();
}

bool freeflight_exact_shown() {
    return flight_exact_shown.load(std::memory_order_relaxed);
}

bool freeflight_going() {
    return DemoRunning != 0 && !flight_left_by_pad;
}

void freeflight_main() {
    while (freeflight_going()) {
        freeflight_frame(GetDemoTime());
        BlitGraphic(screen);
    }
}

const FlightState& freeflight_state() {
    return flight_state;
}

std::int32_t freeflight_window_key(std::uint32_t virtual_key, std::int32_t down) {
    constexpr std::uint32_t vk_escape = 0x1B;
    if (virtual_key == vk_escape) {
        return down != 0 ? 1 : 0;
    }
    if (virtual_key == 0 && down == 0) {
        flight_held_keys.store(0, std::memory_order_relaxed); // the window lost the keyboard
        flight_tab_held = false;
        return 0;
    }
    if (virtual_key == VK_TAB) {
        if (down != 0 && !flight_tab_held) {
            flight_exact_shown.store(!flight_exact_shown.load(std::memory_order_relaxed),
                                     std::memory_order_relaxed);
        }
        flight_tab_held = down != 0;
        return 0;
    }
    freeflight_key(virtual_key, down != 0);
    return 0;
}

std::int32_t freeflight_end(std::string& message) {
    message.clear();
    if (!flight_on || flight_record_dir.empty()) {
        return 0;
    }
    // With 500 ms spacing, a 499 ms flight holds only key 0. record_finish is called just for its
    // message, and 0 keeps demoquit from setting a failing exit code.
    if (flight_recording.keys.size() < 2) {
        record_finish(flight_recording, flight_scene, flight_record_dir, flight_settings.force,
                      message);
        return 0;
    }
    return record_finish(flight_recording, flight_scene, flight_record_dir, flight_settings.force,
                         message)
               ? 1
               : -1;
}
