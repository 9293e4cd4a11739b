// The demo framework: the services it offers the demo, the state shared
// between the window, the render thread and the demo, and the host that runs
// it all.
//
// The contract between the framework and the demo is three hooks and nothing
// else. The demo implements them; the host calls them:
//
//   demoinit()  main thread, once, before the window exists. Chooses the
//               settings below and builds the scene. Non-zero: ready. 0: the
//               program ends at once with DemoQuitCode (0 unless demoinit
//               sets it: 1 for a failure, 2 for a bad command line). A scene
//               that cannot be read ends the process with code 1.
//   demomain()  render thread, once. The frame loop; returns when it finds
//               DemoRunning at 0.
//   demoquit()  main thread, during shutdown, after the render thread has been
//               ended. Releases what frames read. Acts at its first call only.
//
// Everything the render thread reads is built on the main thread before the
// render thread starts and is not changed afterwards, except the run flag and
// what the shutdown path releases after ending the render thread.
#pragma once

#include "platform/seam.h"
#include "platform/win32.h"

#include <atomic>
#include <cstdint>

// ---- The frame -------------------------------------------------------------

// The frame buffer every frame is drawn into and presented from: 320 x 240
// RGB565 pixels, rows from the top down, 320 pixels a row without gaps.
inline constexpr std::int32_t frame_width = seam_frame_width;
inline constexpr std::int32_t frame_height = seam_frame_height;
// The largest whole factor the frame is shown or written at, each pixel an
// N x N block: korvent's --scale and korvent-tool video's --scale, 1 to it.
inline constexpr std::int32_t frame_scale_largest = 16;

// ---- Colour encoding -----------------------------------------------------

// RGB565 pixel of three intensities, each clamped to 0..255 first, the low
// bits dropped (truncated, never rounded). Needs no tables; any thread.
std::uint16_t ColorCode(std::int32_t r, std::int32_t g, std::int32_t b);

// Each intensity's share of an RGB565 pixel: Rtab[r] | Gtab[g] | Btab[b] is
// ColorCode(r, g, b). Zero until InitGraphic, never changed afterwards.
extern std::int32_t Rtab[256];
extern std::int32_t Gtab[256];
extern std::int32_t Btab[256];

// The 52-byte description of the 320 x 240 top-down 16-bit frame for the
// platform's bitmap output: header plus the three BI_BITFIELDS masks.
extern BITMAPINFO* bitmapinfo;

// Fills the colour tables and the frame description. Called by WinMain as
// its very first step. Always returns 1.
std::int32_t InitGraphic();
// Gives the frame description back. No caller in the demo.
void CloseGraphic();

// ---- Presentation and clock (render thread) -------------------------------

// Presents a finished 320 x 240 RGB565 frame, rows from the top down:
// unscaled at the top-left in window mode 0, stretched over the whole client
// area in modes 1 and 2. Makes no platform call at all when DemoHDC is null.
void BlitGraphic(const std::uint16_t* bits);
// Presents a finished frame of width x height 32-bit pixels (0x00RRGGBB,
// rows from the top down, without gaps) unscaled at the client area's top
// left, through a 32-bit top-down BI_RGB bitmap; the frame's size is the
// caller's (korvent --detail: the client area's). The frame rate and vsync
// as BlitGraphic; no platform call at all when DemoHDC is null.
void BlitPixels(const std::uint32_t* pixels, std::int32_t width, std::int32_t height);
// The client area's size in pixels now; 0 x 0 when there is no window.
// Render thread (any thread with the window's handle).
void GetDemoClientSize(std::int32_t& width, std::int32_t& height);

// Milliseconds since the render thread started; right across a wrap of the
// tick count.
std::uint32_t GetDemoTime();

// ---- Shared framework state ------------------------------------------------

extern HWND DemoHWND;              // the demo window; set once before the render thread
extern HDC DemoHDC;                // its device context; null when there is none
extern std::int32_t Fenster_Modus; // window mode 0, 1 or 2; set by demoinit

// Set by a demo that steers with the keys (korvent --free) in demoinit;
// null otherwise. The window procedure then hands it every key going down
// (WM_KEYDOWN, repeats included: down 1) and up (WM_KEYUP, WM_SYSKEYUP:
// down 0) instead of ending on the first key; it returns non-zero for a key
// that ends the program. When the window loses the keyboard (WM_KILLFOCUS)
// it gets key 0, down 0: every key let go. Main thread.
extern std::int32_t (*DemoKeyHandler)(std::uint32_t key, std::int32_t down);
// The message loop's pause after taking each message: 40 ms, or less when
// demoinit sets it so (held keys repeat faster than 40 ms apart, and a key
// let go must not wait behind them). Main thread.
extern std::uint32_t DemoMessagePause;
// The code the program ends with after the shutdown path, or when demoinit
// returns 0: 0, unless demoinit or demoquit sets it (a failure it reports).
// Main thread.
extern std::int32_t DemoQuitCode;

// Written by both threads (render thread: 1 at start, 0 when demomain returns;
// shutdown path: 0) and read by the render loop before every frame. Atomic,
// not just volatile: a plain volatile shared by two threads is a data race.
extern std::atomic<std::int32_t> DemoRunning;
// The tick count when the render thread started; read by GetDemoTime.
extern std::atomic<std::uint32_t> DemoStartTime;

// ---- Settings the host reads (set by demoinit) ------------------------------
//
// The demo chooses them in demoinit, as it chooses Fenster_Modus (korvent
// from its command line); they are then fixed for the run, except
// DemoFitFrame, which the window procedure changes when Alt+Enter switches
// between the window and full screen. Without them the host keeps the
// fixed window: the frame unscaled, frames back to back.

// The command line WinMain was given, the arguments after the program's
// name; set before demoinit, for the demo to read its options from.
extern const char* DemoCommandLine;
// A client area of DemoScale * 320 x DemoScale * 240; 0: the fixed window.
// When it does not fit the screen's work area the host takes the largest
// whole scale that does, and says so once on stderr.
extern std::int32_t DemoScale;
// The program starts full screen.
extern bool DemoFullscreen;
// The render thread draws one frame per display refresh and sleeps between
// frames.
extern bool DemoVsync;
// The title shows the frames per second, once a second.
extern bool DemoShowFps;
// Set by the host when it makes the window and at each Alt+Enter (main
// thread), read by the render thread before each presentation: the frame is
// shown at the largest whole factor that fits the client area, centred on
// black (a scaled window, full screen). Clear: the fixed window's unscaled
// copy.
extern std::atomic<bool> DemoFitFrame;

// Posted by the render thread to the window once a second with DemoShowFps:
// the frames per second in wParam, for the title.
inline constexpr UINT frame_rate_message = WM_APP + 1;

// ---- The demo hooks (implemented by the demo) ------------------------------

std::int32_t demoinit();
void demomain();
void demoquit();

// ---- The host --------------------------------------------------------------

// The render thread's handle: set by WinMain, closed and cleared by the
// shutdown path.
extern HANDLE ThreadHandle;

// Creates and shows the window for Fenster_Modus and takes its device
// context. 1 when the window exists, 0 when it could not be created.
std::int32_t InitDemoWindow(std::int32_t showCommand, HINSTANCE instance);
// The window procedure; a key press or the window's destruction runs the
// shutdown path: clear DemoRunning, wait up to 500 ms for the render thread to
// end, terminate it only if it has not, close its handle; then demoquit,
// release the device context, post the quit message. Main thread.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The render thread's body: sets the run flag and the start time, runs
// demomain; if demomain returned on its own, clears the flag and asks the
// main thread to close the window. Exit code 0.
UINT WINAPI DemoThreadStartFunction(void* argument);
