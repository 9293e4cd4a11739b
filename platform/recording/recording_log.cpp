// The log and the settable values behind the recording stand-in.
#include "platform/recording/recording.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace recording {

// Stores the calls in the order in which their threads get the lock, together with the values a
// test sets for the code to read back. The log and the client rectangle share the lock, and
// readers get copies, so a test can examine them while other threads go on recording.
static std::mutex log_lock;
static std::vector<Call> log;
static constexpr RECT default_client{0, 0, 320, 240};
static RECT client = default_client;

// Read without the lock by GetTickCount, which may run on any thread.
static std::atomic<DWORD> ticks_now{0};

void record(std::string_view name, std::initializer_list<std::intptr_t> args) {
    Call call;
    call.name = name;
    // Arguments beyond max_args are dropped: of 18 given, the first 16 are stored and arg_count is
    // 16.
    call.arg_count = std::min(args.size(), max_args);
    std::copy_n(args.begin(), call.arg_count, call.args.begin());
    // Taken after the entry is built, so it is held just for the append.
    const std::lock_guard<std::mutex> hold(log_lock);
    log.push_back(call);
}

std::vector<Call> calls() {
    const std::lock_guard<std::mutex> hold(log_lock);
    return log;
}

std::vector<Call> calls_named(std::string_view name) {
    const std::lock_guard<std::mutex> hold(log_lock);
    std::vector<Call> found;
    std::copy_if(log.begin(), log.end(), std::back_inserter(found),
                 [name](const Call& c) { return c.name == name; });
    return found;
}

void reset() {
    const std::lock_guard<std::mutex> hold(log_lock);
    log.clear();
    client = default_client;
    ticks_now = 0;
}

void set_tick_count(DWORD ticks) {
    ticks_now = ticks;
}

DWORD tick_count() {
    return ticks_now.load();
}

void set_client_rect(const RECT& rect) {
    const std::lock_guard<std::mutex> hold(log_lock);
    client = rect;
}

RECT client_rect() {
    const std::lock_guard<std::mutex> hold(log_lock);
    return client;
}

} // namespace recording
