// The demo's command line and the settings it chooses:
//
//   korvent [--scene DIR] [--scale N] [--fullscreen] [--vsync] [--show-fps]
//           [--free] [--record DIR] [--key-spacing S] [--force]
//   korvent --help | --version
//
// Without options every setting keeps the fixed window: Fenster_Modus 0, the
// frame unscaled, the scene in the working directory, frames back to back.
//
// WinMain reads the command line (demo_options_read) on the main thread
// before anything else; the settings are then fixed for the run, except
// DemoFitFrame, which the window procedure changes when Alt+Enter switches
// between the window and full screen.
#pragma once

#include "demosys/options.h"
#include "platform/win32.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// --scale N: the client area is N * 320 x N * 240; 0 when not given.
extern std::int32_t DemoScale;
// --fullscreen: the program starts full screen.
extern bool DemoFullscreen;
// --vsync: the render thread draws one frame per display refresh and sleeps
// between frames.
extern bool DemoVsync;
// --show-fps: the title shows the frames per second, once a second.
extern bool DemoShowFps;
// Main thread writes, render thread reads before each presentation: the
// frame is shown at the largest whole factor that fits the client area,
// centred on black (set by --scale, --fullscreen and while Alt+Enter has the
// program full screen). Clear: the fixed window's unscaled copy.
extern std::atomic<bool> DemoFitFrame;

// --free: the camera is steered by held keys instead of flying the path.
extern bool DemoFreeFlight;
// --record DIR (with --free), made absolute before --scene is entered; empty
// when not given.
extern std::string DemoRecordDir;
// --key-spacing S (with --record): ms between recorded keys.
extern std::uint32_t DemoKeySpacing;
// --force (with --record): an existing DIR may be replaced.
extern bool DemoRecordForce;
inline constexpr std::uint32_t demo_default_key_spacing = 500;
inline constexpr std::uint32_t demo_largest_key_spacing = 60000;
// The free flight's keys, one line each, as --free prints them at the start.
extern const char* const demo_free_flight_keys;

// Posted by the render thread to the window once a second with --show-fps:
// the frames per second in wParam, for the title.
inline constexpr UINT DemoFrameRateMessage = WM_APP + 1;

// The command's table, for --help and the usage line.
extern const OptionCommand demo_command;

// Splits a command line into words as Windows does for a program's
// arguments: blanks and tabs separate words outside double quotes; 2n
// backslashes before a quote give n backslashes and the quote opens or
// closes a quoted part; 2n + 1 give n and a literal quote; other backslashes
// are themselves.
std::vector<std::string> demo_command_line_words(const char* commandLine);

// Reads the command line (the arguments after the program's name, as
// WinMain gets it) and sets the settings above; enters the --scene
// directory. True when the demo should run. False when the program should
// end at once with exitCode: 0 after --help or --version (printed on
// stdout), 2 after a usage error, 1 when the scene directory cannot be
// entered (one line on stderr each).
bool demo_options_read(const char* commandLine, std::int32_t& exitCode);
