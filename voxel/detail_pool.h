// Detail frames split over a pool of threads: bands of columns, handed out
// in order to whichever thread is free, so a frame's pixels are the same for
// any number of threads (every column is drawn the same way by any thread).
//
// The pool is started once for a flight and lives until it is stopped; the
// thread that calls detail_pool_draw draws bands too. Drawing a frame takes
// no memory and starts no thread. One thread at a time uses the pool
// (start, draw, stop); it must not change the camera state, the tables or
// the view while detail_pool_draw runs.
//
// The threads are std::thread, the C++ standard's own: the tool runs on
// Linux and, through MinGW-w64's posix thread model, on Windows, and the
// Win32 calls of platform/win32.h give no way to wait for work (no events or
// locks) that a pool needs.
#pragma once

#include "voxel/detail.h"

#include <cstddef>

// The most threads a pool may have, the caller included.
inline constexpr std::size_t detail_pool_most_threads = 256;

// Starts threads - 1 workers (1 .. detail_pool_most_threads threads in all)
// and takes each thread's scratch. A running pool is stopped first. False
// when memory or a thread could not be had (then no pool runs).
bool detail_pool_start(std::size_t threads);

// Draws the frame for the camera state as it stands, on every thread of
// the pool, and returns when it is complete. Needs a started pool.
void detail_pool_draw(const DetailView& view, std::uint32_t* pixels);

// Ends the workers and gives back what the pool took; nothing when none runs.
void detail_pool_stop();
