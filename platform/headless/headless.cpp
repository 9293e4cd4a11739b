// Without a window there is nothing to present on and nothing to measure:
// the bitmap output does nothing, and the client area is the frame's size so
// that a caller never reads an unset rectangle.
#include "platform/win32.h"

std::int32_t SetDIBitsToDevice(HDC, std::int32_t, std::int32_t, DWORD, DWORD, std::int32_t,
                               std::int32_t, UINT, UINT, const void*, const BITMAPINFO*, UINT) {
    return 0;
}

std::int32_t StretchDIBits(HDC, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t, std::int32_t, std::int32_t, std::int32_t, const void*,
                           const BITMAPINFO*, UINT, DWORD) {
    return 0;
}

BOOL GetClientRect(HWND, RECT* rect) {
    if (rect != nullptr) {
        *rect = RECT{0, 0, 320, 240};
    }
    return TRUE;
}
