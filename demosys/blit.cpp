// Presentation of a finished frame in the window.
#include "demosys/demosys.h"

// No device context (none taken yet, or released at shutdown) or no frame
// description: nothing to present to, and no platform call at all.
void BlitGraphic(const std::uint16_t* bits) {
    if (DemoHDC == nullptr || bitmapinfo == nullptr) {
        return;
    }
    if (Fenster_Modus == 0) {
        SetDIBitsToDevice(DemoHDC, 0, 0, frame_width, frame_height, 0, 0, 0, frame_height, bits,
                          bitmapinfo, DIB_RGB_COLORS);
        return;
    }
    RECT client{};
    GetClientRect(DemoHWND, &client);
    StretchDIBits(DemoHDC, 0, 0, client.right, client.bottom, 0, 0, frame_width, frame_height, bits,
                  bitmapinfo, DIB_RGB_COLORS, SRCCOPY);
}
