// The main thread's message queue, fed by PostMessageA (any thread, so under
// a lock) and the seam's input. GetMessageA gives posted messages first, then
// the quit request, then input, waiting for it in short steps so that a post
// from another thread is taken soon after.
#include "platform/standin/standin.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

constexpr std::uint32_t eventWaitMs = 10;

std::mutex queueLock;       // guards the rest
std::array<MSG, 256> queue; // oldest first
std::size_t queued = 0;
bool quitPending = false;
INT quitCode = 0;

} // namespace

// The oldest message, else the quit request.
static bool take_message(MSG* msg) {
    std::lock_guard<std::mutex> guard(queueLock);
    if (queued > 0) {
        *msg = queue[0];
        std::copy(queue.begin() + 1, queue.begin() + static_cast<std::ptrdiff_t>(queued--),
                  queue.begin());
        return true;
    }
    if (quitPending) {
        quitPending = false;
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, seam_ticks(), POINT{0, 0}};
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
        if (seam_next_event(&event, eventWaitMs)) {
            standin_input(event);
        }
    }
}

// No character messages are made; the result says whether msg was a key.
BOOL TranslateMessage(const MSG* msg) {
    UINT m = msg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

// Any thread.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    standin_checkpoint();
    std::lock_guard<std::mutex> guard(queueLock);
    if (queued == queue.size()) {
        return FALSE;
    }
    queue[queued++] = MSG{window, message, wParam, lParam, seam_ticks(), POINT{0, 0}};
    return TRUE;
}

void PostQuitMessage(INT exitCode) {
    std::lock_guard<std::mutex> guard(queueLock);
    quitPending = true;
    quitCode = exitCode;
}
