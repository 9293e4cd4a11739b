// The seam on a web page: frames go onto the page's canvas, of the frame's
// size (the page scales it), the clock is performance.now(), and the
// browser's key handlers queue events. A page must return to the browser for
// anything to show or arrive, so nothing here blocks: seam_next_event
// answers at once, and seam_sleep only passes the time (the page never
// calls it).
#include "platform/seam.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

static std::uint32_t canvas_rgba[seam_frame_pixels];
static bool canvas_open = false;

// Events not taken yet; when full, the newest are dropped, as a window system
// drops input nobody reads.
static constexpr std::uint32_t queue_capacity = 64;
static SeamEvent queue[queue_capacity];
static std::uint32_t queue_head = 0, queue_count = 0;

// clang-format off
// The page names its canvas Module.korventCanvas before the window is opened;
// without one (Node, a page without a canvas) there is no window.
EM_JS(int, web_canvas_open, (int width, int height, const char* title), {
    const canvas = Module["korventCanvas"];
    if (typeof document === "undefined" || !canvas) {
        return 0;
    }
    document.title = UTF8ToString(title);
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", {alpha: false});
    if (!context) {
        return 0;
    }
    context.fillStyle = "#000";
    context.fillRect(0, 0, width, height);
    Module["korventContext"] = context;
    Module["korventFramesShown"] = 0;
    return 1;
});

// The RGBA picture is wrapped in place; a new wrapper only when the
// module's memory has grown (which replaces its buffer).
EM_JS(void, web_canvas_put, (const void* rgba, int width, int height), {
    const context = Module["korventContext"];
    let image = Module["korventImage"];
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba ||
        image.width !== width || image.height !== height) {
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                              width, height);
        Module["korventImage"] = image;
    }
    context.putImageData(image, 0, 0);
    Module["korventFramesShown"] += 1;
});

// A frame of another size than the canvas's gives the canvas its size.
EM_JS(void, web_canvas_size, (int width, int height), {
    const canvas = Module["korventCanvas"];
    if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
    }
});

EM_JS(void, web_screen_size, (std::int32_t* width, std::int32_t* height), {
    const known = typeof screen !== "undefined";
    HEAP32[width >> 2] = known ? screen.width : 0;
    HEAP32[height >> 2] = known ? screen.height : 0;
});
// clang-format on

static void queue_event(const SeamEvent& event) {
    if (queue_count < queue_capacity) {
        queue[(queue_head + queue_count++) % queue_capacity] = event;
    }
}

// The browser's legacy key code is the Win32 virtual-key code for letters,
// digits, Space, Escape, the arrows and the function keys. F10 (121) or a key
// held with Alt is a system key. EM_FALSE: the browser's shortcuts still work.
static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* key, void*) {
    bool down = type == EMSCRIPTEN_EVENT_KEYDOWN, system = key->altKey != 0 || key->keyCode == 121;
    queue_event({down ? SeamEventKind::key_down : SeamEventKind::key_up,
                 static_cast<std::uint32_t>(key->keyCode), system, 0, 0});
    return EM_FALSE;
}

// The page losing the keyboard (another window, another tab) lets go of
// every key: key 0 going up, as the demo's window procedure takes it.
static EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void*) {
    queue_event({SeamEventKind::key_up, 0, false, 0, 0});
    return EM_FALSE;
}

// Full screen needs a click on the page; the page's button asks for it. The
// page runs on the browser's animation frames, in step with the display.
std::int32_t seam_open_window(std::int32_t width, std::int32_t height, const char* title, bool) {
    if (width != seam_frame_width || height != seam_frame_height ||
        web_canvas_open(width, height, title) == 0) {
        emscripten_log(EM_LOG_WARN, "no window: no canvas of the frame's size on a page");
        return 0;
    }
    canvas_open = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_blur);
    return 60;
}

void seam_screen_size(std::int32_t* width, std::int32_t* height) {
    web_screen_size(width, height);
}

// The page scales the canvas itself: all of the screen is its to fit.
void seam_work_area(SeamRect* area) {
    *area = SeamRect{0, 0, 0, 0};
    web_screen_size(&area->width, &area->height);
}

// The page's button and the browser decide about full screen, and the page
// keeps its title.
void seam_set_window(std::int32_t, std::int32_t, bool) {}
void seam_set_title(const char*) {}

// Each channel widened to 8 bits by repeating its top bits, so white stays
// 255; opaque. ImageData is bytes R, G, B, A; wasm is little-endian.
static std::uint32_t rgba_from_rgb565(std::uint32_t pixel) {
    const std::uint32_t r = pixel >> 11, g = (pixel >> 5) & 0x3Fu, b = pixel & 0x1Fu;
    return 0xFF000000u | ((b << 3 | b >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (r << 3 | r >> 2);
}

// The page presents the whole frame at the origin: it goes onto the canvas
// as it is.
void seam_present(const std::uint16_t* frame, SeamRect) {
    if (!canvas_open) {
        return;
    }
    for (std::size_t i = 0; i < seam_frame_pixels; ++i) {
        canvas_rgba[i] = rgba_from_rgb565(frame[i]);
    }
    web_canvas_size(seam_frame_width, seam_frame_height); // after 32-bit frames of another size
    web_canvas_put(canvas_rgba, seam_frame_width, seam_frame_height);
}

// 32-bit frames: the canvas takes the frame's size (the page scales it) and
// the frame goes onto it as it is. The RGBA copy takes memory when the size
// grows; a frame it cannot be had for is not shown.
static std::vector<std::uint32_t> pixels_rgba;

void seam_present_pixels(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                         SeamRect) {
    if (!canvas_open) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels_rgba.size() < count) {
        try {
            pixels_rgba.resize(count);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = pixels[i];
        pixels_rgba[i] =
            0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
    web_canvas_size(width, height);
    web_canvas_put(pixels_rgba.data(), width, height);
}

bool seam_next_event(SeamEvent* event, std::uint32_t) {
    if (queue_count == 0) {
        return false;
    }
    *event = queue[queue_head];
    queue_head = (queue_head + 1) % queue_capacity;
    --queue_count;
    return true;
}

// The page reads its gamepad through the browser (web/page.js) and steers
// the flight's stick itself; nothing comes this way.
void seam_gamepad(SeamGamepad* pad) {
    *pad = SeamGamepad{};
}

std::uint32_t seam_ticks() {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

void seam_sleep(std::uint32_t ms) {
    const std::uint32_t start = seam_ticks();
    while (seam_ticks() - start < ms) {
    }
}
