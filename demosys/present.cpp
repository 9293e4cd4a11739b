// What the render thread calls: the presentation of a finished frame and
// the demo clock, and the state shared by the window, the render thread and
// the demo. All of that state is zero or null at program start.
#include "demosys/demosys.h"

#include <algorithm>

HWND DemoHWND = nullptr;
HDC DemoHDC = nullptr;
std::int32_t Fenster_Modus = 0;
std::int32_t (*DemoKeyHandler)(std::uint32_t key, std::int32_t down) = nullptr;
std::uint32_t DemoMessagePause = 40;
std::int32_t DemoQuitCode = 0;

std::atomic<std::int32_t> DemoRunning{0};
std::atomic<std::uint32_t> DemoStartTime{0};

const char* DemoCommandLine = "";
std::int32_t DemoScale = 0;
bool DemoFullscreen = false;
bool DemoVsync = false;
bool DemoShowFps = false;
std::atomic<bool> DemoFitFrame{false};

// The frame at the largest whole factor that fits the client area (at least
// 1), centred; the rest of the client area stays black.
static void present_fitted(const std::uint16_t* bits) {
    RECT client{};
    GetClientRect(DemoHWND, &client);
    const std::int32_t factor = std::max<std::int32_t>(
        1, std::min(client.right / frame_width, client.bottom / frame_height));
    const std::int32_t width = factor * frame_width;
    const std::int32_t height = factor * frame_height;
    StretchDIBits(DemoHDC, std::max<std::int32_t>(0, (client.right - width) / 2),
                  std::max<std::int32_t>(0, (client.bottom - height) / 2), width, height, 0, 0,
                  frame_width, frame_height, bits, bitmapinfo, DIB_RGB_COLORS, SRCCOPY);
}

// DemoShowFps: the frames presented in each second, posted to the window for
// its title. Render thread only.
static void count_frame() {
    static bool counting = false;
    static DWORD since = 0;
    static std::uint32_t frames = 0;
    const DWORD now = GetTickCount();
    if (!counting) {
        counting = true;
        since = now;
    }
    ++frames;
    const DWORD elapsed = now - since;
    if (elapsed >= 1000) {
        PostMessageA(DemoHWND, frame_rate_message,
                     static_cast<WPARAM>((std::uint64_t{frames} * 1000 + elapsed / 2) / elapsed),
                     0);
        frames = 0;
        since = now;
    }
}

// DemoVsync: one frame per display refresh. Frame k is due k refresh periods
// after the first, in whole milliseconds, so that the periods' fractions do
// not add up; a thread that falls a whole period behind starts counting
// afresh instead of racing to catch up. Render thread only.
static void wait_for_next_refresh() {
    static std::int32_t hertz = 0;
    static DWORD first = 0;
    static std::uint64_t frame = 0;
    const DWORD now = GetTickCount();
    if (hertz == 0) {
        const std::int32_t reported = GetDeviceCaps(DemoHDC, VREFRESH);
        hertz = reported > 1 ? std::min<std::int32_t>(reported, 1000) : 60; // 0, 1: the default
        first = now;
    }
    ++frame;
    const auto due = static_cast<DWORD>(first + frame * 1000 / static_cast<std::uint64_t>(hertz));
    const auto ahead = static_cast<std::int32_t>(due - now);
    if (ahead > 0) {
        Sleep(static_cast<DWORD>(ahead));
    } else if (-ahead >= 1000 / hertz) {
        first = now;
        frame = 0;
    }
}

// What every presentation does first.
static void frame_pacing() {
    if (DemoShowFps) {
        count_frame();
    }
    if (DemoVsync) {
        wait_for_next_refresh();
    }
}

// No device context (none taken yet, or released at shutdown) or no frame
// description: nothing to present to, and no platform call at all.
void BlitGraphic(const std::uint16_t* bits) {
    if (DemoHDC == nullptr || bitmapinfo == nullptr) {
        return;
    }
    frame_pacing();
    if (DemoFitFrame) {
        present_fitted(bits);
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

// The description is made on the stack for each frame: 40 bytes, no
// masks (BI_RGB), so a frame of a new size needs nothing taken.
void BlitPixels(const std::uint32_t* pixels, std::int32_t width, std::int32_t height) {
    if (DemoHDC == nullptr) {
        return;
    }
    frame_pacing();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(DemoHDC, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
}

void GetDemoClientSize(std::int32_t& width, std::int32_t& height) {
    RECT client{};
    if (DemoHWND == nullptr || GetClientRect(DemoHWND, &client) == 0) {
        width = 0;
        height = 0;
        return;
    }
    width = client.right - client.left;
    height = client.bottom - client.top;
}

// Unsigned subtraction: right across a wrap of the tick count.
std::uint32_t GetDemoTime() {
    return GetTickCount() - DemoStartTime.load();
}
