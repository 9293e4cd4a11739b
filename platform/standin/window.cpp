// The window class, the one window, its device context and bitmap output,
// the system metrics, and the clock, over the seam.
//
// One class and one window at a time, as the demo uses them: a new window
// takes the place of the one before. A handle carries the window's serial
// number, so an earlier window's handle (or any other value) is refused.
//
// Outer sizes become client sizes as on Windows: an overlapped window has a
// caption and a fixed frame of 3 at each side (the sizing frame, 4, when it is
// sizable); a pop-up has neither. So the fixed demo window, 320 wide and
// caption + 240 - border high, has a client area of 314 x 233.
#include "platform/seam.h"
#include "platform/standin/standin.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

constexpr std::int32_t captionHeight = 19, borderWidth = 1, sizingFrame = 4, fixedFrame = 3;
constexpr std::int32_t largestClient = 16384, frameWidth = 320, frameHeight = 240;

char className[64];               // main thread only
WNDPROC classProcedure = nullptr; // main thread only; null: no class yet
char blackBrush;                  // GetStockObject's one object: its address
std::mutex windowLock;            // guards window: the render thread reads it too
struct {
    std::uintptr_t serial = 0; // the newest window's; 0: none yet
    bool alive = false, visible = false;
    std::int32_t width = 0, height = 0; // the client area
    std::int32_t dcTaken = 0;           // GetDC calls not matched by ReleaseDC
    DWORD style = 0;                    // as SetWindowLongA last set it
} window;

// Tagged, so that a window's and its context's handles never coincide.
HWND window_handle() {
    return reinterpret_cast<HWND>(window.serial << 4 | 0x1);
}
HDC window_dc() {
    return reinterpret_cast<HDC>(window.serial << 4 | 0x2);
}
// Callers hold windowLock.
bool is_live(HWND handle) {
    return window.alive && handle == window_handle();
}
bool is_live_dc(HDC dc) {
    return window.alive && window.dcTaken > 0 && dc == window_dc();
}

} // namespace

// A second class is refused, as Windows refuses a name already taken (names
// match whatever their case).
ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr || classProcedure != nullptr ||
        std::strlen(windowClass->lpszClassName) >= sizeof className) {
        return 0;
    }
    std::strcpy(className, windowClass->lpszClassName);
    classProcedure = windowClass->lpfnWndProc;
    return 0xC000;
}

// The program carries no resources.
HICON LoadIconA(HINSTANCE, LPCSTR) {
    return nullptr;
}
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
    return nullptr;
}

HGDIOBJ GetStockObject(std::int32_t object) {
    return object == BLACK_BRUSH ? reinterpret_cast<HGDIOBJ>(&blackBrush) : nullptr;
}

std::int32_t GetSystemMetrics(std::int32_t index) {
    std::int32_t screen[2] = {0, 0};
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
        seam_screen_size(&screen[0], &screen[1]);
        return screen[index];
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

// The frame a style puts around the client area: at the left, right and
// bottom a side, at the top the caption and a side.
struct Frame {
    std::int32_t side, top;
};
static Frame frame_of(DWORD style) {
    if ((style & WS_POPUP) != 0) {
        return {0, 0};
    }
    std::int32_t side = (style & WS_THICKFRAME) != 0 ? sizingFrame : fixedFrame;
    return {side, captionHeight + side};
}

struct Client {
    std::int32_t width, height;
    bool fullscreen;
};
static Client client_of(DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height) {
    std::int32_t screenWidth = 0, screenHeight = 0;
    seam_screen_size(&screenWidth, &screenHeight);
    if ((style & WS_POPUP) != 0 && x == 0 && y == 0 && width == screenWidth &&
        height == screenHeight) {
        return {screenWidth, screenHeight, true};
    }
    Frame frame = frame_of(style);
    auto clamp = [](std::int64_t size) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 1, largestClient));
    };
    return {clamp(std::int64_t{width} - 2 * frame.side),
            clamp(std::int64_t{height} - frame.top - frame.side), false};
}

HWND CreateWindowExA(DWORD, LPCSTR name, LPCSTR windowName, DWORD style, std::int32_t x,
                     std::int32_t y, std::int32_t width, std::int32_t height, HWND, HMENU,
                     HINSTANCE, LPVOID) {
    if (name == nullptr || classProcedure == nullptr || strcasecmp(name, className) != 0) {
        return nullptr;
    }
    Client client = client_of(style, x, y, width, height);
    if (!seam_open_window(client.width, client.height, windowName != nullptr ? windowName : "",
                          client.fullscreen)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(windowLock);
    window = {window.serial + 1, true, false, client.width, client.height, 0, style};
    return window_handle();
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
    if (rect == nullptr) {
        return FALSE;
    }
    Frame frame = frame_of(style);
    *rect = RECT{rect->left - frame.side, rect->top - frame.top, rect->right + frame.side,
                 rect->bottom + frame.side};
    return TRUE;
}

// Only the style matters: topmost comes with the seam's full screen.
LONG SetWindowLongA(HWND handle, std::int32_t index, LONG value) {
    std::lock_guard<std::mutex> guard(windowLock);
    if (!is_live(handle) || index != GWL_STYLE) {
        return 0;
    }
    LONG before = static_cast<LONG>(window.style);
    window.style = static_cast<DWORD>(value);
    return before;
}

BOOL SetWindowPos(HWND handle, HWND, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, UINT flags) {
    DWORD style = 0;
    {
        std::lock_guard<std::mutex> guard(windowLock);
        if (!is_live(handle)) {
            return FALSE;
        }
        style = window.style;
    }
    bool keepPlace = (flags & SWP_NOMOVE) != 0;
    Client client = client_of(style, keepPlace ? -1 : x, keepPlace ? -1 : y, width, height);
    seam_set_window(client.width, client.height, client.fullscreen);
    standin_set_client_size(client.width, client.height);
    return TRUE;
}

BOOL SetWindowTextA(HWND handle, LPCSTR text) {
    if (text == nullptr || standin_procedure(handle) == nullptr) {
        return FALSE;
    }
    seam_set_title(text);
    return TRUE;
}

std::int32_t GetDeviceCaps(HDC dc, std::int32_t index) {
    standin_checkpoint();
    {
        std::lock_guard<std::mutex> guard(windowLock);
        if (!is_live_dc(dc)) {
            return 0;
        }
    }
    return index == VREFRESH ? seam_refresh_rate() : 0;
}

// The seam's window shows from its opening; the answer is Windows': whether
// the window was visible before.
BOOL ShowWindow(HWND handle, std::int32_t) {
    std::lock_guard<std::mutex> guard(windowLock);
    bool wasVisible = is_live(handle) && window.visible;
    window.visible = window.visible || is_live(handle);
    return wasVisible ? TRUE : FALSE;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
    standin_checkpoint();
    std::lock_guard<std::mutex> guard(windowLock);
    if (rect == nullptr || !is_live(handle)) {
        return FALSE;
    }
    *rect = RECT{0, 0, window.width, window.height};
    return TRUE;
}

HDC GetDC(HWND handle) {
    std::lock_guard<std::mutex> guard(windowLock);
    return is_live(handle) ? (++window.dcTaken, window_dc()) : nullptr;
}

std::int32_t ReleaseDC(HWND handle, HDC dc) {
    std::lock_guard<std::mutex> guard(windowLock);
    return is_live(handle) && is_live_dc(dc) ? (--window.dcTaken, 1) : 0;
}

WNDPROC standin_procedure(HWND handle) {
    std::lock_guard<std::mutex> guard(windowLock);
    return is_live(handle) ? classProcedure : nullptr;
}

HWND standin_window() {
    std::lock_guard<std::mutex> guard(windowLock);
    return window.alive ? window_handle() : nullptr;
}

void standin_forget_window() {
    std::lock_guard<std::mutex> guard(windowLock);
    window.alive = false;
}

void standin_set_client_size(std::int32_t width, std::int32_t height) {
    std::lock_guard<std::mutex> guard(windowLock);
    window.width = width;
    window.height = height;
}

// Hands the whole frame to the backend, which cuts it to the client area.
// Only the demo's picture is shown: 320 x 240 RGB565 (BI_BITFIELDS masks F800,
// 07E0, 001F), top-down, DIB_RGB_COLORS. Under the lock, so that a context
// released on the main thread draws nothing from that moment on.
static std::int32_t present(HDC dc, const void* bits, const BITMAPINFO* info, UINT colorUse,
                            SeamRect destination) {
    if (bits == nullptr || info == nullptr || colorUse != DIB_RGB_COLORS) {
        return 0;
    }
    BITMAPINFOHEADER header;
    DWORD masks[3];
    std::memcpy(&header, info, sizeof header);
    std::memcpy(masks, reinterpret_cast<const char*>(info) + sizeof header, sizeof masks);
    if (header.biSize < sizeof header || header.biWidth != frameWidth ||
        header.biHeight != -frameHeight || header.biPlanes != 1 || header.biBitCount != 16 ||
        header.biCompression != BI_BITFIELDS || masks[0] != 0xF800 || masks[1] != 0x07E0 ||
        masks[2] != 0x001F) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(windowLock);
    if (!is_live_dc(dc)) {
        return 0;
    }
    seam_present(static_cast<const std::uint16_t*>(bits), destination);
    return frameHeight;
}

// Whole frames only: the source is all of the frame.
std::int32_t SetDIBitsToDevice(HDC dc, std::int32_t xDest, std::int32_t yDest, DWORD width,
                               DWORD height, std::int32_t xSrc, std::int32_t ySrc, UINT startScan,
                               UINT scanLines, const void* bits, const BITMAPINFO* info,
                               UINT colorUse) {
    standin_checkpoint();
    if (width != frameWidth || height != frameHeight || xSrc != 0 || ySrc != 0 || startScan != 0 ||
        scanLines != frameHeight) {
        return 0;
    }
    return present(dc, bits, info, colorUse, SeamRect{xDest, yDest, frameWidth, frameHeight});
}

std::int32_t StretchDIBits(HDC dc, std::int32_t xDest, std::int32_t yDest, std::int32_t destWidth,
                           std::int32_t destHeight, std::int32_t xSrc, std::int32_t ySrc,
                           std::int32_t srcWidth, std::int32_t srcHeight, const void* bits,
                           const BITMAPINFO* info, UINT usage, DWORD rop) {
    standin_checkpoint();
    if (rop != SRCCOPY || xSrc != 0 || ySrc != 0 || srcWidth != frameWidth ||
        srcHeight != frameHeight || destWidth <= 0 || destHeight <= 0 ||
        destWidth > largestClient || destHeight > largestClient) {
        return 0;
    }
    return present(dc, bits, info, usage, SeamRect{xDest, yDest, destWidth, destHeight});
}

DWORD GetTickCount() {
    standin_checkpoint();
    return seam_ticks();
}

void Sleep(DWORD milliseconds) {
    seam_sleep(milliseconds);
}
