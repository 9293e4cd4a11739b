// A game controller's state as stick deflections, the page's mapping in
// XInput's units: sticks -32768 .. 32767 (right and up positive), triggers
// 0 .. 255; a push of v is v / 32767 (v / 255 for a trigger) of a full
// deflection, rounded to the nearest (never a tie: both divisors are odd).
#include "voxel/freeflight_pad.h"

#include <algorithm>

static constexpr std::int64_t stick_full = 32767;
static constexpr std::int64_t trigger_full = 255;

static std::int32_t beyond_rest(SHORT value) {
    return value >= -flight_pad_dead_zone && value <= flight_pad_dead_zone ? 0 : value;
}

static std::int32_t deflection(std::int32_t push, std::int64_t full) {
    const std::int64_t scaled = std::int64_t{push} * flight_deflection_full;
    const std::int64_t rounded = (scaled + (scaled >= 0 ? full / 2 : -(full / 2))) / full;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(rounded, -flight_deflection_full, flight_deflection_full));
}

void flight_stick_from_pad(const XINPUT_GAMEPAD& pad, FlightStick& stick) {
    stick.axis[flight_stick_speed] =
        deflection(std::int32_t{pad.bRightTrigger} - std::int32_t{pad.bLeftTrigger}, trigger_full);
    stick.axis[flight_stick_turn] =
        deflection(-(beyond_rest(pad.sThumbLX) + beyond_rest(pad.sThumbRX)), stick_full);
    stick.axis[flight_stick_climb] = deflection(beyond_rest(pad.sThumbLY), stick_full);
    stick.axis[flight_stick_look] = deflection(beyond_rest(pad.sThumbRY), stick_full);
}

bool flight_read_pad(FlightPad& pad, FlightStick& stick, std::uint32_t now) {
    XINPUT_STATE state{};
    if (pad.connected) {
        pad.connected = XInputGetState(pad.slot, &state) == ERROR_SUCCESS;
        pad.last_look = now; // a controller taken away is looked for again in a while
    } else if (!pad.looked || now - pad.last_look >= flight_pad_search_ms) {
        pad.looked = true;
        pad.last_look = now;
        for (DWORD slot = 0; slot < XUSER_MAX_COUNT && !pad.connected; ++slot) {
            pad.connected = XInputGetState(slot, &state) == ERROR_SUCCESS;
            pad.slot = slot;
        }
    }
    if (!pad.connected) {
        state = XINPUT_STATE{};
    }
    flight_stick_from_pad(state.Gamepad, stick);
    const bool b_down = (state.Gamepad.wButtons & XINPUT_GAMEPAD_B) != 0;
    const bool pressed = b_down && !pad.b_down;
    pad.b_down = b_down;
    return pressed;
}
