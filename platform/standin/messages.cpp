// The main thread's message queue, fed by PostMessageA (any thread, so under
// a lock) and the seam's input. GetMessageA gives posted messages first, then
// the quit request, then input, waiting for it in short steps so that a post
// from another thread is taken soon after.
#include "platform/seam.h"
#include "platform/standin/standin.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

constexpr std::size_t queueCapacity = 256;
constexpr std::uint32_t eventWaitMs = 10;

std::mutex queueLock;
std::array<MSG, queueCapacity> queue; // guarded by queueLock, oldest first
std::size_t queued = 0;               // guarded by queueLock
bool quitPending = false;             // guarded by queueLock
std::int32_t quitCode = 0;            // guarded by queueLock

} // namespace

static BOOL push_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> guard(queueLock);
    if (queued == queueCapacity) {
        return FALSE;
    }
    queue[queued++] = MSG{window, message, wParam, lParam, seam_ticks(), POINT{0, 0}};
    return TRUE;
}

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

// As on Windows: a system key (F10, or held with Alt) is WM_SYSKEYDOWN /
// WM_SYSKEYUP. lParam: repeat count 1; bit 29: Alt held; bits 30, 31: let go.
static void queue_key(HWND window, const SeamEvent& event) {
    bool down = event.kind == SeamEventKind::key_down;
    UINT message =
        event.system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    std::uint32_t bits =
        1 | (event.system && event.key != VK_F10 ? 1u << 29 : 0) | (down ? 0 : 3u << 30);
    push_message(window, message, event.key, static_cast<LPARAM>(bits));
}

static void queue_event(const SeamEvent& event) {
    HWND window = standin_window();
    if (window == nullptr) {
        return;
    }
    switch (event.kind) {
    case SeamEventKind::key_down:
    case SeamEventKind::key_up:
        queue_key(window, event);
        break;
    case SeamEventKind::close:
        push_message(window, WM_CLOSE, 0, 0);
        break;
    case SeamEventKind::resize:
        standin_set_client_size(event.width, event.height);
        break;
    }
}

// The demo takes every message: no window or message filters.
BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
    for (;;) {
        if (take_message(msg)) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        SeamEvent event{};
        if (seam_next_event(&event, eventWaitMs)) {
            queue_event(event);
        }
    }
}

// No character messages are made; the result says whether msg was a key.
BOOL TranslateMessage(const MSG* msg) {
    UINT m = msg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

// A message for a destroyed window, or for the thread, reaches no procedure.
LRESULT DispatchMessageA(const MSG* msg) {
    WNDPROC procedure = standin_procedure(msg->hwnd);
    return procedure != nullptr ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

// WM_CLOSE destroys the window: WM_DESTROY reaches its procedure while the
// window still exists, then it is gone. Everything else needs nothing.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    WNDPROC procedure = message == WM_CLOSE ? standin_procedure(window) : nullptr;
    if (procedure != nullptr) {
        procedure(window, WM_DESTROY, 0, 0);
        standin_forget_window();
    }
    return 0;
}

// Any thread.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    standin_checkpoint();
    return push_message(window, message, wParam, lParam);
}

void PostQuitMessage(std::int32_t exitCode) {
    std::lock_guard<std::mutex> guard(queueLock);
    quitPending = true;
    quitCode = exitCode;
}
