// The Win32-named platform layer.
//
// The demo's code was written against a handful of Win32 calls. This header
// is that vocabulary and nothing more: the types, constants and calls the demo
// uses, under their Win32 names, with the behaviour the demo relies on. It is
// the only platform header the portable code (demosys/, bmpload/, spline/,
// voxel/) ever includes; SDL, POSIX and threads live behind it.
//
// Backends, each a folder of platform/:
//   posix/      the tick count and the simple file calls (every program)
//   sdl/        window, messages, presentation and threads on SDL2 (the demo)
//   recording/  a stand-in that records the window and presentation calls
//               (the unit tests)
//   headless/   presentation that goes nowhere (korvent-tool)
//
// Sizes follow the 32-bit Win32 model the demo was written for: handles are
// opaque pointers, WPARAM is an unsigned and LPARAM a signed 32-bit integer.
#pragma once

#include <cstdint>

// ---- Basic types ---------------------------------------------------------

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using ATOM = std::uint16_t;
using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using HFILE = std::int32_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

// Handles are distinct opaque pointer types so that they cannot be mixed up.
struct HWND__;
struct HDC__;
struct HINSTANCE__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;
struct HGDIOBJ__;
struct HANDLE__;
using HWND = HWND__*;
using HDC = HDC__*;
using HINSTANCE = HINSTANCE__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HMENU = HMENU__*;
using HGDIOBJ = HGDIOBJ__*;
using HANDLE = HANDLE__*;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// ---- Records -------------------------------------------------------------

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    std::int32_t cbClsExtra;
    std::int32_t cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// The 40-byte bitmap header, laid out as the platform lays it out.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: rows from the top down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// A header followed by its colour table. With BI_BITFIELDS the colour table
// is three 32-bit masks (red, green, blue) at byte offsets 40, 44 and 48 of
// the block, which is therefore 52 bytes long, longer than this struct: read
// and write the masks through the block's bytes, never through bmiColors.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
inline constexpr std::uint32_t BITMAPINFO_MASKS_OFFSET = 40;

// ---- Constants -----------------------------------------------------------

// Window messages.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;

// GetSystemMetrics indices.
inline constexpr std::int32_t SM_CXSCREEN = 0;
inline constexpr std::int32_t SM_CYSCREEN = 1;
inline constexpr std::int32_t SM_CYCAPTION = 4;
inline constexpr std::int32_t SM_CXBORDER = 5;
inline constexpr std::int32_t SM_CYBORDER = 6;
inline constexpr std::int32_t SM_CXFRAME = 32;
inline constexpr std::int32_t SM_CYFRAME = 33;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// Class styles.
inline constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;

// Window placement and showing.
inline constexpr std::int32_t CW_USEDEFAULT = INT32_MIN; // 0x80000000
inline constexpr std::int32_t SW_HIDE = 0;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;
inline constexpr std::int32_t SW_SHOW = 5;
inline constexpr std::int32_t SW_SHOWDEFAULT = 10;

// Stock objects.
inline constexpr std::int32_t WHITE_BRUSH = 0;
inline constexpr std::int32_t BLACK_BRUSH = 4;

// Bitmap output.
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Threads.
inline constexpr DWORD STILL_ACTIVE = 259;

// Simple file calls.
inline constexpr std::int32_t OF_READ = 0;
inline constexpr HFILE HFILE_ERROR = -1;

// A resource named by number, as LoadIconA and LoadCursorA take it. The
// number travels in the pointer's value; the pointer is never dereferenced.
inline LPCSTR MAKEINTRESOURCEA(std::uintptr_t id) {
    return reinterpret_cast<LPCSTR>(id);
}

// ---- Calls ---------------------------------------------------------------

// Window class and window. Main thread only.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HGDIOBJ GetStockObject(std::int32_t object);
std::int32_t GetSystemMetrics(std::int32_t index);
// Returns null when no window can be made (for example, no display).
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL ShowWindow(HWND window, std::int32_t showCommand);
BOOL GetClientRect(HWND window, RECT* rect);

// Device context.
HDC GetDC(HWND window);
std::int32_t ReleaseDC(HWND window, HDC dc);

// Messages. GetMessageA, TranslateMessage, DispatchMessageA, DefWindowProcA
// and PostQuitMessage belong to the main thread; PostMessageA may be called
// from any thread.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(std::int32_t exitCode);

// Bitmap output of a 16-bit BI_BITFIELDS picture. Called on the render thread.
std::int32_t SetDIBitsToDevice(HDC dc, std::int32_t xDest, std::int32_t yDest, DWORD width,
                               DWORD height, std::int32_t xSrc, std::int32_t ySrc, UINT startScan,
                               UINT scanLines, const void* bits, const BITMAPINFO* info,
                               UINT colorUse);
std::int32_t StretchDIBits(HDC dc, std::int32_t xDest, std::int32_t yDest, std::int32_t destWidth,
                           std::int32_t destHeight, std::int32_t xSrc, std::int32_t ySrc,
                           std::int32_t srcWidth, std::int32_t srcHeight, const void* bits,
                           const BITMAPINFO* info, UINT usage, DWORD rop);

// Time. GetTickCount is monotonic milliseconds that wrap at 2^32.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// Threads. _beginthread returns the new thread's handle, or null on failure.
HANDLE _beginthread(void (*start)(void*), UINT stackSize, void* arg);
[[noreturn]] void _endthread();
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);

// Simple file calls. _lread returns the number of bytes read (0 at the end
// of the file, and HFILE_ERROR's bit pattern on a read error).
HFILE _lopen(LPCSTR path, std::int32_t access);
UINT _lread(HFILE file, void* buffer, UINT count);
HFILE _lclose(HFILE file);

// The program's entry, written by the demo framework; the layer's main()
// calls it with SW_SHOWDEFAULT and exits with its result.
std::int32_t WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR commandLine,
                     std::int32_t showCommand);
