// korvent --detail: the flight drawn by the detail renderer (voxel/detail.h)
// at the window's client size in pixels, smooth, on every core, and
// presented unscaled as 32-bit pixels (BlitPixels). The path's flight and
// free flight alike; in free flight Tab switches to the exact frame and back
// (freeflight_exact_shown).
//
// Who calls what: demoinit (main thread) starts it once the scene is
// loaded; demomain (render thread) runs one of the two frame loops;
// demoquit (main thread) ends it once the render thread has ended or been
// stopped between frames (the stand-in's TerminateThread parks a thread only
// at its calls of platform/win32.h, none of which are made while the pool
// draws), before the scene it draws is released.
//
// The frame buffer follows the client area: read before every frame, its
// size clamped to the detail renderer's range (a smaller client area shows
// the frame's top left part), a new size takes memory once and clears the
// frame to black; frames of an unchanged size take nothing.
#pragma once

#include <cstdint>
#include <string>

// Main thread, after the scene is loaded (which builds the detail tables):
// starts the pool, a thread per core. False with message when the threads
// cannot be had.
bool detail_flight_begin(std::string& message);

// Render thread, while DemoRunning is set: the path's flight from the first
// frame's moment, each frame drawn and presented.
void detail_flight_main();
// Render thread, while freeflight_going: free flight, each frame steered
// (freeflight_steer, the controller too) and drawn in detail, or exact
// after Tab.
void detail_free_flight_main();

// Main thread, after the render thread: ends the pool and gives back the
// frame buffer. Nothing when it was not started; harmless a second time.
void detail_flight_end();

// The frame size now (0 x 0 before the first frame). For the tests; the
// render thread's own while it runs.
void detail_flight_size(std::int32_t& width, std::int32_t& height);
