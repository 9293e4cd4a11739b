// What the render thread calls: the presentation of a finished frame and
// the demo clock, and the state shared by the window, the render thread and
// the demo. All of that state is zero or null at program start.
#include "demosys/demosys.h"

HWND DemoHWND = nullptr;
HDC DemoHDC = nullptr;
std::int32_t Fenster_Modus = 0;
std::int32_t (*DemoKeyHandler)(std::uint32_t key, std::int32_t down) = nullptr;
std::uint32_t DemoMessagePause = 40;
std::int32_t DemoQuitCode = 0;

std::atomic<std::int32_t> DemoRunning{0};
std::atomic<std::uint32_t> DemoStartTime{0};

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

// Unsigned subtraction: right across a wrap of the tick count.
std::uint32_t GetDemoTime() {
    return GetTickCount() - DemoStartTime.load();
}
