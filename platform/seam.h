// The seam under the Win32 stand-in (platform/standin/): the few calls each
// backend provides, sdl/ (the Linux window), headless/ (tests, korvent-tool)
// and web/ (the page's canvas). No backend sees the demo. A frame is the
// demo's whole RGB565 frame, or a frame of any size in 32-bit pixels; either
// top row first, without gaps.
#pragma once

#include <cstddef>
#include <cstdint>

// The frame's size, declared once: every backend, the framework
// (demosys.h's frame_width and frame_height) and the tests take it from here.
inline constexpr std::int32_t seam_frame_width = 320;
inline constexpr std::int32_t seam_frame_height = 240;
inline constexpr std::size_t seam_frame_pixels =
    static_cast<std::size_t>(seam_frame_width) * seam_frame_height;

// A rectangle of the client area, in client pixels, (0, 0) at the top left.
struct SeamRect {
    std::int32_t x, y, width, height;
};

enum class SeamEventKind : std::uint8_t { key_down, key_up, close, resize };

struct SeamEvent {
    SeamEventKind kind;
    std::uint32_t key;          // key_down (also repeats), key_up: the Win32 virtual-key code
    bool system;                // key_down, key_up: held with Alt, or F10
    std::int32_t width, height; // resize: the new client size
};

// Main thread, once, before any other call but seam_screen_size: a window
// with a width x height client area (the whole screen when fullscreen),
// black until the first frame. Gives the display's refresh rate in Hz, 60
// when it cannot be known; 0, with one line on stderr saying why, when no
// window can be had.
std::int32_t seam_open_window(std::int32_t width, std::int32_t height, const char* title,
                              bool fullscreen);
// Main thread, also before the window: the screen's size in pixels, and its
// work area, the part that windows may take (the screen less its panels).
void seam_screen_size(std::int32_t* width, std::int32_t* height);
void seam_work_area(SeamRect* area);
// Main thread, after seam_open_window. A client area of width x height, or
// the whole screen; a resize event follows when the size changes.
void seam_set_window(std::int32_t width, std::int32_t height, bool fullscreen);
void seam_set_title(const char* title);

// Render thread (one thread at a time); nothing before the window. Copies the
// frame, never waiting for the main thread, and shows it scaled to the
// destination (nearest neighbour), clipped to the client area, the rest
// black; the web canvas is the frame's size and shows it as it is.
void seam_present(const std::uint16_t* frame, SeamRect destination);

// The largest 32-bit frame a backend takes, each way (the stand-in's largest
// client area).
inline constexpr std::int32_t seam_pixels_largest = 16384;
// Render thread, as seam_present, for a frame of width x height 32-bit
// pixels (0x00RRGGBB, the top byte not read), 1 to seam_pixels_largest each
// way: shown scaled to the destination (unscaled when it is the frame's
// size), clipped to the client area, the rest black. On the page the canvas
// takes the frame's size and shows it as it is.
void seam_present_pixels(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                         SeamRect destination);

// Main thread. The next input event, waiting at most waitMs for one; false
// when none came. While it waits the window stays alive (shown, redrawn).
bool seam_next_event(SeamEvent* event, std::uint32_t waitMs);

// Any thread. A monotonic clock's milliseconds, wrapping at 2^32; a wait of
// at least ms (on the main thread the window stays alive, no event taken).
std::uint32_t seam_ticks();
void seam_sleep(std::uint32_t ms);

// A game controller as the stand-in's XInputGetState hands it on: the sticks
// -32768 .. 32767 with right and up positive, the triggers 0 .. 255, and the
// two buttons free flight reads. All zero when none is attached.
struct SeamGamepad {
    bool connected;
    std::int16_t left_x, left_y, right_x, right_y;
    std::uint8_t left_trigger, right_trigger;
    bool a, b;
};

// Any thread. The first game controller still attached, as it is now: a
// controller let go of or taken away (or the window losing the focus, where
// the backend can tell) reads as at rest or not connected, never as stuck.
void seam_gamepad(SeamGamepad* pad);
