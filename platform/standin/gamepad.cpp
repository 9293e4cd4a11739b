// XInput over the seam: the backend's first game controller is slot 0. The
// packet number counts the changes this stand-in has seen, as XInput's
// counts the changes it has seen; callers compare it only for equality.
#include "platform/standin/standin.h"

#include <mutex>

static std::mutex lock; // guards the two below
static XINPUT_GAMEPAD lastGamepad{};
static DWORD packetNumber = 0;

static XINPUT_GAMEPAD gamepad_of(const SeamGamepad& pad) {
    WORD buttons =
        static_cast<WORD>((pad.a ? XINPUT_GAMEPAD_A : 0) | (pad.b ? XINPUT_GAMEPAD_B : 0));
    return XINPUT_GAMEPAD{buttons,    pad.left_trigger, pad.right_trigger, pad.left_x,
                          pad.left_y, pad.right_x,      pad.right_y};
}

static bool same(const XINPUT_GAMEPAD& a, const XINPUT_GAMEPAD& b) {
    return a.wButtons == b.wButtons && a.bLeftTrigger == b.bLeftTrigger &&
           a.bRightTrigger == b.bRightTrigger && a.sThumbLX == b.sThumbLX &&
           a.sThumbLY == b.sThumbLY && a.sThumbRX == b.sThumbRX && a.sThumbRY == b.sThumbRY;
}

DWORD WINAPI XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
    standin_checkpoint();
    SeamGamepad pad{};
    if (userIndex == 0) {
        seam_gamepad(&pad);
    }
    if (!pad.connected) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    const XINPUT_GAMEPAD gamepad = gamepad_of(pad);
    std::lock_guard<std::mutex> guard(lock);
    if (!same(gamepad, lastGamepad)) {
        lastGamepad = gamepad;
        ++packetNumber; // wraps, as a DWORD does
    }
    *state = XINPUT_STATE{packetNumber, gamepad};
    return ERROR_SUCCESS;
}
