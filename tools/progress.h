// A progress bar for long korvent-tool commands, on stderr, only when
// stderr is a terminal: frames done of all, frames per second and the time
// left, redrawn in place at most a few times a second and wiped at the end,
// so that what the command prints afterwards starts on a clean line. When
// stderr is a file or a pipe, or the command was given --quiet, nothing is
// ever written.
//
// Used by one thread at a time (the command's main thread).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

struct Progress {
    bool shown = false; // drawing at all
    bool drawn = false; // a bar is on the line now
    std::size_t total = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last_draw;
    std::FILE* out = stderr;
};

// Whether a bar is to be shown: stderr is a terminal and not quiet.
bool progress_wanted(bool quiet);

// Starts counting toward total frames; shown decides whether anything is drawn.
void progress_begin(Progress& progress, std::size_t total, bool shown);

// Redraws the bar when at least a quarter of a second has passed since the
// last drawing (or always when force is set).
void progress_update(Progress& progress, std::size_t done, bool force = false);

// Wipes the bar off the line.
void progress_end(Progress& progress);

// The bar's text for done of total frames after seconds, at most width
// characters wide: "[#####-----]  120/5401 frames  812.3 fps  0:06 left".
std::string progress_line(std::size_t done, std::size_t total, double seconds, std::size_t width);
