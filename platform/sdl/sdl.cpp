// The SDL2 backend of the seam: the Linux window.
//
// SDL's video belongs to the main thread: it opens the window, takes the
// events and shows frames, while it waits for an event or sleeps. The render
// thread only hands its newest frame over, under a lock, into a buffer the
// main thread copies out under the same lock; so a frame on screen is always
// one whole frame, never parts of two.
//
// Keys become Win32 virtual keys; F10, or a key held with Alt (without Ctrl),
// is a system key. The window manager's close request and SDL's quit (an
// interrupt or termination signal, Ctrl-C) are close events.
#include "platform/sdl/sdl_capture.h"
#include "platform/win32.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace {

constexpr int frameWidth = 320;
constexpr int frameHeight = 240;
constexpr std::size_t framePixels = frameWidth * frameHeight;
// Shows new frames at least this often while the main thread waits.
constexpr std::uint32_t presentStepMs = 5;

enum class Video { untried, running, failed };
Video video = Video::untried;               // main thread only
std::atomic<std::thread::id> videoThread{}; // the main thread, once video runs

// Main thread only.
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::array<std::uint16_t, framePixels> shown{};
SDL_Rect shownDestination{};
std::uint64_t shownSequence = 0;
bool dirty = false; // the window needs drawing again

// The hand-over, guarded by handoverLock.
std::mutex handoverLock;
bool windowOpen = false;
std::array<std::uint16_t, framePixels> handover{};
SDL_Rect handoverDestination{};
std::uint64_t handoverSequence = 0;

} // namespace

static bool say_no_window(const char* what, const char* why) {
    std::fprintf(stderr, "korvent: cannot open a window: %s: %s\n", what, why);
    return false;
}

// Without a display SDL falls back to drivers that show nothing; a window
// there would fly unseen for ever. They count only when asked for by name
// (as the tests ask for "dummy").
static bool start_video() {
    if (video != Video::untried) {
        return video == Video::running;
    }
    video = Video::failed;
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return say_no_window("SDL_Init", SDL_GetError());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    bool showsNothing = driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
                        std::strcmp(driver, "dummy") == 0;
    if (showsNothing && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        std::fprintf(stderr,
                     "korvent: cannot open a window: no display (SDL has only its \"%s\" "
                     "video driver)\n",
                     driver != nullptr ? driver : "no");
        return false;
    }
    videoThread = std::this_thread::get_id();
    video = Video::running;
    return true;
}

static bool on_video_thread() {
    return videoThread.load() == std::this_thread::get_id();
}

static void draw() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (shownSequence != 0) {
        SDL_UpdateTexture(texture, nullptr, shown.data(), frameWidth * 2);
        SDL_RenderCopy(renderer, texture, nullptr, &shownDestination);
    }
}

// Takes the newest frame if there is one not shown yet. Main thread.
static bool take_newest_frame() {
    std::lock_guard<std::mutex> guard(handoverLock);
    if (handoverSequence == shownSequence) {
        return false;
    }
    shown = handover;
    shownDestination = handoverDestination;
    shownSequence = handoverSequence;
    return true;
}

static void show_newest() {
    if (window != nullptr && (take_newest_frame() || dirty)) {
        dirty = false;
        draw();
        SDL_RenderPresent(renderer);
    }
}

static SDL_Renderer* make_renderer() {
    SDL_Renderer* made = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    return made != nullptr ? made : SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

bool seam_open_window(std::int32_t width, std::int32_t height, const char* title, bool fullscreen) {
    if (!start_video()) {
        return false;
    }
    Uint32 flags = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALWAYS_ON_TOP : 0;
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                              height, flags);
    if (window == nullptr) {
        return say_no_window("SDL_CreateWindow", SDL_GetError());
    }
    renderer = make_renderer();
    texture = renderer == nullptr
                  ? nullptr
                  : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                      frameWidth, frameHeight);
    if (texture == nullptr) {
        return say_no_window("SDL_CreateRenderer", SDL_GetError());
    }
    dirty = true; // black until the first frame
    show_newest();
    std::lock_guard<std::mutex> guard(handoverLock);
    windowOpen = true;
    return true;
}

void seam_screen_size(std::int32_t* width, std::int32_t* height) {
    SDL_DisplayMode desktop{};
    bool known = start_video() && SDL_GetDesktopDisplayMode(0, &desktop) == 0;
    *width = known ? desktop.w : 0;
    *height = known ? desktop.h : 0;
}

void seam_present(const std::uint16_t* frame, SeamRect destination) {
    std::lock_guard<std::mutex> guard(handoverLock);
    if (!windowOpen) {
        return;
    }
    std::memcpy(handover.data(), frame, sizeof handover);
    handoverDestination =
        SDL_Rect{destination.x, destination.y, destination.width, destination.height};
    ++handoverSequence;
}

static std::uint32_t virtual_key(SDL_Keycode key) {
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9)) {
        return static_cast<std::uint32_t>(std::toupper(key));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return VK_F1 + static_cast<std::uint32_t>(key - SDLK_F1);
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return VK_NUMPAD0 + 1 + static_cast<std::uint32_t>(key - SDLK_KP_1);
    }
    static constexpr std::pair<SDL_Keycode, UINT> others[] = {
        {SDLK_BACKSPACE, 0x08},   {SDLK_TAB, 0x09},    {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D},
        {SDLK_LSHIFT, 0x10},      {SDLK_RSHIFT, 0x10}, {SDLK_LCTRL, 0x11},  {SDLK_RCTRL, 0x11},
        {SDLK_LALT, 0x12},        {SDLK_RALT, 0x12},   {SDLK_PAUSE, 0x13},  {SDLK_CAPSLOCK, 0x14},
        {SDLK_ESCAPE, 0x1B},      {SDLK_SPACE, 0x20},  {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22},
        {SDLK_END, 0x23},         {SDLK_HOME, 0x24},   {SDLK_LEFT, 0x25},   {SDLK_UP, 0x26},
        {SDLK_RIGHT, 0x27},       {SDLK_DOWN, 0x28},   {SDLK_INSERT, 0x2D}, {SDLK_DELETE, 0x2E},
        {SDLK_KP_0, 0x60},        {SDLK_LGUI, 0x5B},   {SDLK_RGUI, 0x5C},   {SDLK_MENU, 0x5D},
        {SDLK_APPLICATION, 0x5D},
    };
    for (const auto& [sdlKey, vk] : others) {
        if (sdlKey == key) {
            return vk;
        }
    }
    return 0xFF; // a key without a virtual key of its own
}

static SeamEvent key_event(const SDL_KeyboardEvent& key) {
    SeamEvent event{};
    event.kind = key.type == SDL_KEYDOWN ? SeamEventKind::key_down : SeamEventKind::key_up;
    event.key = virtual_key(key.keysym.sym);
    bool alt = (key.keysym.mod & KMOD_ALT) != 0 && (key.keysym.mod & KMOD_CTRL) == 0;
    event.system = alt || event.key == VK_F10;
    return event;
}

// True when the SDL event is one the seam reports.
static bool translate(const SDL_Event& from, SeamEvent* to) {
    switch (from.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        *to = key_event(from.key);
        return true;
    case SDL_QUIT:
        *to = SeamEvent{SeamEventKind::close, 0, false, 0, 0};
        return true;
    case SDL_WINDOWEVENT:
        dirty = true;
        if (from.window.event == SDL_WINDOWEVENT_CLOSE) {
            *to = SeamEvent{SeamEventKind::close, 0, false, 0, 0};
            return true;
        }
        if (from.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            *to = SeamEvent{SeamEventKind::resize, 0, false, from.window.data1, from.window.data2};
            return true;
        }
        return false;
    default:
        return false; // mouse, text input: nothing the demo hears
    }
}

bool seam_next_event(SeamEvent* event, std::uint32_t waitMs) {
    if (!on_video_thread()) {
        seam_sleep(waitMs);
        return false;
    }
    std::uint32_t start = seam_ticks();
    for (;;) {
        show_newest();
        SDL_Event sdlEvent;
        std::uint32_t waited = seam_ticks() - start;
        int step = static_cast<int>(std::min(presentStepMs, waitMs - std::min(waited, waitMs)));
        if (SDL_WaitEventTimeout(&sdlEvent, step) != 0) {
            if (translate(sdlEvent, event)) {
                return true;
            }
        } else if (waited >= waitMs) {
            return false;
        }
    }
}

std::uint32_t seam_ticks() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The main thread keeps showing frames while it sleeps; events wait in SDL's
// queue for the next seam_next_event.
void seam_sleep(std::uint32_t ms) {
    if (!on_video_thread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    std::uint32_t start = seam_ticks();
    for (std::uint32_t waited = 0; waited < ms; waited = seam_ticks() - start) {
        SDL_PumpEvents();
        show_newest();
        SDL_Delay(std::min(presentStepMs, ms - waited));
    }
}

// ---- For the backend's own tests ----------------------------------------------

bool sdl_capture(std::vector<std::uint32_t>* argb, int* width, int* height) {
    if (!on_video_thread() || window == nullptr) {
        return false;
    }
    take_newest_frame();
    SDL_GetRendererOutputSize(renderer, width, height);
    draw();
    argb->assign(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height), 0);
    return SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb->data(),
                                *width * 4) == 0;
}
