// The SDL backend's tests, main thread: the client area as it would be shown
// now with the newest frame, read back as ARGB8888 rows; false before the
// window is open.
#pragma once

#include "platform/seam.h"

#include <cstdint>
#include <vector>

bool sdl_capture(std::vector<std::uint32_t>* argb, int* width, int* height);
