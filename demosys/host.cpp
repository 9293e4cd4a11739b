// The demo host: the program's entry, the window, the message loop, the render
// thread and the one fixed order in which the program ends.
#include "demosys/demosys.h"

#include <algorithm>
#include <cstdio>

HANDLE ThreadHandle = nullptr;

static constexpr UINT render_thread_stack_size = 1048576;
// How long the shutdown path lets the render thread finish its frame.
static constexpr DWORD render_thread_end_ms = 500;
static constexpr std::uintptr_t icon_resource = 101;
static constexpr std::uintptr_t cursor_resource = 102;

static void register_demo_class(HINSTANCE instance) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_BYTEALIGNCLIENT;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(icon_resource));
    windowClass.hCursor = LoadCursorA(instance, MAKEINTRESOURCEA(cursor_resource));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = "demo";
    RegisterClassA(&windowClass);
}

// Where a window goes and how it looks.
struct WindowPlace {
    std::int32_t x, y, width, height;
    DWORD style, exStyle;
};

// The window of Fenster_Modus.
static WindowPlace mode_place() {
    std::int32_t x = CW_USEDEFAULT;
    std::int32_t y = CW_USEDEFAULT;
    std::int32_t width = frame_width;
    // The platform gives an overlapped window a title bar of its own. The two
    // metrics are asked for in this order, one statement each: the operands
    // of one sum would be evaluated in no fixed order.
    const std::int32_t caption = GetSystemMetrics(SM_CYCAPTION);
    const std::int32_t border = GetSystemMetrics(SM_CYBORDER);
    std::int32_t height = caption + frame_height - border;
    DWORD style = WS_SYSMENU;
    DWORD exStyle = 0;
    if (Fenster_Modus == 1) {
        width += 2 * GetSystemMetrics(SM_CXFRAME);
        height += 2 * GetSystemMetrics(SM_CYFRAME);
        style = WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    } else if (Fenster_Modus == 2) {
        x = 0;
        y = 0;
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
        style = WS_POPUP;
        exStyle = WS_EX_TOPMOST;
    }
    return {x, y, width, height, style, exStyle};
}

// DemoFullscreen, and Alt+Enter: a borderless topmost pop-up of the screen's size.
static WindowPlace full_screen_place() {
    return {0,
            0,
            GetSystemMetrics(SM_CXSCREEN),
            GetSystemMetrics(SM_CYSCREEN),
            WS_POPUP,
            WS_EX_TOPMOST};
}

static constexpr DWORD scaled_style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// DemoScale: a fixed window with a title bar whose client area is exactly
// scale times the frame.
static WindowPlace scaled_place(std::int32_t scale) {
    RECT rect{0, 0, scale * frame_width, scale * frame_height};
    AdjustWindowRectEx(&rect, scaled_style, FALSE, 0);
    return {CW_USEDEFAULT,          CW_USEDEFAULT, rect.right - rect.left,
            rect.bottom - rect.top, scaled_style,  0};
}

// The largest whole scale whose window, title bar and frame included, fits
// the screen's work area: at least 1, at most frame_scale_largest (also when the
// work area is not known).
static std::int32_t largest_fitting_scale(RECT& work) {
    work = RECT{0, 0, 0, 0};
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) == 0 || work.right <= work.left ||
        work.bottom <= work.top) {
        return frame_scale_largest;
    }
    RECT outer{0, 0, frame_width, frame_height};
    AdjustWindowRectEx(&outer, scaled_style, FALSE, 0);
    const std::int32_t across = (work.right - work.left) - (outer.right - outer.left - frame_width);
    const std::int32_t down = (work.bottom - work.top) - (outer.bottom - outer.top - frame_height);
    return std::clamp<std::int32_t>(std::min(across / frame_width, down / frame_height), 1,
                                    frame_scale_largest);
}

// The scale of the window (not full screen), chosen once when the window is
// made: DemoScale, or less when that does not fit (said once on stderr); the
// largest that fits for a program that starts full screen without one, so
// that Alt+Enter leaves it for a whole frame; 0, the fixed window, else.
// Main thread.
static std::int32_t windowScale = 0;

static std::int32_t choose_window_scale() {
    RECT work{};
    if (DemoScale == 0) {
        return DemoFullscreen ? largest_fitting_scale(work) : 0;
    }
    const std::int32_t fitting = largest_fitting_scale(work);
    if (DemoScale <= fitting) {
        return DemoScale;
    }
    std::fprintf(
        stderr,
        "korvent: --scale %d does not fit the screen's work area (%d x %d); --scale %d instead\n",
        static_cast<int>(DemoScale), static_cast<int>(work.right - work.left),
        static_cast<int>(work.bottom - work.top), static_cast<int>(fitting));
    return fitting;
}

static WindowPlace windowed_place() {
    return windowScale != 0 ? scaled_place(windowScale) : mode_place();
}

// Whether the window is full screen now. Main thread.
static bool fullScreen = false;

std::int32_t InitDemoWindow(std::int32_t showCommand, HINSTANCE instance) {
    register_demo_class(instance);
    fullScreen = DemoFullscreen;
    windowScale = choose_window_scale();
    DemoFitFrame = fullScreen || windowScale != 0;
    const WindowPlace place = fullScreen ? full_screen_place() : windowed_place();
    DemoHWND = CreateWindowExA(place.exStyle, "demo", "Korvent Demo", place.style, place.x, place.y,
                               place.width, place.height, nullptr, nullptr, instance, nullptr);
    if (DemoHWND == nullptr) {
        return 0;
    }
    ShowWindow(DemoHWND, showCommand);
    DemoHDC = GetDC(DemoHWND);
    return 1;
}

// The render thread is gone before anything it reads is released. Cleared,
// it finishes its frame and leaves demomain; only one that does not end in
// time is terminated where it stands.
static void end_render_thread() {
    DemoRunning = 0;
    if (ThreadHandle == nullptr) {
        return;
    }
    if (WaitForSingleObject(ThreadHandle, render_thread_end_ms) != WAIT_OBJECT_0) {
        DWORD code = 0; // zero, not indeterminate, should the query fail
        GetExitCodeThread(ThreadHandle, &code);
        TerminateThread(ThreadHandle, code);
    }
    CloseHandle(ThreadHandle);
    ThreadHandle = nullptr;
}

// Runs for a key press and for the window's destruction, possibly more than
// once; every step is harmless the second time.
static void shut_down() {
    end_render_thread();
    demoquit();
    ReleaseDC(DemoHWND, DemoHDC);
    DemoHDC = nullptr;
    PostQuitMessage(DemoQuitCode);
}

// A key the demo takes itself (DemoKeyHandler) ends the program only when
// the demo says so.
static bool key_ends_program(UINT message, WPARAM wParam) {
    if (DemoKeyHandler == nullptr) {
        return message == WM_KEYDOWN;
    }
    if (message == WM_KILLFOCUS) {
        // Keys held now are let go elsewhere, where no WM_KEYUP tells.
        DemoKeyHandler(0, 0);
        return false;
    }
    if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_SYSKEYUP) {
        return false;
    }
    return DemoKeyHandler(static_cast<std::uint32_t>(wParam), message == WM_KEYDOWN ? 1 : 0) != 0;
}

// Alt+Enter: between full screen and the window the options chose. In full
// screen, and in a scaled window, the frame is fitted; in the fixed window it
// is copied unscaled again.
static void switch_full_screen(HWND window) {
    fullScreen = !fullScreen;
    const WindowPlace place = fullScreen ? full_screen_place() : windowed_place();
    DemoFitFrame = fullScreen || windowScale != 0;
    // A window made overlapped gets its title bar at creation only; given
    // back its style later, it needs the caption named.
    const DWORD caption = (place.style & WS_POPUP) != 0 ? 0 : WS_CAPTION;
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(place.style | caption | WS_VISIBLE));
    SetWindowLongA(window, GWL_EXSTYLE, static_cast<LONG>(place.exStyle));
    SetWindowPos(window, fullScreen ? HWND_TOPMOST : HWND_NOTOPMOST, place.x, place.y, place.width,
                 place.height, SWP_FRAMECHANGED | SWP_SHOWWINDOW | (fullScreen ? 0 : SWP_NOMOVE));
}

static bool is_alt_enter(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool altHeld = ((static_cast<DWORD>(lParam) >> 29) & 1) != 0;
    const bool repeat = ((static_cast<DWORD>(lParam) >> 30) & 1) != 0;
    return message == WM_SYSKEYDOWN && wParam == VK_RETURN && altHeld && !repeat;
}

static void show_frame_rate(HWND window, WPARAM framesPerSecond) {
    char title[64];
    std::snprintf(title, sizeof title, "Korvent Demo - %u fps",
                  static_cast<unsigned>(framesPerSecond));
    SetWindowTextA(window, title);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY || key_ends_program(message, wParam)) {
        shut_down();
    }
    if (is_alt_enter(message, wParam, lParam)) {
        switch_full_screen(window);
        return 0;
    }
    if (message == WM_SYSCHAR && wParam == VK_RETURN) {
        return 0; // Alt+Enter's character: no beep
    }
    if (message == frame_rate_message && DemoShowFps) {
        show_frame_rate(window, wParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A demomain that returns on its own (the run flag still set) asks for the
// window to close; one that the shutdown path stopped has nothing to ask.
UINT WINAPI DemoThreadStartFunction(void* /*argument*/) {
    DemoRunning = 1;
    DemoStartTime = GetTickCount();
    demomain();
    if (DemoRunning.exchange(0) != 0) {
        PostMessageA(DemoHWND, WM_CLOSE, 0, 0);
    }
    _endthreadex(0);
    return 0;
}

// A demoinit that is not ready ends with the code it chose (0 after --help,
// 1 for a failure it reported, 2 for a bad command line), and a window that
// cannot be made with code 1, with one line on stderr (the platform says
// why), not 0 as for a flight that ended well.
std::int32_t WINAPI WinMain(HINSTANCE instance, HINSTANCE /*prevInstance*/, LPSTR commandLine,
                            std::int32_t showCommand) {
    DemoCommandLine = commandLine != nullptr ? commandLine : "";
    InitGraphic();
    if (demoinit() == 0) {
        return DemoQuitCode;
    }
    if (InitDemoWindow(showCommand, instance) == 0) {
#ifdef _WIN32
        std::fputs("korvent: cannot open a window\n", stderr); // the stand-in's backends say why
#endif
        return 1;
    }
    ThreadHandle = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, render_thread_stack_size, DemoThreadStartFunction, nullptr, 0, nullptr));

    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) != 0) {
        // Leaves the render thread nearly all of the processor.
        Sleep(DemoMessagePause);
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<std::int32_t>(message.wParam);
}
