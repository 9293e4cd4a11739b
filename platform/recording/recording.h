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
// Empties the log.
void clear();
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
