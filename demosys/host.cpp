// The demo host: the program's entry, the window, the message loop, the render
// thread and the one fixed order in which the program ends.
#include "demosys/demosys.h"

HANDLE ThreadHandle = nullptr;

static constexpr UINT renderThreadStackSize = 1048576;
// How long the shutdown path lets the render thread finish its frame.
static constexpr DWORD renderThreadEndMilliseconds = 500;
static constexpr std::uintptr_t iconResource = 101;
static constexpr std::uintptr_t cursorResource = 102;

static void register_demo_class(HINSTANCE instance) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_BYTEALIGNCLIENT;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(iconResource));
    windowClass.hCursor = LoadCursorA(instance, MAKEINTRESOURCEA(cursorResource));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = "demo";
    RegisterClassA(&windowClass);
}

std::int32_t InitDemoWindow(std::int32_t showCommand, HINSTANCE instance) {
    register_demo_class(instance);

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

    DemoHWND = CreateWindowExA(exStyle, "demo", "Korvent Demo", style, x, y, width, height, nullptr,
                               nullptr, instance, nullptr);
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
    if (WaitForSingleObject(ThreadHandle, renderThreadEndMilliseconds) != WAIT_OBJECT_0) {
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
    if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_SYSKEYUP) {
        return false;
    }
    return DemoKeyHandler(static_cast<std::uint32_t>(wParam), message == WM_KEYDOWN ? 1 : 0) != 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY || key_ends_program(message, wParam)) {
        shut_down();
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

std::int32_t WINAPI WinMain(HINSTANCE instance, HINSTANCE /*prevInstance*/, LPSTR /*commandLine*/,
                            std::int32_t showCommand) {
    InitGraphic();
    if (demoinit() == 0) {
        return 0;
    }
    if (InitDemoWindow(showCommand, instance) == 0) {
        return 0;
    }
    ThreadHandle = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, renderThreadStackSize, DemoThreadStartFunction, nullptr, 0, nullptr));

    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) != 0) {
        // Leaves the render thread nearly all of the processor.
        Sleep(DemoMessagePause);
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<std::int32_t>(message.wParam);
}
