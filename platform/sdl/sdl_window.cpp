// Window classes, windows and their geometry, device contexts, and SDL's
// start and end.
//
// Outer sizes become client sizes as the platform would make them, from the
// layer's own metrics: an overlapped window (neither pop-up nor child) always
// has a title bar and a frame, thick (4) when it is sizable and fixed (3)
// otherwise; a pop-up has neither unless its style asks for them. The SDL
// window gets the client size; the window manager draws its own decoration.
#include "platform/sdl/sdl_layer.h"
#include "platform/threads/thread_control.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <strings.h>
#include <thread>

namespace {

constexpr std::int32_t captionHeight = 19;
constexpr std::int32_t borderWidth = 1;
constexpr std::int32_t sizingFrame = 4;
constexpr std::int32_t fixedFrame = 3;
constexpr std::int32_t smCxFixedFrame = 7;
constexpr std::int32_t smCyFixedFrame = 8;
constexpr std::int32_t largestClient = 16384;

constexpr DWORD wsChild = 0x40000000;
constexpr DWORD wsVisible = 0x10000000;
constexpr DWORD wsCaption = 0x00C00000;
constexpr DWORD wsBorder = 0x00800000;
constexpr DWORD wsDlgFrame = 0x00400000;

constexpr std::int32_t swShowMinimized = 2;
constexpr std::int32_t swShowMaximized = 3;
constexpr std::int32_t swMinimize = 6;
constexpr std::int32_t swShowMinNoActive = 7;

struct WindowClass {
    std::string name;
    WNDPROC procedure;
    HBRUSH background;
};

enum class VideoState { untried, running, failed };

// Video starts once, on the first thread that needs it (the main thread);
// other threads only ask whether they are that thread. The screen size is
// written before videoRunning is set and read after it.
std::mutex videoLock;
VideoState videoState = VideoState::untried; // guarded by videoLock
std::atomic<bool> videoRunning{false};
std::atomic<std::thread::id> videoThread{};
std::int32_t screenWidth = 0;
std::int32_t screenHeight = 0;

std::vector<WindowClass> classes; // main thread only

std::mutex registryLock;
LayerWindow* registryHead = nullptr; // creation order
LayerWindow* registryTail = nullptr;

// Stock objects are tokens; only the two brushes mean anything here.
std::array<char, 6> stockTokens;

struct Geometry {
    std::int32_t clientX;
    std::int32_t clientY;
    std::int32_t clientWidth;
    std::int32_t clientHeight;
    Uint32 flags;
};

} // namespace

// ---- SDL start and end -------------------------------------------------------------

static void say_no_video(const char* what) {
    std::fprintf(stderr, "korvent: cannot open a window: %s: %s\n", what, SDL_GetError());
}

// Without a display SDL falls back to drivers that show nothing; a window
// there would fly unseen for ever. They count only when asked for by name
// (as the tests ask for "dummy").
static bool shows_windows() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        return false;
    }
    std::string name = driver;
    return (name != "offscreen" && name != "dummy") || SDL_getenv("SDL_VIDEODRIVER") != nullptr;
}

bool layer_video_ready() {
    std::lock_guard<std::mutex> guard(videoLock);
    if (videoState == VideoState::untried) {
        // The layer turns the window manager's close request into WM_CLOSE
        // itself; SDL must not add a quit of its own for the last window.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            say_no_video("SDL_Init");
            videoState = VideoState::failed;
            return false;
        }
        if (!shows_windows()) {
            std::fprintf(stderr,
                         "korvent: cannot open a window: no display (SDL has only its "
                         "\"%s\" video driver)\n",
                         SDL_GetCurrentVideoDriver());
            SDL_Quit();
            videoState = VideoState::failed;
            return false;
        }
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            screenWidth = desktop.w;
            screenHeight = desktop.h;
        }
        videoThread = std::this_thread::get_id();
        videoRunning = true;
        videoState = VideoState::running;
    }
    return videoState == VideoState::running && layer_on_video_thread();
}

bool layer_on_video_thread() {
    return videoRunning.load() && videoThread.load() == std::this_thread::get_id();
}

// Marks the window dead (its device context draws nothing more) and frees
// what it held. The record itself stays. Main thread.
static void let_window_go(LayerWindow* window) {
    {
        std::lock_guard<std::mutex> guard(window->lock);
        window->alive = false;
        window->dcTaken = 0;
        std::vector<std::uint16_t>().swap(window->handover.pixels);
        window->handover.sequence = 0;
    }
    layer_release_presentation(window);
    if (window->renderer != nullptr) {
        SDL_DestroyRenderer(window->renderer);
        window->renderer = nullptr;
    }
    if (window->sdlWindow != nullptr) {
        SDL_DestroyWindow(window->sdlWindow);
        window->sdlWindow = nullptr;
    }
}

void layer_shut_down() {
    if (!layer_on_video_thread()) {
        return;
    }
    std::vector<LayerWindow*> windows;
    layer_list_windows(&windows);
    for (LayerWindow* window : windows) {
        let_window_go(window);
    }
    std::lock_guard<std::mutex> guard(videoLock);
    videoRunning = false;
    videoState = VideoState::untried;
    SDL_Quit();
}

// ---- Registry ----------------------------------------------------------------------

HWND layer_handle(LayerWindow* window) {
    return reinterpret_cast<HWND>(window);
}

static void register_window(LayerWindow* window) {
    std::lock_guard<std::mutex> guard(registryLock);
    if (registryTail == nullptr) {
        registryHead = window;
    } else {
        registryTail->next = window;
    }
    registryTail = window;
}

template <typename Match> static LayerWindow* find_registered(Match match) {
    std::lock_guard<std::mutex> guard(registryLock);
    for (LayerWindow* window = registryHead; window != nullptr; window = window->next) {
        if (match(window)) {
            return window;
        }
    }
    return nullptr;
}

LayerWindow* layer_find_window(HWND handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    return find_registered([handle](LayerWindow* w) { return layer_handle(w) == handle; });
}

LayerWindow* layer_find_window_of_dc(HDC dc) {
    if (dc == nullptr) {
        return nullptr;
    }
    return find_registered(
        [dc](LayerWindow* w) { return reinterpret_cast<HDC>(&w->dcToken) == dc; });
}

// Main thread only: sdlId is not shared.
LayerWindow* layer_find_window_by_sdl_id(Uint32 id) {
    return find_registered(
        [id](LayerWindow* w) { return w->sdlWindow != nullptr && w->sdlId == id; });
}

void layer_list_windows(std::vector<LayerWindow*>* windows) {
    windows->clear();
    std::lock_guard<std::mutex> guard(registryLock);
    for (LayerWindow* window = registryHead; window != nullptr; window = window->next) {
        windows->push_back(window);
    }
}

// ---- Classes, resources, stock objects, metrics -----------------------------------

static const WindowClass* find_class(LPCSTR name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const WindowClass& c : classes) {
        // Class names match whatever their case.
        if (strcasecmp(c.name.c_str(), name) == 0) {
            return &c;
        }
    }
    return nullptr;
}

// A second class of the same name is refused, as the platform does; the
// first stays usable.
ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr || find_class(windowClass->lpszClassName) != nullptr ||
        classes.size() >= 0x4000) {
        return 0;
    }
    classes.push_back(
        {windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->hbrBackground});
    return static_cast<ATOM>(0xC000 + classes.size() - 1);
}

// The program carries no resources: the window keeps SDL's icon and the
// system's arrow cursor.
HICON LoadIconA(HINSTANCE, LPCSTR) {
    return nullptr;
}
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
    return nullptr;
}

HGDIOBJ GetStockObject(std::int32_t object) {
    if (object != WHITE_BRUSH && object != BLACK_BRUSH) {
        return nullptr;
    }
    return reinterpret_cast<HGDIOBJ>(&stockTokens[static_cast<std::size_t>(object)]);
}

static SDL_Color brush_colour(HBRUSH brush) {
    if (reinterpret_cast<HGDIOBJ>(brush) == GetStockObject(WHITE_BRUSH)) {
        return SDL_Color{255, 255, 255, 255};
    }
    return SDL_Color{0, 0, 0, 255};
}

std::int32_t GetSystemMetrics(std::int32_t index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
        if (!videoRunning.load()) {
            layer_video_ready();
        }
        if (!videoRunning.load()) {
            return 0;
        }
        return index == SM_CXSCREEN ? screenWidth : screenHeight;
    case SM_CYCAPTION:
        return captionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return borderWidth;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return sizingFrame;
    case smCxFixedFrame:
    case smCyFixedFrame:
        return fixedFrame;
    default:
        return 0;
    }
}

// ---- Windows -----------------------------------------------------------------------

static std::int32_t clamp_client(std::int64_t size) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 1, largestClient));
}

static Geometry geometry_for(DWORD style, DWORD exStyle, std::int32_t x, std::int32_t y,
                             std::int32_t width, std::int32_t height) {
    bool overlapped = (style & (WS_POPUP | wsChild)) == 0;
    bool caption = overlapped || (style & wsCaption) == wsCaption;
    std::int32_t frame = 0;
    if ((style & WS_THICKFRAME) != 0) {
        frame = sizingFrame;
    } else if (caption || (style & wsDlgFrame) != 0) {
        frame = fixedFrame;
    } else if ((style & wsBorder) != 0) {
        frame = borderWidth;
    }
    std::int32_t top = frame + (caption ? captionHeight : 0);

    Geometry g{};
    g.clientWidth = clamp_client(std::int64_t{width} - 2 * frame);
    g.clientHeight = clamp_client(std::int64_t{height} - top - frame);
    // As on the platform, y means nothing when x is CW_USEDEFAULT.
    auto place = [x](std::int32_t outer, std::int32_t inset) {
        if (x == CW_USEDEFAULT) {
            return static_cast<std::int32_t>(SDL_WINDOWPOS_UNDEFINED);
        }
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{outer} + inset, -largestClient, largestClient));
    };
    g.clientX = place(x, frame);
    g.clientY = place(y, top);

    g.flags = SDL_WINDOW_HIDDEN;
    if ((style & WS_THICKFRAME) != 0) {
        g.flags |= SDL_WINDOW_RESIZABLE;
    }
    if (!caption && frame == 0) {
        g.flags |= SDL_WINDOW_BORDERLESS;
        // A bare pop-up over the whole screen is the full-screen window.
        if (x == 0 && y == 0 && width == screenWidth && height == screenHeight) {
            g.flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        }
    }
    if ((exStyle & WS_EX_TOPMOST) != 0) {
        g.flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    }
    return g;
}

static SDL_Renderer* make_renderer(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

static void read_client_size(LayerWindow* window) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window->sdlWindow, &width, &height);
    std::lock_guard<std::mutex> guard(window->lock);
    window->clientWidth = width;
    window->clientHeight = height;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     HWND /*parent*/, HMENU /*menu*/, HINSTANCE /*instance*/, LPVOID /*param*/) {
    const WindowClass* windowClass = find_class(className);
    if (windowClass == nullptr || !layer_video_ready()) {
        return nullptr;
    }
    Geometry g = geometry_for(style, exStyle, x, y, width, height);
    SDL_Window* sdlWindow = SDL_CreateWindow(windowName != nullptr ? windowName : "", g.clientX,
                                             g.clientY, g.clientWidth, g.clientHeight, g.flags);
    if (sdlWindow == nullptr) {
        say_no_video("SDL_CreateWindow");
        return nullptr;
    }
    SDL_Renderer* renderer = make_renderer(sdlWindow);
    LayerWindow* window = renderer != nullptr ? new (std::nothrow) LayerWindow : nullptr;
    if (window == nullptr) {
        say_no_video("SDL_CreateRenderer");
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        SDL_DestroyWindow(sdlWindow);
        return nullptr;
    }
    window->sdlWindow = sdlWindow;
    window->renderer = renderer;
    window->sdlId = SDL_GetWindowID(sdlWindow);
    window->procedure = windowClass->procedure;
    window->background = brush_colour(windowClass->background);
    window->alive = true;
    read_client_size(window);
    register_window(window);
    if ((style & wsVisible) != 0) {
        ShowWindow(layer_handle(window), SW_SHOW);
    }
    return layer_handle(window);
}

static LayerWindow* live_window_on_video_thread(HWND handle) {
    LayerWindow* window = layer_find_window(handle);
    if (window == nullptr || !layer_on_video_thread()) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(window->lock);
    return window->alive ? window : nullptr;
}

BOOL ShowWindow(HWND handle, std::int32_t showCommand) {
    LayerWindow* window = live_window_on_video_thread(handle);
    if (window == nullptr) {
        return FALSE;
    }
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    if (showCommand == SW_HIDE) {
        SDL_HideWindow(window->sdlWindow);
        window->visible = false;
        return wasVisible;
    }
    SDL_ShowWindow(window->sdlWindow);
    if (showCommand == swShowMinimized || showCommand == swMinimize ||
        showCommand == swShowMinNoActive) {
        SDL_MinimizeWindow(window->sdlWindow);
    } else if (showCommand == swShowMaximized) {
        SDL_MaximizeWindow(window->sdlWindow);
    }
    window->visible = true;
    // Black (the class background) until the first frame arrives.
    window->needsRedraw = true;
    layer_present_due();
    return wasVisible;
}

void layer_note_client_size(LayerWindow* window) {
    if (window->sdlWindow != nullptr) {
        read_client_size(window);
        window->needsRedraw = true;
    }
}

BOOL GetClientRect(HWND handle, RECT* rect) {
    thread_checkpoint();
    LayerWindow* window = layer_find_window(handle);
    if (window == nullptr || rect == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(window->lock);
    if (!window->alive) {
        return FALSE;
    }
    *rect = RECT{0, 0, window->clientWidth, window->clientHeight};
    return TRUE;
}

HDC GetDC(HWND handle) {
    LayerWindow* window = layer_find_window(handle);
    if (window == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(window->lock);
    if (!window->alive) {
        return nullptr;
    }
    ++window->dcTaken;
    return reinterpret_cast<HDC>(&window->dcToken);
}

// Once given back, the context draws nothing more.
std::int32_t ReleaseDC(HWND handle, HDC dc) {
    LayerWindow* window = layer_find_window(handle);
    if (window == nullptr || dc != reinterpret_cast<HDC>(&window->dcToken)) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(window->lock);
    if (window->dcTaken == 0) {
        return 0;
    }
    --window->dcTaken;
    return 1;
}

void layer_destroy_window(LayerWindow* window) {
    {
        std::lock_guard<std::mutex> guard(window->lock);
        if (!window->alive || window->sdlWindow == nullptr) {
            return;
        }
    }
    SDL_HideWindow(window->sdlWindow);
    window->visible = false;
    // The window still exists while its procedure handles WM_DESTROY.
    window->procedure(layer_handle(window), WM_DESTROY, 0, 0);
    let_window_go(window);
}
