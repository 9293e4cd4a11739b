// A game controller in free flight. korvent --free reads the first one
// attached once a frame and maps it as the page maps a gamepad
// (web/page.js), so that both fly alike: the left stick turns and climbs,
// the right one turns and looks, the right trigger is faster and the left
// one slower, each a deflection of the flight's stick (freeflight.h); B
// ends the flight as Escape does. A stick within 0.15 of a full push from
// its rest is at rest, as on the page. Render thread.
#pragma once

#include "platform/win32.h"
#include "voxel/freeflight.h"

#include <cstdint>

// A stick's rest: up to 0.15 of a full push (32767) either way.
inline constexpr std::int32_t flight_pad_dead_zone = 4915;
// While no controller is attached, one is looked for this often: XInput
// is slow to answer for an empty slot, too slow to ask every frame.
inline constexpr std::uint32_t flight_pad_search_ms = 1000;

// The deflections of a controller's state, into stick.axis (the carries
// are left as they are): each axis full at a full push, the turn the sum of
// both sticks' sideways pushes, at most full.
void flight_stick_from_pad(const XINPUT_GAMEPAD& pad, FlightStick& stick);

// What the reading keeps from frame to frame; zero to begin with.
struct FlightPad {
    bool connected;
    DWORD slot;              // the controller read, while connected
    bool looked;             // a search has been made
    std::uint32_t last_look; // the clock reading of the newest search
    bool b_down;             // B was down at the previous reading
};

// Reads the controller at clock reading now (ms) and sets the stick from
// it; without one, or once it is taken away, the stick is at rest. True
// when B went down since the previous reading.
bool flight_read_pad(FlightPad& pad, FlightStick& stick, std::uint32_t now);
