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
// Called from the page's script (web/page.js) and from the tests, all on the
// page's one thread.
#include "demosys/demosys.h"
#include "platform/seam.h"
#include "scene/names.h"
#include "scene/scenecheck.h"
#include "scene/scenefile.h"
#include "spline/conversions.h"
#include "voxel/voxel.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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
static std::int32_t held_ms = -1; // a fixed moment (?t=MS), or -1: real time

// clang-format off
EM_JS(void, web_flight_ended, (), {
    if (Module["onFlightEnded"]) {
        Module["onFlightEnded"]();
    }
});
// clang-format on

static void draw_and_present(std::uint32_t ms) {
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

static EM_BOOL on_frame(double, void*) {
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
    const std::uint32_t ms =
        held_ms >= 0 ? static_cast<std::uint32_t>(held_ms) : seam_ticks() - clock_origin;
    draw_and_present(ms);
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
    if (!window_open || screen == nullptr) {
        return;
    }
    flying = true;
    if (!loop_running) {
        loop_running = true;
        emscripten_request_animation_frame_loop(on_frame, nullptr);
    }
}

// ---- For the tests: the frames and camera values of any moment ------------

// Draws the frame of moment t into the frame buffer, as korvent-tool render
// does for its TIME; nothing is presented.
EMSCRIPTEN_KEEPALIVE void korvent_draw(float t) {
    ZeichneVoxel(t);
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
