// The window class, the one window, the message queue and the input, the
// device context and bitmap output, the system metrics and the clock, over
// the seam.
//
// One class and one window, as the demo uses them; a new window takes the
// place of the one before. Outer sizes become client sizes as on Windows: an
// overlapped window has a caption and a frame of 3 at each side (4 when
// sizable), a pop-up neither. So the fixed demo window, 320 wide and caption
// + 240 - border high, has a client area of 314 x 233.
#include "platform/standin/standin.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>

static constexpr INT caption_height = 19, border_width = 1, sizing_frame = 4, fixed_frame = 3;
static constexpr INT largest_client = 16384;

// Main thread only.
static WNDPROC classProcedure = nullptr; // null: no class yet
static DWORD windowStyle = 0, windowExStyle = 0;

static char windowToken, dcToken, blackBrush; // the handles are their addresses
// Guards window and the message queue: the render thread reads the one and
// posts to the other.
static std::mutex lock;
static struct {
    bool alive = false, dcTaken = false;
    INT width = 0, height = 0; // the client area
    INT refreshRate = 60;      // the display's, in Hz
} window;

// The main thread's message queue, fed by PostMessageA (any thread) and the
// seam's input. GetMessageA gives posted messages first, then the quit
// request, then input, waiting for it in short steps so that a post from
// another thread is taken soon after.
static constexpr std::uint32_t event_wait_ms = 10;
static std::array<MSG, 256> queue; // oldest first
static std::size_t queued = 0;
static bool quitPending = false;
static INT quitCode = 0;

static HWND const window_handle = reinterpret_cast<HWND>(&windowToken);
static HDC const dc_handle = reinterpret_cast<HDC>(&dcToken);

// The procedure of the live window, null for any other handle.
static WNDPROC procedure_of(HWND handle) {
    std::lock_guard<std::mutex> guard(lock);
    return window.alive && handle == window_handle ? classProcedure : nullptr;
}

// Under the lock.
static bool post_locked(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (queued == queue.size()) {
        return false;
    }
    queue[queued++] = MSG{handle, message, wParam, lParam};
    return true;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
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

HGDIOBJ GetStockObject(INT) {
    return reinterpret_cast<HGDIOBJ>(&blackBrush);
}

INT GetSystemMetrics(INT index) {
    if (index == SM_CXSCREEN || index == SM_CYSCREEN) {
        INT screen[2] = {0, 0};
        seam_screen_size(&screen[0], &screen[1]);
        return screen[index];
    }
    bool frame = index == SM_CXFRAME || index == SM_CYFRAME;
    return index == SM_CYCAPTION  ? caption_height
           : index == SM_CYBORDER ? border_width
           : frame                ? sizing_frame
                                  : 0;
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID param, UINT) {
    if (action != SPI_GETWORKAREA || param == nullptr) {
        return FALSE;
    }
    SeamRect work{0, 0, 0, 0};
    seam_work_area(&work);
    *static_cast<RECT*>(param) = RECT{work.x, work.y, work.x + work.width, work.y + work.height};
    return TRUE;
}

// The frame a style puts around the client area: a side at the left, right
// and bottom, the caption and a side at the top.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
    bool popup = (style & WS_POPUP) != 0;
    INT side = popup ? 0 : (style & WS_THICKFRAME) != 0 ? sizing_frame : fixed_frame;
    INT top = popup ? 0 : caption_height + side;
    *rect = RECT{rect->left - side, rect->top - top, rect->right + side, rect->bottom + side};
    return TRUE;
}

struct Client {
    INT width, height;
    bool fullscreen; // a pop-up at the origin of the screen's size
};
static Client client_of(DWORD style, INT x, INT y, INT width, INT height) {
    INT screenWidth = 0, screenHeight = 0;
    seam_screen_size(&screenWidth, &screenHeight);
    if ((style & WS_POPUP) != 0 && x == 0 && y == 0 && width == screenWidth &&
        height == screenHeight) {
        return {screenWidth, screenHeight, true};
    }
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    auto clamp = [](std::int64_t size) {
        return static_cast<INT>(std::clamp<std::int64_t>(size, 1, largest_client));
    };
    return {clamp(std::int64_t{width} - (frame.right - frame.left)),
            clamp(std::int64_t{height} - (frame.bottom - frame.top)), false};
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR, LPCSTR windowName, DWORD style, INT x, INT y, INT width,
                     INT height, HWND, HMENU, HINSTANCE, LPVOID) {
    Client client = client_of(style, x, y, width, height);
    INT hz = classProcedure == nullptr
                 ? 0
                 : seam_open_window(client.width, client.height, windowName, client.fullscreen);
    if (hz == 0) {
        return nullptr;
    }
    windowStyle = style;
    windowExStyle = exStyle;
    std::lock_guard<std::mutex> guard(lock);
    window = {true, false, client.width, client.height, hz};
    return window_handle;
}

// The demo sets the style and the extended style; SetWindowPos reads only the
// style, as topmost comes with the seam's full screen.
LONG SetWindowLongA(HWND, INT index, LONG value) {
    DWORD& style = index == GWL_STYLE ? windowStyle : windowExStyle;
    return static_cast<LONG>(std::exchange(style, static_cast<DWORD>(value)));
}

BOOL SetWindowPos(HWND, HWND, INT x, INT y, INT width, INT height, UINT flags) {
    bool keepPlace = (flags & SWP_NOMOVE) != 0;
    Client client = client_of(windowStyle, keepPlace ? -1 : x, keepPlace ? -1 : y, width, height);
    seam_set_window(client.width, client.height, client.fullscreen);
    std::lock_guard<std::mutex> guard(lock);
    window.width = client.width;
    window.height = client.height;
    return TRUE;
}

BOOL SetWindowTextA(HWND, LPCSTR text) {
    seam_set_title(text);
    return TRUE;
}

// The seam's window shows from its opening.
BOOL ShowWindow(HWND, INT) {
    return FALSE;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
    standin_checkpoint();
    std::lock_guard<std::mutex> guard(lock);
    if (!window.alive || handle != window_handle) {
        return FALSE;
    }
    *rect = RECT{0, 0, window.width, window.height};
    return TRUE;
}

// As on Windows: a system key (F10, or held with Alt) is WM_SYSKEYDOWN /
// WM_SYSKEYUP. lParam: repeat count 1; bit 29: Alt held; bits 30, 31: let go.
static void queue_input(const SeamEvent& event) {
    bool down = event.kind == SeamEventKind::key_down;
    UINT message =
        event.system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    std::uint32_t bits =
        1 | (event.system && event.key != VK_F10 ? 1u << 29 : 0) | (down ? 0 : 3u << 30);
    std::lock_guard<std::mutex> guard(lock);
    if (!window.alive) {
        return;
    }
    if (event.kind == SeamEventKind::resize) {
        window.width = event.width;
        window.height = event.height;
    } else if (event.kind == SeamEventKind::close) {
        post_locked(window_handle, WM_CLOSE, 0, 0);
    } else {
        post_locked(window_handle, message, event.key, static_cast<LPARAM>(bits));
    }
}

// A message for a destroyed window, or for the thread, reaches no procedure.
LRESULT DispatchMessageA(const MSG* msg) {
    WNDPROC procedure = procedure_of(msg->hwnd);
    return procedure != nullptr ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

// WM_CLOSE destroys the window: WM_DESTROY reaches its procedure while the
// window still exists, then it is gone. Everything else needs nothing.
LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM, LPARAM) {
    WNDPROC procedure = message == WM_CLOSE ? procedure_of(handle) : nullptr;
    if (procedure != nullptr) {
        procedure(handle, WM_DESTROY, 0, 0);
        std::lock_guard<std::mutex> guard(lock);
        window.alive = false;
        window.dcTaken = false;
    }
    return 0;
}

// The oldest message, else the quit request.
static bool take_message(MSG* msg) {
    std::lock_guard<std::mutex> guard(lock);
    if (queued > 0) {
        *msg = queue[0];
        std::copy(queue.begin() + 1, queue.begin() + static_cast<std::ptrdiff_t>(queued--),
                  queue.begin());
        return true;
    }
    if (quitPending) {
        quitPending = false;
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0};
        return true;
    }
    return false;
}

// The demo takes every message: no window or message filters.
BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
    for (;;) {
        if (take_message(msg)) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        SeamEvent event{};
        if (seam_next_event(&event, event_wait_ms)) {
            queue_input(event);
        }
    }
}

// No character messages are made; the result says whether msg was a key.
BOOL TranslateMessage(const MSG* msg) {
    UINT m = msg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

// Any thread.
BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    standin_checkpoint();
    std::lock_guard<std::mutex> guard(lock);
    return post_locked(handle, message, wParam, lParam) ? TRUE : FALSE;
}

void PostQuitMessage(INT exitCode) {
    std::lock_guard<std::mutex> guard(lock);
    quitPending = true;
    quitCode = exitCode;
}

HDC GetDC(HWND handle) {
    std::lock_guard<std::mutex> guard(lock);
    window.dcTaken = window.dcTaken || (window.alive && handle == window_handle);
    return window.dcTaken ? dc_handle : nullptr;
}

// The shutdown path may give back a null context, a second time.
INT ReleaseDC(HWND, HDC dc) {
    std::lock_guard<std::mutex> guard(lock);
    bool released = window.dcTaken && dc == dc_handle;
    window.dcTaken = window.dcTaken && !released;
    return released ? 1 : 0;
}

INT GetDeviceCaps(HDC, INT index) {
    standin_checkpoint();
    std::lock_guard<std::mutex> guard(lock);
    return index == VREFRESH ? window.refreshRate : 0;
}

// The demo's two kinds of picture, each whole and top-down: the RGB565
// frame (BI_BITFIELDS masks F800, 07E0, 001F) and a 32-bit BI_RGB frame of
// any size up to the seam's largest (bytes B, G, R and one unused, as
// Windows reads them: 0x00RRGGBB little-endian). Windows also takes
// bottom-up pictures, parts of one and other formats; the demo makes none of
// them, so they show nothing here. The backend cuts the picture to the
// client area. Under the lock, so that a context released on the main
// thread draws nothing from that moment on.
enum class Picture { none, rgb565, rgb32 };

static Picture picture_of(const BITMAPINFO* info) {
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biBitCount == 32 && header.biCompression == BI_RGB && header.biPlanes == 1 &&
        header.biWidth >= 1 && header.biWidth <= seam_pixels_largest && header.biHeight <= -1 &&
        header.biHeight >= -seam_pixels_largest) {
        return Picture::rgb32;
    }
    if (header.biWidth != seam_frame_width || header.biHeight != -seam_frame_height ||
        header.biBitCount != 16 || header.biCompression != BI_BITFIELDS) {
        return Picture::none;
    }
    // Only a BI_BITFIELDS block has the masks after its header.
    DWORD masks[3];
    std::memcpy(masks, reinterpret_cast<const char*>(info) + sizeof header, sizeof masks);
    return masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F ? Picture::rgb565
                                                                          : Picture::none;
}

// The picture as picture_of took it, read once by the caller.
static INT present(HDC dc, const void* bits, const BITMAPINFO* info, Picture picture,
                   SeamRect destination) {
    standin_checkpoint();
    if (picture == Picture::none) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(lock);
    if (!window.dcTaken || dc != dc_handle) {
        return 0;
    }
    if (picture == Picture::rgb565) {
        seam_present(static_cast<const std::uint16_t*>(bits), destination);
        return seam_frame_height;
    }
    const INT height = -info->bmiHeader.biHeight;
    seam_present_pixels(static_cast<const std::uint32_t*>(bits), info->bmiHeader.biWidth, height,
                        destination);
    return height;
}

// The whole picture unscaled, as the demo asks for it: the 16-bit frame at
// its size; a 32-bit one with width, height and scan lines its own, from
// its first row (else nothing, where Windows would show a part).
INT SetDIBitsToDevice(HDC dc, INT xDest, INT yDest, DWORD width, DWORD height, INT xSrc, INT ySrc,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                      UINT) {
    const Picture picture = picture_of(info);
    if (picture != Picture::rgb32) {
        return present(dc, bits, info, picture,
                       SeamRect{xDest, yDest, seam_frame_width, seam_frame_height});
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const auto rows = static_cast<DWORD>(-header.biHeight);
    if (width != static_cast<DWORD>(header.biWidth) || height != rows || xSrc != 0 || ySrc != 0 ||
        startScan != 0 || scanLines != rows) {
        return 0;
    }
    return present(dc, bits, info, picture,
                   SeamRect{xDest, yDest, header.biWidth, -header.biHeight});
}

// The whole picture onto the destination; the source rectangle is taken to
// be all of it, as the demo asks.
INT StretchDIBits(HDC dc, INT xDest, INT yDest, INT destWidth, INT destHeight, INT, INT, INT, INT,
                  const void* bits, const BITMAPINFO* info, UINT, DWORD) {
    return present(dc, bits, info, picture_of(info), SeamRect{xDest, yDest, destWidth, destHeight});
}

DWORD GetTickCount() {
    standin_checkpoint();
    return seam_ticks();
}

void Sleep(DWORD milliseconds) {
    seam_sleep(milliseconds);
}
