// What the tests of the whole program on the headless backend share: the
// module handle WinMain is given and waits for the render thread's frames.
// Called from the test's own thread while WinMain runs on another.
#pragma once

#include "platform/headless/headless.h"
#include "platform/win32.h"

#include <cstdint>

namespace hosttest {

// Any handle will do: the program only hands it back to the backend.
extern HINSTANCE const instance;

// Waits until the render thread has presented three more frames (five
// seconds at most): whatever was handed over before is in the flight by
// then. The backend's state after them.
HeadlessState after_frames();

// A key event, then time for the main thread to take it (its pause is 5 ms
// a message) and for frames to follow. The backend's state after them.
HeadlessState after_key(SeamEventKind kind, std::uint32_t vk);

} // namespace hosttest
