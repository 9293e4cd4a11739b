// The tests' stand-in for the platform layer: every call it implements is
// written to one log, with its arguments in the order of the call, so that a
// test can check which platform calls a piece of code made and with what.
// Values the code reads back from the platform (the tick count, the client
// rectangle) are set by the test.
//
// The log may be written from any thread (a render thread presents frames),
// so every access goes through one lock. Each backend file adds its calls by
// calling record(); a test reads calls() or calls_named().
//
//   recording::reset();
//   recording::set_client_rect({0, 0, 640, 240});
//   BlitGraphic(frame);
//   auto log = recording::calls();
//   // log[0].name == "GetClientRect", log[1].args[3] == 640 ...
#pragma once

#include "platform/win32.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace recording {

inline constexpr std::size_t max_args = 16;

// One platform call. Integers are stored as they were passed (sign
// extended); pointers and handles as their address.
struct Call {
    std::string_view name; // the call's Win32 name, a string literal (kept as a view)
    std::size_t arg_count = 0;
    std::array<std::intptr_t, max_args> args{};
};

// A pointer, handle or integer argument as the log stores it.
template <typename T> std::intptr_t as_arg(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::intptr_t>(value);
    } else {
        static_assert(std::is_integral_v<T>, "log integers, pointers and handles only");
        return static_cast<std::intptr_t>(value);
    }
}

// Appends one call to the log. Any thread.
void record(std::string_view name, std::initializer_list<std::intptr_t> args);

// A copy of the log, oldest call first.
std::vector<Call> calls();
// The calls with this name, oldest first.
std::vector<Call> calls_named(std::string_view name);
// Empties the log and puts the settable values back to their defaults:
// tick count 0, client rectangle 0, 0, 320, 240.
void reset();

// What GetTickCount returns from now on.
void set_tick_count(DWORD ticks);
DWORD tick_count();
// What GetClientRect gives from now on.
void set_client_rect(const RECT& rect);
RECT client_rect();

} // namespace recording

// ---- Window, messages and threads (recording_window.cpp) ------------------
//
// The window calls log their arguments like the rest and keep what a test
// needs to look at afterwards: the registered classes and created windows
// with their strings. GetMessageA takes messages from a queue that the test
// fills with queue_message() and that PostMessageA (any thread) adds to; it
// waits while the queue is empty and no quit is pending. DispatchMessageA
// calls the window's class procedure; DefWindowProcA destroys the window on
// WM_CLOSE, which sends WM_DESTROY to that procedure. The thread calls are
// logged and then run real threads (platform/threads), whose TerminateThread
// returns once the thread has stopped at its next checkpoint (GetTickCount,
// the bitmap output, GetClientRect, PostMessageA).
//
//   recording::reset();
//   recording::reset_window_state();
//   recording::queue_message(WM_KEYDOWN, 'A', 0);
//   WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT);

namespace recording {

struct ClassRecord {
    WNDCLASSA fields{};    // as registered; the name pointers are the caller's
    std::string className; // a copy of the name
};

struct WindowRecord {
    HWND handle = nullptr; // what CreateWindowExA returned (null: it failed)
    DWORD exStyle = 0;
    std::string className;
    std::string title;
    DWORD style = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    LPVOID param = nullptr;
};

// Forgets classes, windows, queued messages and a pending quit; puts the
// system metrics and the failure switches back to their defaults.
void reset_window_state();

// What GetSystemMetrics reports. Defaults: caption 19, border 1, frame 4,
// screen 1024 x 768; any other index 0.
void set_system_metric(std::int32_t index, std::int32_t value);
// CreateWindowExA returns null (the call is still logged and recorded).
void fail_window_creation(bool fail);
// _beginthread returns null and starts nothing.
void fail_thread_start(bool fail);

// Queues a message for the newest window at the time it is taken (null
// window if there is none).
void queue_message(UINT message, WPARAM wParam, LPARAM lParam);

// Called with the call's name at the start of every window, message and
// thread call, on the calling thread: a test looks at its own state at the
// moment of a call. Null: none.
void set_probe(void (*probe)(std::string_view call));

std::vector<ClassRecord> registered_classes();
std::vector<WindowRecord> created_windows();
// The handle GetStockObject gives for this object (null for unknown objects).
HGDIOBJ stock_object(std::int32_t object);
// The handle GetDC gives for this window.
HDC window_dc(HWND window);

} // namespace recording
