// The SDL2 backend's insides, shared by its files (window and geometry,
// messages, presentation, clock). Not part of the layer's interface.
//
// Threads: SDL's video calls run on the main thread only (the thread that
// first needed video). Other threads (the render thread) reach a window only
// through its lock: the frame hand-over, the client size and the device
// context state. Window records are never freed, so a stale handle is still
// safe to look up; it simply finds a dead window.
#pragma once

#include "platform/win32.h"

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <vector>

// The newest frame a render thread handed over, waiting to be shown: the
// visible part of the source picture, top row first, and where it goes.
struct FrameHandover {
    std::vector<std::uint16_t> pixels; // RGB565, width * height, no gaps
    std::int32_t width = 0;
    std::int32_t height = 0;
    SDL_Rect destination{};
    std::uint64_t sequence = 0; // 0: nothing handed over yet
};

struct LayerWindow {
    // Main thread only.
    SDL_Window* sdlWindow = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::int32_t textureWidth = 0;
    std::int32_t textureHeight = 0;
    Uint32 sdlId = 0;
    WNDPROC procedure = nullptr;
    SDL_Color background{0, 0, 0, 255};
    bool visible = false;
    bool needsRedraw = false;
    std::uint64_t presentedSequence = 0;
    SDL_Rect presentedDestination{};
    bool hasPicture = false;

    // Any thread, under lock.
    std::mutex lock;
    bool alive = false;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    std::int32_t dcTaken = 0; // GetDC calls not yet matched by ReleaseDC
    FrameHandover handover;

    char dcToken = 0;            // its address is the window's device context
    LayerWindow* next = nullptr; // registry link
};

// ---- Video and threads (sdl_window.cpp) --------------------------------------

// Starts SDL video on first use; true when it runs. Main thread only; a
// failure is reported once, in one line on stderr.
bool layer_video_ready();
// Video is running and the caller is the thread that started it.
bool layer_on_video_thread();

// ---- Windows (sdl_window.cpp) ------------------------------------------------

HWND layer_handle(LayerWindow* window);
// The live or dead window behind a handle; null for anything else.
LayerWindow* layer_find_window(HWND window);
LayerWindow* layer_find_window_of_dc(HDC dc);
LayerWindow* layer_find_window_by_sdl_id(Uint32 id);
// Fills *windows with every window in creation order, dead ones included;
// the vector's storage is reused, so visiting allocates nothing once grown.
void layer_list_windows(std::vector<LayerWindow*>* windows);
// Sends WM_DESTROY, then lets the window go. Main thread.
void layer_destroy_window(LayerWindow* window);
// A live window's client size changed (the user resized it).
void layer_note_client_size(LayerWindow* window);

// ---- Presentation (sdl_present.cpp) ------------------------------------------

// Shows every live window's newest frame if the display is due for one (or
// the window needs redrawing). Main thread.
void layer_present_due();
// Milliseconds until the next presentation is due, at least 1.
std::int32_t layer_ms_until_present_due();
// Draws the window's newest frame and reads the client area back as ARGB8888
// rows, without showing it: for the backend's own tests. Main thread.
bool layer_capture(HWND window, std::vector<std::uint32_t>* argb, std::int32_t* width,
                   std::int32_t* height);
// Drops the window's texture (before its renderer goes). Main thread.
void layer_release_presentation(LayerWindow* window);

// ---- Messages (sdl_messages.cpp) ---------------------------------------------

// Takes SDL's pending events into the message queue, waiting up to
// timeoutMs for the first one (0: no wait). Main thread.
void layer_pump_events(std::int32_t timeoutMs);

// ---- Process end (sdl_window.cpp) --------------------------------------------

// Lets every window go without messages and stops SDL. Called by main()
// after WinMain has returned.
void layer_shut_down();
