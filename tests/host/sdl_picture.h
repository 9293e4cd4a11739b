// The frame description the SDL backend's tests hand to its bitmap output, as
// the demo lays it out: the header, then the three RGB565 masks.
#pragma once

#include "platform/win32.h"

struct Description {
    BITMAPINFOHEADER header{};
    DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
};
static_assert(sizeof(Description) == 52);

// A 16-bit picture; a negative height is a top-down one.
inline Description describe(std::int32_t width, std::int32_t height) {
    Description d;
    d.header.biSize = 40;
    d.header.biWidth = width;
    d.header.biHeight = height;
    d.header.biPlanes = 1;
    d.header.biBitCount = 16;
    d.header.biCompression = BI_BITFIELDS;
    return d;
}

inline const BITMAPINFO* info(const Description& d) {
    return reinterpret_cast<const BITMAPINFO*>(&d);
}
