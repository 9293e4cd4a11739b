// The one platform header of the portable code: the Win32 calls the demo
// makes. Windows has the real thing (<process.h> brings _beginthreadex);
// elsewhere their types, constants and declarations are here under their
// Win32 names, and nothing more, and platform/standin/ provides them.
// WPARAM is unsigned and LPARAM signed 32-bit; code that also builds against
// <windows.h> uses the type names only, never their sizes.
#pragma once

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#include <xinput.h>
#else

#include <cstdint>

using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using INT = std::int32_t;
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

// Handles: distinct opaque pointer types.
using HWND = struct HWND__*;
using HDC = struct HDC__*;
using HINSTANCE = struct HINSTANCE__*;
using HICON = struct HICON__*;
using HCURSOR = struct HCURSOR__*;
using HBRUSH = struct HBRUSH__*;
using HMENU = struct HMENU__*;
using HGDIOBJ = struct HGDIOBJ__*;
using HANDLE = struct HANDLE__*;

// No calling conventions here; the words keep one spelling of the callbacks.
#define WINAPI
#define CALLBACK

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

struct RECT {
    LONG left, top, right, bottom;
};

// The fields the demo reads; Windows has a time and a cursor position too.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra, cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName, lpszClassName;
};

// The 40-byte bitmap header, laid out as the platform lays it out.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: rows from the top down
    WORD biPlanes, biBitCount;
    DWORD biCompression, biSizeImage;
    LONG biXPelsPerMeter, biYPelsPerMeter;
    DWORD biClrUsed, biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// With BI_BITFIELDS three 32-bit masks (red, green, blue) follow the header:
// a 52-byte block, longer than this struct, so they are read as its bytes.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
};

inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_KILLFOCUS = 0x0008; // the stand-in never sends it; Windows does
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_APP = 0x8000; // the program's own messages from here on

inline constexpr INT SM_CXSCREEN = 0;
inline constexpr INT SM_CYSCREEN = 1;
inline constexpr INT SM_CYCAPTION = 4;
inline constexpr INT SM_CYBORDER = 6;
inline constexpr INT SM_CXFRAME = 32;
inline constexpr INT SM_CYFRAME = 33;
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr INT GWL_STYLE = -16;
inline constexpr INT GWL_EXSTYLE = -20;

inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
inline constexpr INT CW_USEDEFAULT = INT32_MIN;
inline constexpr INT SW_SHOWDEFAULT = 10;

inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;

inline constexpr INT BLACK_BRUSH = 4;
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr INT VREFRESH = 116; // GetDeviceCaps: Hz (0 or 1: the default)

inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Virtual keys: letters and digits are their upper-case ASCII codes ('A',
// '7'); the backends give the others by number, these few by name.
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12; // Alt
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21; // Page Up
inline constexpr UINT VK_NEXT = 0x22;  // Page Down
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_SNAPSHOT = 0x2C; // Print Screen
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F10 = 0x79;

inline constexpr INT OF_READ = 0;
inline constexpr HFILE HFILE_ERROR = -1;

// A resource named by number: the number travels in the pointer's value.
inline LPCSTR MAKEINTRESOURCEA(std::uintptr_t id) {
    return reinterpret_cast<LPCSTR>(id);
}

// Window class and window: main thread. CreateWindowExA gives null when no
// window can be had (no display, say).
ATOM RegisterClassA(const WNDCLASSA* windowClass);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HGDIOBJ GetStockObject(INT object);
INT GetSystemMetrics(INT index);
// SPI_GETWORKAREA only: the screen less its panels, into the RECT at param.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID param, UINT winIni);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, INT x, INT y,
                     INT width, INT height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL ShowWindow(HWND window, INT showCommand);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// The style takes effect at the next SetWindowPos; returns the one before.
LONG SetWindowLongA(HWND window, INT index, LONG value);
// Outer size; a pop-up at the origin of the screen's size is full screen.
BOOL SetWindowPos(HWND window, HWND insertAfter, INT x, INT y, INT width, INT height, UINT flags);
BOOL SetWindowTextA(HWND window, LPCSTR text);
HDC GetDC(HWND window);
INT ReleaseDC(HWND window, HDC dc);

// Messages: main thread, but PostMessageA from any thread.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(INT exitCode);

// Any thread: VREFRESH only.
INT GetDeviceCaps(HDC dc, INT index);
// The demo's frame: render thread.
INT SetDIBitsToDevice(HDC dc, INT xDest, INT yDest, DWORD width, DWORD height, INT xSrc, INT ySrc,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                      UINT colorUse);
INT StretchDIBits(HDC dc, INT xDest, INT yDest, INT destWidth, INT destHeight, INT xSrc, INT ySrc,
                  INT srcWidth, INT srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);

// Monotonic milliseconds that wrap at 2^32.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// Threads. TerminateThread returns once the thread runs no further code: it
// stops at its next call of this header's (a render thread makes several a
// frame).
std::uintptr_t _beginthreadex(void* security, UINT stackSize, UINT(WINAPI* start)(void*), void* arg,
                              UINT initFlag, UINT* threadId);
void _endthreadex(UINT exitCode);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// Read-only files. _lread reads until count bytes or the end of the file.
HFILE _lopen(LPCSTR path, INT access);
UINT _lread(HFILE file, void* buffer, UINT count);
HFILE _lclose(HFILE file);

// Game controllers (XInput): any thread. Slot 0 is the first controller
// attached, the others never have one. ERROR_SUCCESS with the state, else
// ERROR_DEVICE_NOT_CONNECTED.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr DWORD XUSER_MAX_COUNT = 4;
inline constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
inline constexpr WORD XINPUT_GAMEPAD_B = 0x2000;

// The sticks -32768 .. 32767, right and up positive; the triggers 0 .. 255.
struct XINPUT_GAMEPAD {
    WORD wButtons;
    BYTE bLeftTrigger, bRightTrigger;
    SHORT sThumbLX, sThumbLY, sThumbRX, sThumbRY;
};
// The packet number changes whenever the state does.
struct XINPUT_STATE {
    DWORD dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};
DWORD WINAPI XInputGetState(DWORD userIndex, XINPUT_STATE* state);

// The program's entry, the demo framework's; the stand-in's main() calls it.
INT WINAPI WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR commandLine, INT showCommand);

#endif
