// The window class, the one window, its device context and bitmap output,
// the system metrics, and the tick count and Sleep, over the seam.
//
// One class and one window at a time, as the demo uses them: a new window
// takes the place of the one before. A window handle carries the window's
// serial number, so a handle of an earlier window (or any other value) is
// refused, never looked up.
//
// Outer sizes become client sizes as on Windows, from the stand-in's own
// metrics: an overlapped window (not a pop-up) has a caption and a fixed
// frame of 3 at each side, or the sizing frame of 4 when it is sizable; a
// pop-up has neither. So the fixed demo window, 320 wide and caption + 240 -
// border high, has a client area of 314 x 233.
#include "platform/seam.h"
#include "platform/standin/standin.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

constexpr std::int32_t captionHeight = 19;
constexpr std::int32_t borderWidth = 1;
constexpr std::int32_t sizingFrame = 4;
constexpr std::int32_t fixedFrame = 3;
constexpr std::int32_t largestClient = 16384;
constexpr std::int32_t frameWidth = 320;
constexpr std::int32_t frameHeight = 240;

struct WindowClass {
    char name[64] = {};
    WNDPROC procedure = nullptr;
};

WindowClass demoClass; // main thread only

char blackBrush; // GetStockObject's one object: its address is the handle

// Read by the render thread (client size, device context), written by the
// main thread: all of it under windowLock.
std::mutex windowLock;
std::uintptr_t windowSerial = 0; // the newest window's; 0: none yet
bool windowAlive = false;
bool windowVisible = false;
WNDPROC windowProcedure = nullptr;
std::int32_t clientWidth = 0;
std::int32_t clientHeight = 0;
std::int32_t dcTaken = 0; // GetDC calls not matched by ReleaseDC

// Handles are tagged so that a window's and its context's never coincide.
HWND window_handle(std::uintptr_t serial) {
    return reinterpret_cast<HWND>(serial << 4 | 0x1);
}
HDC window_dc(std::uintptr_t serial) {
    return reinterpret_cast<HDC>(serial << 4 | 0x2);
}

// Callers hold windowLock.
bool is_live(HWND window) {
    return windowAlive && window == window_handle(windowSerial);
}
bool is_live_dc(HDC dc) {
    return windowAlive && dcTaken > 0 && dc == window_dc(windowSerial);
}

} // namespace

// ---- Class, resources, metrics ---------------------------------------------

// One class: a second registration is refused, as Windows refuses a second
// class of a name already taken (names match whatever their case).
ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr || demoClass.procedure != nullptr) {
        return 0;
    }
    std::size_t length = std::char_traits<char>::length(windowClass->lpszClassName);
    if (length == 0 || length >= sizeof demoClass.name) {
        return 0;
    }
    std::copy_n(windowClass->lpszClassName, length + 1, demoClass.name);
    demoClass.procedure = windowClass->lpfnWndProc;
    return 0xC000;
}

// The program carries no resources, so there is neither icon nor cursor.
HICON LoadIconA(HINSTANCE, LPCSTR) {
    return nullptr;
}
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
    return nullptr;
}

// The window is black until the first frame whatever the class asks for;
// only the black brush is asked for.
HGDIOBJ GetStockObject(std::int32_t object) {
    return object == BLACK_BRUSH ? reinterpret_cast<HGDIOBJ>(&blackBrush) : nullptr;
}

std::int32_t GetSystemMetrics(std::int32_t index) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
        seam_screen_size(&width, &height);
        return index == SM_CXSCREEN ? width : height;
    case SM_CYCAPTION:
        return captionHeight;
    case SM_CYBORDER:
        return borderWidth;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return sizingFrame;
    default:
        return 0;
    }
}

// ---- The window --------------------------------------------------------------

static std::int32_t clamp_client(std::int64_t size) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 1, largestClient));
}

HWND CreateWindowExA(DWORD /*exStyle*/, LPCSTR className, LPCSTR windowName, DWORD style,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     HWND /*parent*/, HMENU /*menu*/, HINSTANCE /*instance*/, LPVOID /*param*/) {
    if (className == nullptr || demoClass.procedure == nullptr ||
        strcasecmp(className, demoClass.name) != 0) {
        return nullptr;
    }
    bool popup = (style & WS_POPUP) != 0;
    std::int32_t frame = popup ? 0 : (style & WS_THICKFRAME) != 0 ? sizingFrame : fixedFrame;
    std::int32_t top = popup ? 0 : captionHeight + frame;
    std::int32_t w = clamp_client(std::int64_t{width} - 2 * frame);
    std::int32_t h = clamp_client(std::int64_t{height} - top - frame);
    // A pop-up at the origin of the screen's size is the full-screen window.
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    seam_screen_size(&screenWidth, &screenHeight);
    bool fullscreen = popup && x == 0 && y == 0 && width == screenWidth && height == screenHeight;
    if (!seam_open_window(w, h, windowName != nullptr ? windowName : "", fullscreen)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(windowLock);
    ++windowSerial;
    windowAlive = true;
    windowVisible = false;
    windowProcedure = demoClass.procedure;
    clientWidth = fullscreen ? screenWidth : w;
    clientHeight = fullscreen ? screenHeight : h;
    dcTaken = 0;
    return window_handle(windowSerial);
}

// The seam's window is on screen from its opening; this keeps the answer
// Windows gives: whether the window was visible before.
BOOL ShowWindow(HWND window, std::int32_t /*showCommand*/) {
    std::lock_guard<std::mutex> guard(windowLock);
    if (!is_live(window)) {
        return FALSE;
    }
    BOOL wasVisible = windowVisible ? TRUE : FALSE;
    windowVisible = true;
    return wasVisible;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    standin_checkpoint();
    std::lock_guard<std::mutex> guard(windowLock);
    if (rect == nullptr || !is_live(window)) {
        return FALSE;
    }
    *rect = RECT{0, 0, clientWidth, clientHeight};
    return TRUE;
}

HDC GetDC(HWND window) {
    std::lock_guard<std::mutex> guard(windowLock);
    if (!is_live(window)) {
        return nullptr;
    }
    ++dcTaken;
    return window_dc(windowSerial);
}

// Once given back, the context draws nothing more.
std::int32_t ReleaseDC(HWND window, HDC dc) {
    std::lock_guard<std::mutex> guard(windowLock);
    if (!is_live(window) || !is_live_dc(dc)) {
        return 0;
    }
    --dcTaken;
    return 1;
}

WNDPROC standin_procedure(HWND window) {
    std::lock_guard<std::mutex> guard(windowLock);
    return is_live(window) ? windowProcedure : nullptr;
}

HWND standin_window() {
    std::lock_guard<std::mutex> guard(windowLock);
    return windowAlive ? window_handle(windowSerial) : nullptr;
}

void standin_forget_window() {
    std::lock_guard<std::mutex> guard(windowLock);
    windowAlive = false;
    dcTaken = 0;
}

void standin_set_client_size(std::int32_t width, std::int32_t height) {
    std::lock_guard<std::mutex> guard(windowLock);
    clientWidth = width;
    clientHeight = height;
}

// ---- Bitmap output -------------------------------------------------------------

// The one picture the demo presents: its 320 x 240 frame, 16-bit RGB565
// (BI_BITFIELDS masks F800, 07E0, 001F), top-down, DIB_RGB_COLORS.
static bool is_demo_frame(const void* bits, const BITMAPINFO* info, UINT colorUse) {
    if (bits == nullptr || info == nullptr || colorUse != DIB_RGB_COLORS) {
        return false;
    }
    BITMAPINFOHEADER header;
    DWORD masks[3];
    std::memcpy(&header, info, sizeof header);
    std::memcpy(masks, reinterpret_cast<const char*>(info) + sizeof header, sizeof masks);
    return header.biSize >= sizeof header && header.biWidth == frameWidth &&
           header.biHeight == -frameHeight && header.biPlanes == 1 && header.biBitCount == 16 &&
           header.biCompression == BI_BITFIELDS && masks[0] == 0xF800 && masks[1] == 0x07E0 &&
           masks[2] == 0x001F;
}

// Hands the whole frame to the backend for the destination; the backend cuts
// it to the client area. Under the lock, so that a context released on the
// main thread draws nothing from that moment on.
static std::int32_t present(HDC dc, const void* bits, SeamRect destination) {
    std::lock_guard<std::mutex> guard(windowLock);
    if (!is_live_dc(dc)) {
        return 0;
    }
    seam_present(static_cast<const std::uint16_t*>(bits), destination);
    return frameHeight;
}

// Whole frames only: the source is all of the frame, unscaled.
std::int32_t SetDIBitsToDevice(HDC dc, std::int32_t xDest, std::int32_t yDest, DWORD width,
                               DWORD height, std::int32_t xSrc, std::int32_t ySrc, UINT startScan,
                               UINT scanLines, const void* bits, const BITMAPINFO* info,
                               UINT colorUse) {
    standin_checkpoint();
    if (!is_demo_frame(bits, info, colorUse) || width != frameWidth || height != frameHeight ||
        xSrc != 0 || ySrc != 0 || startScan != 0 || scanLines != frameHeight) {
        return 0;
    }
    return present(dc, bits, SeamRect{xDest, yDest, frameWidth, frameHeight});
}

std::int32_t StretchDIBits(HDC dc, std::int32_t xDest, std::int32_t yDest, std::int32_t destWidth,
                           std::int32_t destHeight, std::int32_t xSrc, std::int32_t ySrc,
                           std::int32_t srcWidth, std::int32_t srcHeight, const void* bits,
                           const BITMAPINFO* info, UINT usage, DWORD rop) {
    standin_checkpoint();
    if (!is_demo_frame(bits, info, usage) || rop != SRCCOPY || xSrc != 0 || ySrc != 0 ||
        srcWidth != frameWidth || srcHeight != frameHeight || destWidth <= 0 || destHeight <= 0 ||
        destWidth > largestClient || destHeight > largestClient) {
        return 0;
    }
    return present(dc, bits, SeamRect{xDest, yDest, destWidth, destHeight});
}

// ---- Time ------------------------------------------------------------------------

DWORD GetTickCount() {
    standin_checkpoint();
    return seam_ticks();
}

void Sleep(DWORD milliseconds) {
    seam_sleep(milliseconds);
}
