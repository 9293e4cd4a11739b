// The demo host: the program's entry, the window, the message loop, the render
// thread and the one fixed order in which the program ends.
#include "demosys/demosys.h"

HANDLE ThreadHandle = nullptr;

static constexpr UINT renderThreadStackSize = 1048576;
static constexpr DWORD messageSleepMilliseconds = 40;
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
    // The platform gives an overlapped window a title bar of its own.
    std::int32_t height =
        GetSystemMetrics(SM_CYCAPTION) + frame_height - GetSystemMetrics(SM_CYBORDER);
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

// Runs for a key press and for the window's destruction, possibly more than
// once; every step is harmless the second time.
static void shut_down() {
    // Zero, not indeterminate, should the status query fail (no thread).
    DWORD code = 0;
    GetExitCodeThread(ThreadHandle, &code);
    // The render thread is gone before anything it reads is released.
    TerminateThread(ThreadHandle, code);
    demoquit();
    DemoRunning = 0;
    ReleaseDC(DemoHWND, DemoHDC);
    DemoHDC = nullptr;
    PostQuitMessage(0);
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY || message == WM_KEYDOWN) {
        shut_down();
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void DemoThreadStartFunction(void* /*argument*/) {
    DemoRunning = 1;
    DemoStartTime = GetTickCount();
    demomain();
    DemoRunning = 0;
    PostMessageA(DemoHWND, WM_CLOSE, 0, 0);
    _endthread();
}

std::int32_t WinMain(HINSTANCE instance, HINSTANCE /*prevInstance*/, LPSTR /*commandLine*/,
                     std::int32_t showCommand) {
    InitGraphic();
    if (demoinit() == 0) {
        return 0;
    }
    if (InitDemoWindow(showCommand, instance) == 0) {
        return 0;
    }
    ThreadHandle = reinterpret_cast<HANDLE>(
        _beginthread(DemoThreadStartFunction, renderThreadStackSize, nullptr));

    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) != 0) {
        // Leaves the render thread nearly all of the processor.
        Sleep(messageSleepMilliseconds);
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<std::int32_t>(message.wParam);
}
