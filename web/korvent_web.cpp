// The wasm entry of the web page: the demo's scene loading and frame drawing
// driven by the browser instead of the demo host.
//
// A page gets no threads and must hand control back to the browser after
// every frame, so the host's render thread cannot run here. Instead the
// browser calls on_frame once per animation frame, and each call does what
// one pass of demomain does: read the clock, draw the frame of that
// millisecond with ZeichneVoxel into the frame buffer (never cleared between
// frames) and present it, here through the seam onto the page's canvas.
//
// The visitor may take over at any moment: free flight (korvent_free_start)
// starts at the camera of the moment shown and flies as korvent --free
// does, each frame advancing voxel's free flight by the milliseconds since
// the last one. Keys steer as on the desktop; the page's pointer, touch and
// gamepad handlers deflect the same flight's stick (korvent_free_steer).
// Escape leaves it, and the keyed flight goes on from the moment it was
// left. Every free flight is recorded as korvent --free --record records it
// (voxel/flightrecord.h); korvent_record_write writes the last one as a
// scene folder, with the keys and lift of the desktop's.
//
// Called from the page's script (web/page.js) and from the tests, all on the
// page's one thread.
#include "demosys/demosys.h"
#include "platform/seam.h"
#include "scene/names.h"
#include "scene/scenecheck.h"
#include "scene/scenefile.h"
#include "spline/conversions.h"
#include "voxel/detail.h"
#include "voxel/flightrecord.h"
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

static constexpr std::size_t frame_bytes =
    static_cast<std::size_t>(frame_width) * frame_height * sizeof(std::uint16_t);

static bool window_open = false;
static char shown_scene_dir[1024] = ""; // the folder of the scene being flown
static char message[1024] = "";         // the last refusal, in plain words
static std::uint16_t kept_frame[frame_width * frame_height];

static bool loop_running = false;
static bool flying = false;
static bool clock_started = false;
static std::uint32_t clock_origin = 0;
static std::int32_t held_ms = -1;  // a fixed moment (?t=MS), or -1: real time
static std::uint32_t shown_ms = 0; // the keyed flight's last moment drawn

// Free flight, while free_flying: the flight, the held steering keys (as
// flight_key_bit sets them), the stick, and the wheel's notches still to
// apply as milliseconds of faster (above 0) or slower (below 0).
static bool free_flying = false;
static FlightState free_state;
static std::uint32_t free_held_keys = 0;
static FlightStick free_stick;
static std::int32_t free_wheel_ms = 0;
static bool free_frames_started = false;
static std::uint32_t free_last_frame = 0;
// The recording of the last free flight, over the pictures of the scene it
// flew (read when it started); recording_ok when both could be had.
static FlightRecording recording;
static SceneCopy recording_scene;
static bool recording_ok = false;
static std::vector<PathKey> recorded_keys; // the last flight written, lifted

// One notch of the wheel: this long of the faster or slower key, an
// eighth of the way from hovering to the top speed.
static constexpr std::int32_t wheel_notch_ms = flight_speed_max / 8 / flight_acceleration;

// clang-format off
EM_JS(void, web_flight_ended, (), {
    if (Module["onFlightEnded"]) {
        Module["onFlightEnded"]();
    }
});

EM_JS(void, web_free_flight_ended, (), {
    if (Module["onFreeFlightEnded"]) {
        Module["onFreeFlightEnded"]();
    }
});
// clang-format on

// The detail frame (korvent_detail), on the page's one thread: null, the
// exact frame. Memory is taken when the size changes, never per frame.
static DetailView* detail_view = nullptr;
static DetailScratch* detail_scratch = nullptr;
static std::vector<std::uint32_t> detail_pixels;

// The camera as it stands, in detail, onto the canvas (of the frame's size).
static void present_detail() {
    detail_draw_frame(*detail_view, detail_pixels.data(), *detail_scratch);
    seam_present_pixels(detail_pixels.data(), detail_view->width, detail_view->height,
                        SeamRect{0, 0, detail_view->width, detail_view->height});
}

static void draw_and_present(std::uint32_t ms) {
    if (detail_view != nullptr) {
        Lenkung(int32_from_float(float_from_uint32(ms)));
        present_detail();
        return;
    }
    ZeichneVoxel(float_from_uint32(ms));
    seam_present(screen, SeamRect{0, 0, frame_width, frame_height});
}

// A key press ends the flight, as in the demo; system keys (Alt
// combinations, F10) do not.
static bool key_pressed() {
    bool pressed = false;
    SeamEvent event;
    while (seam_next_event(&event, 0)) {
        if (event.kind == SeamEventKind::key_down && !event.system) {
            pressed = true;
        }
    }
    return pressed;
}

// The keyed flight resumes at the moment free flight took over from.
static void leave_free_flight() {
    free_flying = false;
    clock_origin = seam_ticks() - shown_ms;
    clock_started = true;
}

// The keys of one frame of free flight: steering keys held or let go, key
// 0 let go (the page lost the keyboard) lets go of all. False when Escape
// went down.
static bool steer_by_keys() {
    constexpr std::uint32_t vk_escape = 0x1B;
    SeamEvent event;
    while (seam_next_event(&event, 0)) {
        const std::uint32_t bit = flight_key_bit(event.key);
        if (event.kind == SeamEventKind::key_down && !event.system) {
            if (event.key == vk_escape) {
                return false;
            }
            free_held_keys |= bit;
        } else if (event.kind == SeamEventKind::key_up) {
            free_held_keys &= event.key == 0 ? 0u : ~bit;
        }
    }
    return true;
}

// The flight advanced by the milliseconds since the last frame (none at
// the first, at most flight_frame_max_ms), the wheel's notches first.
static void advance_free_flight() {
    const std::uint32_t now = seam_ticks();
    std::uint32_t elapsed = free_frames_started ? now - free_last_frame : 0;
    free_frames_started = true;
    free_last_frame = now;
    if (elapsed > flight_frame_max_ms) {
        elapsed = flight_frame_max_ms;
    }
    const std::uint32_t actions = flight_actions(free_held_keys);
    const std::uint32_t wheel = free_wheel_ms >= 0 ? static_cast<std::uint32_t>(free_wheel_ms)
                                                   : static_cast<std::uint32_t>(-free_wheel_ms);
    const std::uint32_t wheeled = wheel < elapsed ? wheel : elapsed;
    const std::uint32_t wheel_action = free_wheel_ms >= 0 ? flight_faster : flight_slower;
    FlightRecording* record = recording_ok ? &recording : nullptr;
    flight_advance_stick(free_state, actions | wheel_action, free_stick, wheeled, record);
    free_wheel_ms += free_wheel_ms >= 0 ? -static_cast<std::int32_t>(wheeled)
                                        : static_cast<std::int32_t>(wheeled);
    flight_advance_stick(free_state, actions, free_stick, elapsed - wheeled, record);
}

static void free_frame() {
    if (!steer_by_keys()) {
        key_pressed(); // the frame's other keys were meant for free flight, not to end the flight
        leave_free_flight();
        web_free_flight_ended();
        return;
    }
    advance_free_flight();
    flight_set_camera(free_state);
    if (detail_view != nullptr) {
        present_detail();
        return;
    }
    draw_frame_at_camera();
    seam_present(screen, SeamRect{0, 0, frame_width, frame_height});
}

static EM_BOOL on_frame(double, void*) {
    if (flying && free_flying) {
        free_frame();
        return EM_TRUE;
    }
    const bool ended = flying && key_pressed();
    if (!flying || ended) {
        flying = false;
        loop_running = false;
        if (ended) {
            web_flight_ended();
        }
        return EM_FALSE;
    }
    if (!clock_started) {
        clock_origin = seam_ticks();
        clock_started = true;
    }
    shown_ms = held_ms >= 0 ? static_cast<std::uint32_t>(held_ms) : seam_ticks() - clock_origin;
    draw_and_present(shown_ms);
    return EM_TRUE;
}

// Whether a refusal's words are about this picture: they begin with
// `the colour map "NAME"` (or height map, or sky).
static bool refusal_names(const SceneError& error, PictureRole role, const char* name) {
    char start[scene_name_max + 32];
    std::snprintf(start, sizeof start, "the %s \"%s\"", picture_role_name(role), name);
    return std::strncmp(error.text, start, std::strlen(start)) == 0;
}

// The file a scene is refused for: the picture that does not load, else the
// scene file. Looked up in the refused scene's folder, the current one.
static const char* faulty_file(const SceneError& error, SceneFileHead& head) {
    if (error.problem != SceneProblem::picture_unreadable &&
        error.problem != SceneProblem::picture_wrong_shape) {
        return scene_file_name;
    }
    SceneError ignored;
    std::FILE* file = scene_file_open(scene_file_name, ignored);
    const bool named = file != nullptr && scene_file_read_head(file, head, ignored) == 1;
    if (file != nullptr) {
        std::fclose(file);
    }
    if (named && refusal_names(error, PictureRole::colour_map, head.colourmap)) {
        return head.colourmap;
    }
    if (named && refusal_names(error, PictureRole::height_map, head.heightmap)) {
        return head.heightmap;
    }
    return sky_file_name;
}

static void describe_refusal(const char* label, const SceneError& error) {
    SceneFileHead head;
    const char* file = faulty_file(error, head);
    std::snprintf(message, sizeof message, "Refused \"%s%s%s\": %s", label,
                  label[0] != '\0' ? "/" : "", file, error.text);
}

// The scene that was shown, back as it was: loaded again from its folder
// (the same files give the same scene) and its last frame restored, so the
// flight goes on as if nothing had been dropped.
static void restore_shown_scene() {
    if (shown_scene_dir[0] == '\0') {
        return;
    }
    SceneError error;
    if (chdir(shown_scene_dir) != 0 || scene_load(scene_file_name, error) != 1) {
        flying = false; // cannot happen unless memory ran out
        return;
    }
    std::memcpy(screen, kept_frame, frame_bytes);
}

extern "C" {

// Once, before anything else: the colour tables, the sine table and the
// canvas. 1 when the page has a canvas to show frames on.
EMSCRIPTEN_KEEPALIVE int korvent_start() {
    InitGraphic();
    Fenster_Modus = 0;
    makesintab();
    window_open = seam_open_window(frame_width, frame_height, "Korvent Demo", false) != 0;
    return window_open ? 1 : 0;
}

// Loads the scene in the folder dir with the demo's scene loading. 1 when it
// loads: it is the scene from now on. 0 when it does not: korvent_message
// says why, naming the file (under label, the name the user knows the scene
// by; may be empty), and the scene shown before stays exactly as it was.
EMSCRIPTEN_KEEPALIVE int korvent_load_scene(const char* dir, const char* label) {
    const bool had_scene = screen != nullptr;
    if (had_scene) {
        std::memcpy(kept_frame, screen, frame_bytes);
    }
    SceneError error;
    if (chdir(dir) != 0) {
        scene_error_set(error, SceneProblem::scene_file_missing,
                        "the scene file \"%s\" is missing or cannot be opened", scene_file_name);
    } else if (scene_load(scene_file_name, error) == 1) {
        std::snprintf(shown_scene_dir, sizeof shown_scene_dir, "%s", dir);
        message[0] = '\0';
        clock_started = false; // a new scene's flight starts at 0 ms
        shown_ms = 0;
        free_flying = false;  // and keyed: the visitor takes over again by choice
        recording_ok = false; // a flight of the scene before is not this one's
        return 1;
    }
    describe_refusal(label, error);
    restore_shown_scene();
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* korvent_message() {
    return message;
}

// Flies the loaded scene on the canvas, one frame per animation frame, from
// 0 ms in real time, or always at hold_ms when that is 0 or more. Keys
// pressed before this call do not count. Module.onFlightEnded is called when
// a key ends the flight.
EMSCRIPTEN_KEEPALIVE void korvent_fly(int hold_ms) {
    key_pressed();
    held_ms = hold_ms < 0 ? -1 : hold_ms;
    if (held_ms >= 0) {
        shown_ms = static_cast<std::uint32_t>(held_ms); // before its first frame too
    }
    if (!window_open || screen == nullptr) {
        return;
    }
    flying = true;
    if (!loop_running) {
        loop_running = true;
        emscripten_request_animation_frame_loop(on_frame, nullptr);
    }
}

// Free flight from the camera of the keyed flight's moment shown, the
// keyed flight paused there; 1 when it starts (a scene is shown on the
// canvas). Keys pressed before this call do not steer, and no key or
// stick is held.
EMSCRIPTEN_KEEPALIVE int korvent_free_start() {
    if (!window_open || screen == nullptr) {
        return 0;
    }
    key_pressed();
    Lenkung(int32_from_float(float_from_uint32(shown_ms))); // the camera of the frame shown
    flight_start(free_state, xpos, ypos, zpos, drehwinkel, neigung);
    free_held_keys = 0;
    free_stick = FlightStick{};
    free_wheel_ms = 0;
    free_frames_started = false;
    std::string ignored;
    recording_ok = record_read_scene(scene_file_name, recording_scene, ignored) &&
                   record_begin(recording, free_state, record_spacing_default);
    free_flying = true;
    korvent_fly(held_ms);
    return 1;
}

// Leaves free flight as Escape does (Module.onFreeFlightEnded is not called:
// the page asked).
EMSCRIPTEN_KEEPALIVE void korvent_free_end() {
    if (free_flying) {
        leave_free_flight();
    }
}

// The stick's deflections, -256 .. 256 each (larger ones count as full):
// faster, turn left, climb, look up; the opposite below 0. They hold until
// changed.
EMSCRIPTEN_KEEPALIVE void korvent_free_steer(std::int32_t speed, std::int32_t turn,
                                             std::int32_t climb, std::int32_t look) {
    free_stick.axis[flight_stick_speed] = speed;
    free_stick.axis[flight_stick_turn] = turn;
    free_stick.axis[flight_stick_climb] = climb;
    free_stick.axis[flight_stick_look] = look;
}

// Wheel notches: faster above 0, slower below, each a while of the key
// held, taken from the next frames; at most a top speed's worth waits.
EMSCRIPTEN_KEEPALIVE void korvent_free_wheel(std::int32_t notches) {
    if (!free_flying) {
        return;
    }
    constexpr std::int32_t most = flight_speed_max / flight_acceleration;
    const std::int32_t pending = free_wheel_ms + std::clamp(notches, -8, 8) * wheel_notch_ms;
    free_wheel_ms = std::clamp(pending, -most, most);
}

// The free flight as flown: x, y, altitude, heading, horizon, speed and the
// milliseconds flown into out[0..6]; 1 while flying free, else 0 (out then
// holds the last free flight's values).
EMSCRIPTEN_KEEPALIVE int korvent_free_state(std::int32_t* out) {
    out[0] = free_state.x;
    out[1] = free_state.y;
    out[2] = free_state.altitude;
    out[3] = free_state.heading;
    out[4] = free_state.horizon;
    out[5] = free_state.speed;
    out[6] = static_cast<std::int32_t>(free_state.time & 0x7FFFFFFFu);
    return free_flying ? 1 : 0;
}

// Frames from now on drawn by the detail renderer at width x height (the
// canvas's size in device pixels), smooth, each size clamped to 320 x 240 ..
// 3840 x 2160; the canvas takes the frame's size. 0 x 0: the exact frame
// again. 1 when the frames are of the size asked (clamped), 0 when its
// memory cannot be had (the exact frame then).
EMSCRIPTEN_KEEPALIVE int korvent_detail(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) {
        delete detail_view;
        delete detail_scratch;
        detail_view = nullptr;
        detail_scratch = nullptr;
        std::vector<std::uint32_t>().swap(detail_pixels);
        return 1;
    }
    width = std::clamp(width, detail_min_width, detail_max_width);
    height = std::clamp(height, detail_min_height, detail_max_height);
    if (detail_view != nullptr && detail_view->width == width && detail_view->height == height) {
        return 1;
    }
    if (detail_view == nullptr) {
        detail_view = new (std::nothrow) DetailView;
        detail_scratch = new (std::nothrow) DetailScratch();
    }
    try {
        detail_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                             0u);
    } catch (const std::bad_alloc&) {
        detail_pixels.clear();
    }
    if (detail_view == nullptr || detail_scratch == nullptr || detail_pixels.empty()) {
        korvent_detail(0, 0);
        return 0;
    }
    detail_view_set(*detail_view, width, height, true);
    return 1;
}

// The detail frame's size now, into out[0..1]; 0 x 0 while the exact frame
// is drawn.
EMSCRIPTEN_KEEPALIVE void korvent_detail_size(std::int32_t* out) {
    out[0] = detail_view != nullptr ? detail_view->width : 0;
    out[1] = detail_view != nullptr ? detail_view->height : 0;
}

// Writes the last free flight (flown in the scene shown) into the new
// folder dir: its keys lifted and the scene's pictures, as korvent --free
// --record writes it. 1 when written; korvent_message then says what was
// recorded. 0 with korvent_message saying why not (too short a flight, or
// none).
EMSCRIPTEN_KEEPALIVE int korvent_record_write(const char* dir) {
    if (free_flying || !recording_ok || recording.keys.size() < 2) {
        std::snprintf(message, sizeof message,
                      "Nothing to record: fly yourself for a second or more first");
        return 0;
    }
    LiftReport report;
    std::vector<PathKey> keys = record_lift(recording, report);
    std::string why;
    if (!record_write(dir, recording_scene, keys, recording.spacing, false, why)) {
        std::snprintf(message, sizeof message, "Not recorded: %s", why.c_str());
        return 0;
    }
    recorded_keys = std::move(keys);
    std::snprintf(message, sizeof message, "Recorded %.1f s of your flight (%zu keys, %d lifted)",
                  record_covered_ms(recording) / 1000.0, recorded_keys.size(), report.keys_lifted);
    return 1;
}

// The keys korvent_record_write wrote last, five floats each (x, y,
// altitude, heading, horizon) into out, at most max keys (out may be null
// when max is 0); how many there are.
EMSCRIPTEN_KEEPALIVE std::int32_t korvent_recorded_keys(float* out, std::int32_t max) {
    std::int32_t count = 0;
    for (const PathKey& key : recorded_keys) {
        if (count >= max) {
            break;
        }
        float* v = out + static_cast<std::size_t>(count) * path_key_values;
        v[0] = key.x;
        v[1] = key.y;
        v[2] = key.z;
        v[3] = key.heading;
        v[4] = key.horizon;
        ++count;
    }
    return static_cast<std::int32_t>(recorded_keys.size());
}

// The milliseconds between those keys.
EMSCRIPTEN_KEEPALIVE std::int32_t korvent_recorded_spacing() {
    return static_cast<std::int32_t>(recording.spacing);
}

// ---- For the tests: the frames and camera values of any moment ------------

// Draws the frame of moment t into the frame buffer, as korvent-tool render
// does for its TIME; nothing is presented.
EMSCRIPTEN_KEEPALIVE void korvent_draw(float t) {
    ZeichneVoxel(t);
}

// Draws the detail frame of moment t at the size korvent_detail set, as
// the page draws it, into the detail pixels; nothing is presented, nothing
// when no detail size is set. For the bench.
EMSCRIPTEN_KEEPALIVE void korvent_draw_detail(float t) {
    if (detail_view == nullptr) {
        return;
    }
    Lenkung(int32_from_float(t));
    detail_draw_frame(*detail_view, detail_pixels.data(), *detail_scratch);
}

// The frame buffer: 320 x 240 RGB565, rows from the top down; null before a
// scene is loaded.
EMSCRIPTEN_KEEPALIVE const std::uint16_t* korvent_frame() {
    return screen;
}

// The camera state the frame at t uses, as korvent-tool camera prints it:
// xpos, ypos, zpos, drehwinkel, neigung into out[0..4].
EMSCRIPTEN_KEEPALIVE void korvent_camera(float t, std::int32_t* out) {
    Lenkung(int32_from_float(t));
    out[0] = xpos;
    out[1] = ypos;
    out[2] = zpos;
    out[3] = drehwinkel;
    out[4] = neigung;
}

} // extern "C"
