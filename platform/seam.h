// The seam under the Win32 stand-in: the few calls a backend provides.
//
// The stand-in (the Win32-named calls of platform/win32.h) is written once,
// over these calls only. Each backend is one folder of platform/ that
// implements all of them for one target: sdl/ (the Linux window), headless/
// (tests and korvent-tool: frames recorded, events scripted) and web/ (the
// page's canvas). Nothing above the stand-in sees this header, and no backend
// sees the demo.
//
// The frame is always the demo's whole 320 x 240 RGB565 frame, rows from the
// top down, 320 pixels a row without gaps.
#pragma once

#include <cstdint>

// A rectangle of the client area, in client pixels, (0, 0) at the top left.
struct SeamRect {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
};

enum class SeamEventKind : std::uint8_t {
    key_down, // a key went down (or repeats while held)
    key_up,   // a key was let go
    close,    // the user asked to close the window (close box, window manager)
    resize,   // the client area has a new size
};

struct SeamEvent {
    SeamEventKind kind;
    // key_down, key_up: the Win32 virtual-key code (VK_ESCAPE, 'A', ...).
    std::uint32_t key;
    // key_down, key_up: held together with Alt, or F10: a system key.
    bool system;
    // resize: the new client size.
    std::int32_t width;
    std::int32_t height;
};

// Main thread, once, before any other seam call but seam_screen_size.
// Opens a window whose client area is width x height (the whole screen when
// fullscreen is set, whatever width and height say), titled title, black until
// the first frame. False, with one line on stderr saying why, when no window
// can be had (no display, say).
bool seam_open_window(std::int32_t width, std::int32_t height, const char* title, bool fullscreen);

// Main thread, at any time; also before the window exists. The size of the
// screen the window is (or would be) on, in pixels.
void seam_screen_size(std::int32_t* width, std::int32_t* height);

// Render thread (any one thread at a time). Shows the frame scaled to the
// destination rectangle (nearest neighbour), clipped to the client area; the
// rest of the client area is black. Copies the frame before it returns and
// never blocks on the main thread: the backend shows the newest frame on its
// own schedule. Does nothing before the window is open.
void seam_present(const std::uint16_t* frame, SeamRect destination);

// Main thread. Takes the next input event, waiting at most waitMs
// milliseconds for one. False when none came in that time. While it waits the
// backend keeps the window alive (it shows the newest frame, redraws).
bool seam_next_event(SeamEvent* event, std::uint32_t waitMs);

// Any thread. Milliseconds of a monotonic clock, wrapping at 2^32.
std::uint32_t seam_ticks();

// Any thread. Pauses the calling thread for at least ms milliseconds; on the
// main thread the backend keeps the window alive meanwhile, as seam_next_event
// does, but takes no event.
void seam_sleep(std::uint32_t ms);

// Main thread, after seam_open_window. Switches between a window whose client
// area is width x height and the whole screen (fullscreen set: width and
// height are not used). A resize event follows when the client area's size
// changes.
void seam_set_window(std::int32_t width, std::int32_t height, bool fullscreen);

// Main thread, after seam_open_window. Gives the window a new title.
void seam_set_title(const char* title);

// Any thread. The display's refresh rate in frames per second; 60 when it
// cannot be known.
std::int32_t seam_refresh_rate();
