// The message queue, SDL's events turned into window messages, and the
// message calls.
//
// One queue, the main thread's, under a lock: PostMessageA may be called from
// any thread and wakes the main thread with an SDL user event. SDL's events
// are taken only on the main thread, while it waits in GetMessageA or sleeps
// in Sleep; it presents frames in the same waits.
//
// Keys: a key press is WM_KEYDOWN; F10, or a key pressed while Alt is held
// (without Ctrl), is WM_SYSKEYDOWN, as the platform reports them. Held keys
// repeat as WM_KEYDOWN with the previous-state bit set, as on the platform.
// The window manager's close request is WM_CLOSE, and so is SDL's quit (an
// interrupt or termination signal) for every live window.
#include "platform/sdl/sdl_layer.h"
#include "platform/threads/thread_control.h"

#include <algorithm>
#include <array>
#include <condition_variable>

namespace {

constexpr std::size_t queueCapacity = 1024;

std::mutex queueLock;
std::condition_variable queueChanged;
std::array<MSG, queueCapacity> queue; // guarded by queueLock, oldest first
std::size_t queued = 0;               // guarded by queueLock
bool quitPending = false;             // guarded by queueLock
std::int32_t quitCode = 0;            // guarded by queueLock

constexpr WPARAM vkUnknown = 0xFF;
constexpr WPARAM vkF10 = 0x79;

} // namespace

// ---- The queue ---------------------------------------------------------------------

static bool push_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> guard(queueLock);
    if (queued == queueCapacity) {
        return false;
    }
    MSG& msg = queue[queued++];
    msg = MSG{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = static_cast<DWORD>(SDL_GetTicks64());
    queueChanged.notify_all();
    return true;
}

static bool matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    bool anyNumber = filterMin == 0 && filterMax == 0;
    return (window == nullptr || msg.hwnd == window) &&
           (anyNumber || (msg.message >= filterMin && msg.message <= filterMax));
}

// The first message that passes the filters, else the quit request once the
// queue holds nothing else for the caller.
static bool take_message(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    std::lock_guard<std::mutex> guard(queueLock);
    for (std::size_t i = 0; i < queued; ++i) {
        if (matches(queue[i], window, filterMin, filterMax)) {
            *msg = queue[i];
            std::copy(queue.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      queue.begin() + static_cast<std::ptrdiff_t>(queued),
                      queue.begin() + static_cast<std::ptrdiff_t>(i));
            --queued;
            return true;
        }
    }
    if (quitPending) {
        quitPending = false;
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(quitCode);
        return true;
    }
    return false;
}

// ---- SDL events ----------------------------------------------------------------------

static WPARAM virtual_key(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<WPARAM>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<WPARAM>(key);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<WPARAM>(0x70 + (key - SDLK_F1));
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return static_cast<WPARAM>(0x61 + (key - SDLK_KP_1));
    }
    struct Pair {
        SDL_Keycode key;
        WPARAM vk;
    };
    static constexpr Pair others[] = {
        {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},    {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D},
        {SDLK_LSHIFT, 0x10},    {SDLK_RSHIFT, 0x10}, {SDLK_LCTRL, 0x11},  {SDLK_RCTRL, 0x11},
        {SDLK_LALT, 0x12},      {SDLK_RALT, 0x12},   {SDLK_PAUSE, 0x13},  {SDLK_CAPSLOCK, 0x14},
        {SDLK_ESCAPE, 0x1B},    {SDLK_SPACE, 0x20},  {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22},
        {SDLK_END, 0x23},       {SDLK_HOME, 0x24},   {SDLK_LEFT, 0x25},   {SDLK_UP, 0x26},
        {SDLK_RIGHT, 0x27},     {SDLK_DOWN, 0x28},   {SDLK_INSERT, 0x2D}, {SDLK_DELETE, 0x2E},
        {SDLK_KP_0, 0x60},      {SDLK_LGUI, 0x5B},   {SDLK_RGUI, 0x5C},   {SDLK_MENU, 0x5D},
    };
    for (const Pair& p : others) {
        if (p.key == key) {
            return p.vk;
        }
    }
    return vkUnknown;
}

// Keys go to the window SDL names, else to the first live window: without a
// window manager no window may hold the keyboard focus.
static HWND key_target(Uint32 windowId) {
    LayerWindow* window = windowId != 0 ? layer_find_window_by_sdl_id(windowId) : nullptr;
    if (window != nullptr) {
        return layer_handle(window);
    }
    static std::vector<LayerWindow*> windows;
    layer_list_windows(&windows);
    for (LayerWindow* candidate : windows) {
        if (candidate->sdlWindow != nullptr) {
            return layer_handle(candidate);
        }
    }
    return nullptr;
}

static void post_key(const SDL_KeyboardEvent& key) {
    bool down = key.type == SDL_KEYDOWN;
    WPARAM vk = virtual_key(key.keysym.sym);
    bool alt = (key.keysym.mod & KMOD_ALT) != 0 && (key.keysym.mod & KMOD_CTRL) == 0;
    bool system = alt || vk == vkF10;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1; bit 29 Alt held; bit 30 key was down before; bit 31 released.
    std::uint32_t bits = 1;
    if (alt) {
        bits |= 1u << 29;
    }
    if (!down || key.repeat != 0) {
        bits |= 1u << 30;
    }
    if (!down) {
        bits |= 1u << 31;
    }
    HWND target = key_target(key.windowID);
    if (target != nullptr) {
        push_message(target, message, vk, static_cast<LPARAM>(bits));
    }
}

static void handle_window_event(const SDL_WindowEvent& event) {
    LayerWindow* window = layer_find_window_by_sdl_id(event.windowID);
    if (window == nullptr) {
        return;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        push_message(layer_handle(window), WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        layer_note_client_size(window);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        window->needsRedraw = true;
        break;
    default:
        break;
    }
}

static void close_every_window() {
    static std::vector<LayerWindow*> windows;
    layer_list_windows(&windows);
    for (LayerWindow* window : windows) {
        if (window->sdlWindow != nullptr) {
            push_message(layer_handle(window), WM_CLOSE, 0, 0);
        }
    }
}

static void translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        post_key(event.key);
        break;
    case SDL_WINDOWEVENT:
        handle_window_event(event.window);
        break;
    case SDL_QUIT:
        close_every_window();
        break;
    default:
        break; // mouse, text input and the wake-up event carry nothing here
    }
}

void layer_pump_events(std::int32_t timeoutMs) {
    if (!layer_on_video_thread()) {
        return;
    }
    SDL_Event event;
    if (timeoutMs > 0 && SDL_WaitEventTimeout(&event, timeoutMs) != 0) {
        translate(event);
    }
    while (SDL_PollEvent(&event) != 0) {
        translate(event);
    }
}

// ---- The message calls -------------------------------------------------------------------

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) {
        return -1;
    }
    for (;;) {
        bool video = layer_on_video_thread();
        if (video) {
            layer_pump_events(0);
        }
        if (take_message(msg, window, filterMin, filterMax)) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (video) {
            layer_present_due();
            layer_pump_events(layer_ms_until_present_due());
        } else {
            std::unique_lock<std::mutex> guard(queueLock);
            queueChanged.wait(guard, [] { return queued > 0 || quitPending; });
        }
    }
}

// The layer makes no character messages; it reports whether msg was a key.
BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr) {
        return FALSE;
    }
    UINT m = msg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP ? TRUE
                                                                                      : FALSE;
}

static WNDPROC live_procedure(HWND handle) {
    LayerWindow* window = layer_find_window(handle);
    if (window == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(window->lock);
    return window->alive ? window->procedure : nullptr;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || !layer_on_video_thread()) {
        return 0;
    }
    WNDPROC procedure = live_procedure(msg->hwnd);
    return procedure != nullptr ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (message == WM_CLOSE && layer_on_video_thread()) {
        LayerWindow* window = layer_find_window(handle);
        if (window != nullptr) {
            layer_destroy_window(window);
        }
    }
    return 0;
}

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    thread_checkpoint();
    if (handle != nullptr && live_procedure(handle) == nullptr) {
        return FALSE;
    }
    if (!push_message(handle, message, wParam, lParam)) {
        return FALSE;
    }
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    }
    return TRUE;
}

void PostQuitMessage(std::int32_t exitCode) {
    std::lock_guard<std::mutex> guard(queueLock);
    quitPending = true;
    quitCode = exitCode;
    queueChanged.notify_all();
}
