// Window, message and thread calls of the recording stand-in: each call is
// logged with its arguments; windows and device contexts are tokens, the
// message queue is filled by the test and by PostMessageA, and the thread
// calls run real threads underneath.
#include "platform/recording/recording.h"
#include "platform/threads/thread_control.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <strings.h>

using recording::as_arg;

namespace {

// Imitates enough of the Win32 window system to run a message loop without a display. A registered
// class supplies the procedure for the windows created from it; messages pass from the queue
// through GetMessageA to DispatchMessageA, which calls that procedure. The window, queue and quit
// state share stateLock, which is released before a procedure or probe runs, because those may
// call back into these functions. The thread calls are logged here and handed on to the thread
// layer.
struct Window {
    HWND handle;
    WNDPROC procedure;
    bool alive;
};

// An entry from PostMessageA keeps the window it was posted to; one from queue_message has a null
// window until GetMessageA takes it.
struct QueuedMessage {
    MSG msg;
    bool forNewestWindow; // resolved when taken: the test queues before the window exists
};

// Window number i uses token i of both arrays, so after 64 windows creation fails until
// reset_window_state.
constexpr std::size_t tokenCount = 64;

// Not recursive: a function that holds it must not call another that takes it. class_procedure,
// find_window and newest_window take no lock and rely on the caller holding it.
std::mutex stateLock;
std::condition_variable queueChanged;
std::vector<recording::ClassRecord> classes;
std::vector<recording::WindowRecord> createdWindows;
// A destroyed window stays in the list with alive false. That keeps positions matched to tokens,
// so a handle is not used again before the reset.
std::vector<Window> windows;
std::deque<QueuedMessage> queue;
// Set by PostQuitMessage and cleared when GetMessageA reports the quit, so each quit ends one
// message loop.
bool quitPending = false;
std::int32_t quitCode = 0;
std::map<std::int32_t, std::int32_t> default_metrics() {
    return {{SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768}, {SM_CYCAPTION, 19}, {SM_CXBORDER, 1},
            {SM_CYBORDER, 1},    {SM_CXFRAME, 4},    {SM_CYFRAME, 4}};
}
std::map<std::int32_t, std::int32_t> metrics = default_metrics();
bool windowCreationFails = false;
bool threadStartFails = false;
void (*probe)(std::string_view) = nullptr;

// Handles are addresses of these tokens, never dereferenced.
std::array<char, tokenCount> windowTokens;
std::array<char, tokenCount> dcTokens;
std::array<char, 8> stockTokens;

} // namespace

// Starts every call of this file: the probe, run outside the lock so that it
// may make calls of its own, then the log entry.
static void log_call(std::string_view name, std::initializer_list<std::intptr_t> args) {
    void (*current)(std::string_view) = nullptr;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        current = probe;
    }
    // The probe runs before the entry is added, so a test that reads the log from it does not see
    // the current call yet.
    if (current != nullptr) {
        current(name);
    }
    recording::record(name, args);
}

static MSG make_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return msg;
}

// Destroyed windows are found too, so callers check alive where it matters. The pointer holds good
// just while stateLock is held, since adding a window may move the elements.
static Window* find_window(HWND handle) {
    for (Window& window : windows) {
        if (window.handle == handle && handle != nullptr) {
            return &window;
        }
    }
    return nullptr;
}

static HWND newest_window() {
    return windows.empty() ? nullptr : windows.back().handle;
}

// ---- Test controls ---------------------------------------------------------

namespace recording {

// The call log is separate and is emptied by recording::reset. Handles from before this call must
// be dropped, because the next window gets the first token again.
void reset_window_state() {
    std::lock_guard<std::mutex> guard(stateLock);
    classes.clear();
    createdWindows.clear();
    windows.clear();
    queue.clear();
    quitPending = false;
    quitCode = 0;
    metrics = default_metrics();
    windowCreationFails = false;
    threadStartFails = false;
    probe = nullptr;
}

void set_system_metric(std::int32_t index, std::int32_t value) {
    std::lock_guard<std::mutex> guard(stateLock);
    metrics[index] = value;
}

void fail_window_creation(bool fail) {
    std::lock_guard<std::mutex> guard(stateLock);
    windowCreationFails = fail;
}

void fail_thread_start(bool fail) {
    std::lock_guard<std::mutex> guard(stateLock);
    threadStartFails = fail;
}

void queue_message(UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> guard(stateLock);
    queue.push_back({make_message(nullptr, message, wParam, lParam), true});
    queueChanged.notify_all();
}

void set_probe(void (*newProbe)(std::string_view call)) {
    std::lock_guard<std::mutex> guard(stateLock);
    probe = newProbe;
}

std::vector<ClassRecord> registered_classes() {
    std::lock_guard<std::mutex> guard(stateLock);
    return classes;
}

std::vector<WindowRecord> created_windows() {
    std::lock_guard<std::mutex> guard(stateLock);
    return createdWindows;
}

// Objects 0 to 7 have a token, and the same number gives the same handle each time. A test can
// therefore compare it with what the code stored, and no lock is needed because the tokens do not
// move.
HGDIOBJ stock_object(std::int32_t object) {
    if (object < 0 || static_cast<std::size_t>(object) >= stockTokens.size()) {
        return nullptr;
    }
    return reinterpret_cast<HGDIOBJ>(&stockTokens[static_cast<std::size_t>(object)]);
}

// Works from the address alone: the distance of the window token from the start of its array picks
// the device context token. It takes no lock, so GetDC can call it while holding stateLock.
HDC window_dc(HWND window) {
    char* token = reinterpret_cast<char*>(window);
    if (token < windowTokens.data() || token >= windowTokens.data() + windowTokens.size()) {
        return nullptr;
    }
    return reinterpret_cast<HDC>(&dcTokens[static_cast<std::size_t>(token - windowTokens.data())]);
}

} // namespace recording

// ---- Window class and window -------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    log_call("RegisterClassA", {as_arg(windowClass)});
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(stateLock);
    classes.push_back({*windowClass, windowClass->lpszClassName});
    // The count after adding: the first class gets 1, which leaves 0 to mean failure.
    return static_cast<ATOM>(classes.size());
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    log_call("LoadIconA", {as_arg(instance), as_arg(name)});
    return nullptr; // the program carries no resources
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    log_call("LoadCursorA", {as_arg(instance), as_arg(name)});
    return nullptr;
}

HGDIOBJ GetStockObject(std::int32_t object) {
    log_call("GetStockObject", {as_arg(object)});
    return recording::stock_object(object);
}

std::int32_t GetSystemMetrics(std::int32_t index) {
    log_call("GetSystemMetrics", {as_arg(index)});
    std::lock_guard<std::mutex> guard(stateLock);
    auto found = metrics.find(index);
    return found == metrics.end() ? 0 : found->second;
}

// The first match wins, so when a name is registered twice the earlier procedure is used.
static WNDPROC class_procedure(LPCSTR className) {
    if (className == nullptr) {
        return nullptr;
    }
    for (const recording::ClassRecord& c : classes) {
        // As Win32 does, class names match whatever their case.
        if (strcasecmp(c.className.c_str(), className) == 0) {
            return c.fields.lpfnWndProc;
        }
    }
    return nullptr;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    log_call("CreateWindowExA", {as_arg(exStyle), as_arg(className), as_arg(windowName),
                                 as_arg(style), as_arg(x), as_arg(y), as_arg(width), as_arg(height),
                                 as_arg(parent), as_arg(menu), as_arg(instance), as_arg(param)});
    std::lock_guard<std::mutex> guard(stateLock);
    recording::WindowRecord made;
    made.exStyle = exStyle;
    made.className = className != nullptr ? className : "";
    made.title = windowName != nullptr ? windowName : "";
    made.style = style;
    made.x = x;
    made.y = y;
    made.width = width;
    made.height = height;
    made.parent = parent;
    made.menu = menu;
    made.instance = instance;
    made.param = param;
    // A name that was not registered gives null here, and the creation then fails as it would with
    // fail_window_creation.
    WNDPROC procedure = class_procedure(className);
    if (!windowCreationFails && procedure != nullptr && windows.size() < tokenCount) {
        made.handle = reinterpret_cast<HWND>(&windowTokens[windows.size()]);
        // The procedure is not called during creation, so code under test gets no WM_CREATE from
        // here.
        windows.push_back({made.handle, procedure, true});
    }
    // Failed attempts are recorded as well, with a null handle.
    createdWindows.push_back(made);
    return made.handle;
}

BOOL ShowWindow(HWND window, std::int32_t showCommand) {
    log_call("ShowWindow", {as_arg(window), as_arg(showCommand)});
    return FALSE; // was not visible before
}

HDC GetDC(HWND window) {
    log_call("GetDC", {as_arg(window)});
    std::lock_guard<std::mutex> guard(stateLock);
    Window* found = find_window(window);
    return found != nullptr && found->alive ? recording::window_dc(window) : nullptr;
}

std::int32_t ReleaseDC(HWND window, HDC dc) {
    log_call("ReleaseDC", {as_arg(window), as_arg(dc)});
    // Succeeds just for the context that belongs to this window; a destroyed window can still give
    // its context back.
    return dc != nullptr && dc == recording::window_dc(window) ? 1 : 0;
}

// ---- Messages ------------------------------------------------------------------

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    log_call("GetMessageA", {as_arg(msg), as_arg(window), as_arg(filterMin), as_arg(filterMax)});
    if (msg == nullptr) {
        return FALSE;
    }
    std::unique_lock<std::mutex> guard(stateLock);
    // The wait gives up stateLock while it sleeps, so other threads can queue a message or post
    // the quit that ends it.
    queueChanged.wait(guard, [] { return !queue.empty() || quitPending; });
    // The quit is reported once the queue is empty, so messages still waiting are delivered first.
    // With two queued and a quit pending, two calls return TRUE and the third returns FALSE with
    // WM_QUIT.
    if (queue.empty()) {
        quitPending = false;
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(quitCode);
        return FALSE;
    }
    QueuedMessage next = queue.front();
    queue.pop_front();
    if (next.forNewestWindow) {
        // With several windows the last one created gets the message, even if it has been
        // destroyed since.
        next.msg.hwnd = newest_window();
    }
    *msg = next.msg;
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    log_call("TranslateMessage", {as_arg(msg)});
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    log_call("DispatchMessageA", {as_arg(msg)});
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        Window* found = msg != nullptr ? find_window(msg->hwnd) : nullptr;
        if (found != nullptr && found->alive) {
            procedure = found->procedure;
        }
    }
    // Called without stateLock, since a procedure commonly calls PostQuitMessage or
    // DefWindowProcA, which would block on it. A null message or an unknown or destroyed window
    // gives 0.
    return procedure != nullptr ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

// WM_CLOSE destroys the window: WM_DESTROY goes to its procedure while it
// still exists, then it is gone.
static void destroy_window(HWND window) {
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        Window* found = find_window(window);
        if (found == nullptr || !found->alive) {
            return;
        }
        procedure = found->procedure;
    }
    // The window still counts as alive here, so the procedure can use GetDC on it during
    // WM_DESTROY.
    procedure(window, WM_DESTROY, 0, 0);
    std::lock_guard<std::mutex> guard(stateLock);
    // Looked up afresh, because the procedure may have created windows and so moved the list's
    // elements.
    find_window(window)->alive = false;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    log_call("DefWindowProcA", {as_arg(window), as_arg(message), as_arg(wParam), as_arg(lParam)});
    if (message == WM_CLOSE) {
        destroy_window(window);
    }
    return 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Comes before the log entry and the lock, so a thread that stops here leaves stateLock free.
    thread_checkpoint();
    log_call("PostMessageA", {as_arg(window), as_arg(message), as_arg(wParam), as_arg(lParam)});
    std::lock_guard<std::mutex> guard(stateLock);
    // A null window is accepted: the message is queued, and DispatchMessageA later finds no
    // procedure for it and returns 0.
    if (window != nullptr && find_window(window) == nullptr) {
        return FALSE;
    }
    queue.push_back({make_message(window, message, wParam, lParam), false});
    queueChanged.notify_all();
    return TRUE;
}

void PostQuitMessage(std::int32_t exitCode) {
    log_call("PostQuitMessage", {as_arg(exitCode)});
    std::lock_guard<std::mutex> guard(stateLock);
    quitPending = true;
    // A second call before the quit is taken replaces the code; WM_QUIT carries the latest one in
    // wParam.
    quitCode = exitCode;
    queueChanged.notify_all();
}

// ---- Threads ---------------------------------------------------------------------

HANDLE _beginthread(void (*start)(void*), UINT stackSize, void* arg) {
    log_call("_beginthread", {as_arg(start), as_arg(stackSize), as_arg(arg)});
    {
        // This block ends before thread_begin, so the new thread can make window calls at once
        // without waiting for its starter.
        std::lock_guard<std::mutex> guard(stateLock);
        if (threadStartFails) {
            return nullptr;
        }
    }
    return thread_begin(start, stackSize, arg);
}

void _endthread() {
    // Logged first, while the calling thread is certain to be running still.
    log_call("_endthread", {});
    thread_end();
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    log_call("GetExitCodeThread", {as_arg(thread), as_arg(exitCode)});
    return thread_exit_code(thread, exitCode);
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    log_call("TerminateThread", {as_arg(thread), as_arg(exitCode)});
    // Called without stateLock: the target may need that lock to reach the checkpoint where it
    // stops, and holding it here could leave both threads waiting for each other.
    return thread_terminate(thread, exitCode);
}
