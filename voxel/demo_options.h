// The demo's command line (korvent's options) and the settings it chooses:
//
//   korvent [--scene DIR] [--scale N] [--fullscreen] [--vsync] [--no-vsync]
//           [--show-fps] [--detail] [--free] [--record DIR] [--key-spacing S]
//           [--force]
//   korvent --help | --version
//
// Without options every setting keeps the fixed window: Fenster_Modus 0, the
// frame unscaled, the scene in the working directory, frames back to back.
//
// demoinit reads the command line (demo_options_read) on the main thread
// before anything else; the settings are then fixed for the run. The
// framework's own settings (DemoScale, DemoFullscreen, DemoVsync,
// DemoShowFps: demosys/demosys.h) are set here too, from their options.
#pragma once

#include "options/options.h"

#include <cstdint>
#include <string>
#include <vector>

// --detail: frames by the detail renderer at the client area's size
// (voxel/detail_flight.h) instead of the exact 320 x 240 frame.
extern bool DemoDetail;
// --free: the camera is steered by held keys instead of flying the path.
extern bool DemoFreeFlight;
// --record DIR (with --free), made absolute before --scene is entered; empty
// when not given.
extern std::string DemoRecordDir;
// --key-spacing S (with --record): ms between recorded keys, from 1 to the
// recorder's record_spacing_max, record_spacing_default when not given.
extern std::uint32_t DemoKeySpacing;
// --force (with --record): an existing DIR may be replaced.
extern bool DemoRecordForce;
// The free flight's keys, one line each, as --free prints them at the start.
extern const char* const demo_free_flight_keys;

// The command's table, for --help and the usage line.
extern const OptionCommand demo_command;

// Splits a command line into words as Windows does for a program's
// arguments: blanks and tabs separate words outside double quotes; 2n
// backslashes before a quote give n backslashes and the quote opens or
// closes a quoted part; 2n + 1 give n and a literal quote; other backslashes
// are themselves.
std::vector<std::string> demo_command_line_words(const char* commandLine);

// Reads the command line (the arguments after the program's name, as
// WinMain gets it: DemoCommandLine) and sets the settings above and the
// framework's; enters the --scene directory. True when the demo should run.
// False when the program should end at once with exitCode: 0 after --help or
// --version (printed on stdout), 2 after a usage error, 1 when the scene
// directory cannot be entered (one line on stderr each).
bool demo_options_read(const char* commandLine, std::int32_t& exitCode);

// For a scene file missing from the working folder: where korvent looked and
// the way out, to follow the loader's own words on the same line:
// `; looked in "/home/me"; to fly the bundled scene: korvent --scene DIR`,
// DIR the installed default scene, else the source tree's (the one that
// holds a scene file); without either, how to name a scene folder.
std::string demo_scene_hint();
