// The SDL2 backend of the seam: the Linux window.
//
// SDL's video belongs to the main thread, which shows frames while it waits
// for events or sleeps. The render thread only copies its newest frame into a
// hand-over buffer under a lock, so a frame on screen is always one whole
// frame. SDL's quit (Ctrl-C, a termination signal) is a close event too.
// Game controllers come and go as SDL reports them to the main thread, which
// copies the first one's state for any thread to read.
#include "platform/seam.h"
#include "platform/win32.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

using Frame = std::array<std::uint16_t, seam_frame_pixels>;
static constexpr std::uint32_t present_step_ms = 5; // new frames shown at least this often

static std::atomic<std::thread::id> videoThread{}; // the main thread, once video runs

static SDL_Window* window = nullptr; // this and the rest up to handoverLock: main thread only
static SDL_Renderer* renderer = nullptr;
static SDL_Texture* texture = nullptr;
static Frame shown{};
static SDL_Rect shownDestination{}; // empty: no frame yet
static bool dirty = false;          // the window needs drawing again

static std::mutex handoverLock; // guards the hand-over
static bool windowOpen = false, handoverFresh = false;
static Frame handover{};
static SDL_Rect handoverDestination{};

// 32-bit frames (seam_present_pixels) of any size: handed over as the
// 16-bit ones, in a buffer swapped with the shown one, so that neither side
// copies a large frame twice and memory is taken only when the size grows.
struct WideFrame {
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0, height = 0;
};
static bool handoverWide = false; // guarded by handoverLock: the newest frame is 32-bit
static WideFrame handoverPixels;  // guarded by handoverLock
static bool shownWide = false;    // main thread only, as the rest below
static WideFrame shownPixels;
static SDL_Texture* wideTexture = nullptr;
static std::int32_t wideTextureWidth = 0, wideTextureHeight = 0;

// Main thread: the frame into a texture of its size, made anew when the
// size changes. False when none can be made.
static bool fill_wide_texture() {
    if (wideTexture == nullptr || wideTextureWidth != shownPixels.width ||
        wideTextureHeight != shownPixels.height) {
        if (wideTexture != nullptr) {
            SDL_DestroyTexture(wideTexture);
        }
        wideTexture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                              shownPixels.width, shownPixels.height);
        wideTextureWidth = wideTexture != nullptr ? shownPixels.width : 0;
        wideTextureHeight = wideTexture != nullptr ? shownPixels.height : 0;
    }
    return wideTexture != nullptr &&
           SDL_UpdateTexture(wideTexture, nullptr, shownPixels.pixels.data(),
                             shownPixels.width * 4) == 0;
}

// Game controllers: the main thread opens the first one attached (those
// there at the start come as added too) and, when it goes, the next; after
// every event that may change it the state is copied under padLock.
static SDL_GameController* controller = nullptr; // main thread only
static bool focused = true;                      // main thread only
static std::mutex padLock;
static SeamGamepad padState{}; // guarded by padLock

static bool say_no_window(const char* why) {
    std::fprintf(stderr, "korvent: cannot open a window: %s\n", why);
    return false;
}

// Set to something: an empty variable counts as unset, as a shell's
// `VAR= korvent` means.
static bool named(const char* variable) {
    const char* value = SDL_getenv(variable);
    return value != nullptr && *value != '\0';
}

// Without a display SDL falls back to drivers that show nothing, where the
// demo would fly unseen for ever; they count only when asked for by name.
// Without a Wayland display only X11 is tried: Wayland tried in vain says
// first that XDG_RUNTIME_DIR is not set, which is not what is wrong.
static bool start_video() {
    static const bool running = [] {
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        const bool driver_asked = named("SDL_VIDEODRIVER");
        const bool x11_only = !driver_asked && !named("WAYLAND_DISPLAY");
        if (x11_only && !named("DISPLAY")) {
            return say_no_window("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        }
        if (x11_only) {
            // Over an empty SDL_VIDEODRIVER, which SDL would take for a hint.
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            if (x11_only) {
                std::fprintf(stderr, "korvent: cannot open display \"%s\"\n",
                             SDL_getenv("DISPLAY"));
                return false;
            }
            return say_no_window(SDL_GetError());
        }
        // Without it there are no controllers, and the keys steer as ever.
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        const char* driver = SDL_GetCurrentVideoDriver();
        if ((std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
            !driver_asked) {
            return say_no_window("no display (SDL has only a video driver that shows nothing)");
        }
        videoThread = std::this_thread::get_id();
        return true;
    }();
    return running;
}

// Draws the window again when it needs it or a new frame has come.
static void show_newest() {
    {
        std::lock_guard<std::mutex> guard(handoverLock);
        if (handoverFresh) {
            shownWide = handoverWide; // the texture is filled outside the lock
            if (shownWide) {
                std::swap(shownPixels, handoverPixels);
            } else {
                shown = handover;
            }
            shownDestination = handoverDestination;
            handoverFresh = false;
            dirty = true;
        }
    }
    if (window == nullptr || !std::exchange(dirty, false)) {
        return;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (shownDestination.w > 0 && shownWide) {
        if (fill_wide_texture()) {
            SDL_RenderCopy(renderer, wideTexture, nullptr, &shownDestination);
        }
    } else if (shownDestination.w > 0) {
        SDL_UpdateTexture(texture, nullptr, shown.data(), seam_frame_width * 2);
        SDL_RenderCopy(renderer, texture, nullptr, &shownDestination);
    }
    SDL_RenderPresent(renderer);
}

static const unsigned char window_icon_png[] = {
#include "window_icon.inc"
};

// A picture that cannot be read leaves the window manager's own icon.
static void set_window_icon() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, window_icon_png, sizeof window_icon_png) == 0) {
        return;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return;
    }
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon != nullptr) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
}

std::int32_t seam_open_window(std::int32_t width, std::int32_t height, const char* title,
                              bool fullscreen) {
    if (!start_video()) {
        return 0;
    }
    // Hidden until the renderer is made, which may replace the window.
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                              height, SDL_WINDOW_HIDDEN);
    renderer =
        window == nullptr ? nullptr : SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (window != nullptr && renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    texture = renderer == nullptr
                  ? nullptr
                  : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                      seam_frame_width, seam_frame_height);
    if (texture == nullptr) {
        return say_no_window(SDL_GetError());
    }
    set_window_icon();
    if (fullscreen) {
        seam_set_window(width, height, true);
    }
    SDL_DisplayMode mode{};
    bool known =
        SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window), 0), &mode) == 0;
    SDL_ShowWindow(window);
    dirty = true; // black until the first frame
    show_newest();
    std::lock_guard<std::mutex> guard(handoverLock);
    windowOpen = true;
    return known && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
}

void seam_screen_size(std::int32_t* width, std::int32_t* height) {
    SDL_DisplayMode desktop{};
    bool known = start_video() && SDL_GetDesktopDisplayMode(0, &desktop) == 0;
    *width = known ? desktop.w : 0;
    *height = known ? desktop.h : 0;
}

void seam_work_area(SeamRect* area) {
    SDL_Rect usable{};
    bool known = start_video() && SDL_GetDisplayUsableBounds(0, &usable) == 0;
    *area = known ? SeamRect{usable.x, usable.y, usable.w, usable.h} : SeamRect{0, 0, 0, 0};
}

// Full screen as a borderless topmost window over the display: window
// managers take it for full screen, and it works without one too.
void seam_set_window(std::int32_t width, std::int32_t height, bool fullscreen) {
    if (window == nullptr) {
        return;
    }
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
    if (fullscreen) {
        SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &place);
    }
    SDL_SetWindowBordered(window, fullscreen ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(window, fullscreen ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowPosition(window, place.x, place.y); // full screen: before the size
    SDL_SetWindowSize(window, place.w, place.h);
    SDL_SetWindowPosition(window, place.x, place.y); // centred: after it
    dirty = true;                                    // black around the frame at its new place
}

void seam_set_title(const char* title) {
    if (window != nullptr) {
        SDL_SetWindowTitle(window, title);
    }
}

void seam_present(const std::uint16_t* frame, SeamRect destination) {
    std::lock_guard<std::mutex> guard(handoverLock);
    if (windowOpen) {
        std::memcpy(handover.data(), frame, sizeof handover);
        handoverDestination = {destination.x, destination.y, destination.width, destination.height};
        handoverWide = false;
        handoverFresh = true;
    }
}

// A frame too large for the memory the hand-over needs is not shown.
void seam_present_pixels(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                         SeamRect destination) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::lock_guard<std::mutex> guard(handoverLock);
    if (!windowOpen) {
        return;
    }
    try {
        handoverPixels.pixels.resize(count);
    } catch (const std::bad_alloc&) {
        return;
    }
    std::memcpy(handoverPixels.pixels.data(), pixels, count * sizeof *pixels);
    handoverPixels.width = width;
    handoverPixels.height = height;
    handoverDestination = {destination.x, destination.y, destination.width, destination.height};
    handoverWide = true;
    handoverFresh = true;
}

// Keys under the virtual-key codes Windows gives them: letters, digits, the
// function keys, the modifiers, the arrows and the other named keys. A key
// without a code here is 0xFF: a key all the same, which ends the flight.
static std::uint32_t virtual_key(SDL_Keycode key) {
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9)) {
        return static_cast<std::uint32_t>(std::toupper(key));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return VK_F1 + static_cast<std::uint32_t>(key - SDLK_F1);
    }
    static constexpr std::pair<SDL_Keycode, UINT> others[] = {
        {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN},
        {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_BACKSPACE, VK_BACK},
        {SDLK_TAB, VK_TAB},
        {SDLK_SPACE, VK_SPACE},
        {SDLK_LSHIFT, VK_SHIFT},
        {SDLK_RSHIFT, VK_SHIFT},
        {SDLK_LCTRL, VK_CONTROL},
        {SDLK_RCTRL, VK_CONTROL},
        {SDLK_LALT, VK_MENU},
        {SDLK_RALT, VK_MENU},
        {SDLK_PAUSE, VK_PAUSE},
        {SDLK_CAPSLOCK, VK_CAPITAL},
        {SDLK_PAGEUP, VK_PRIOR},
        {SDLK_PAGEDOWN, VK_NEXT},
        {SDLK_END, VK_END},
        {SDLK_HOME, VK_HOME},
        {SDLK_LEFT, VK_LEFT},
        {SDLK_UP, VK_UP},
        {SDLK_RIGHT, VK_RIGHT},
        {SDLK_DOWN, VK_DOWN},
        {SDLK_PRINTSCREEN, VK_SNAPSHOT},
        {SDLK_INSERT, VK_INSERT},
        {SDLK_DELETE, VK_DELETE},
    };
    auto found = std::find_if(std::begin(others), std::end(others),
                              [key](const auto& pair) { return pair.first == key; });
    return found != std::end(others) ? found->second : 0xFF;
}

static void open_first_controller() {
    for (int i = 0; controller == nullptr && i < SDL_NumJoysticks(); ++i) {
        if (SDL_IsGameController(i) == SDL_TRUE) {
            controller = SDL_GameControllerOpen(i);
        }
    }
}

// SDL's sticks are positive downward, XInput's upward; its triggers 0 ..
// 32767, XInput's 0 .. 255.
static std::int16_t upward(Sint16 value) {
    return static_cast<std::int16_t>(value == INT16_MIN ? INT16_MAX : -value);
}
static std::uint8_t trigger_of(Sint16 value) {
    return static_cast<std::uint8_t>(std::max<int>(value, 0) >> 7);
}

// At rest while another window has the focus, as the keys are let go.
static void copy_controller() {
    SeamGamepad pad{};
    if (controller != nullptr && SDL_GameControllerGetAttached(controller) == SDL_TRUE) {
        pad.connected = true;
    }
    if (pad.connected && focused) {
        auto axis = [](SDL_GameControllerAxis a) {
            return SDL_GameControllerGetAxis(controller, a);
        };
        auto button = [](SDL_GameControllerButton b) {
            return SDL_GameControllerGetButton(controller, b) != 0;
        };
        pad.left_x = axis(SDL_CONTROLLER_AXIS_LEFTX);
        pad.left_y = upward(axis(SDL_CONTROLLER_AXIS_LEFTY));
        pad.right_x = axis(SDL_CONTROLLER_AXIS_RIGHTX);
        pad.right_y = upward(axis(SDL_CONTROLLER_AXIS_RIGHTY));
        pad.left_trigger = trigger_of(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        pad.right_trigger = trigger_of(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        pad.a = button(SDL_CONTROLLER_BUTTON_A);
        pad.b = button(SDL_CONTROLLER_BUTTON_B);
    }
    std::lock_guard<std::mutex> guard(padLock);
    padState = pad;
}

// Controllers added and removed, their sticks and buttons, and the focus
// coming and going. True when the event was one of them.
static bool take_controller_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        open_first_controller();
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (controller != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(
                                         controller)) == event.cdevice.which) {
            SDL_GameControllerClose(controller);
            controller = nullptr;
            open_first_controller();
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event != SDL_WINDOWEVENT_FOCUS_LOST &&
            event.window.event != SDL_WINDOWEVENT_FOCUS_GAINED) {
            return false;
        }
        focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        break;
    default:
        return false;
    }
    copy_controller();
    return true;
}

void seam_gamepad(SeamGamepad* pad) {
    std::lock_guard<std::mutex> guard(padLock);
    *pad = padState;
}

// F10, or a key held with Alt (not Ctrl), is a system key. Print Screen
// only goes up: Windows keeps its key-down for the screenshot and posts no
// WM_KEYDOWN, so taking a picture of the flight does not end it. True when
// the event is one the seam reports.
static bool translate(const SDL_Event& from, SeamEvent* to) {
    if (from.type == SDL_KEYDOWN || from.type == SDL_KEYUP) {
        Uint16 mod = from.key.keysym.mod;
        std::uint32_t key = virtual_key(from.key.keysym.sym);
        if (key == VK_SNAPSHOT && from.type == SDL_KEYDOWN) {
            return false;
        }
        bool alt = (mod & KMOD_ALT) != 0 && (mod & KMOD_CTRL) == 0;
        *to = {from.type == SDL_KEYDOWN ? SeamEventKind::key_down : SeamEventKind::key_up, key,
               alt || key == VK_F10, 0, 0};
        return true;
    }
    if (take_controller_event(from) && from.type != SDL_WINDOWEVENT) {
        return false;
    }
    dirty = dirty || from.type == SDL_WINDOWEVENT;
    if (from.type == SDL_QUIT ||
        (from.type == SDL_WINDOWEVENT && from.window.event == SDL_WINDOWEVENT_CLOSE)) {
        *to = {SeamEventKind::close, 0, false, 0, 0};
        return true;
    }
    if (from.type == SDL_WINDOWEVENT && from.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        *to = {SeamEventKind::resize, 0, false, from.window.data1, from.window.data2};
        return true;
    }
    return false; // mouse, text input: nothing the demo hears
}

// Main thread: new frames shown while it waits ms; given an event to fill, it
// ends early at the first one the seam reports, else events wait in SDL's
// queue.
static bool wait_showing(std::uint32_t ms, SeamEvent* event) {
    for (std::uint32_t start = SDL_GetTicks();;) {
        show_newest();
        std::uint32_t step = std::min(present_step_ms, ms - std::min(SDL_GetTicks() - start, ms));
        SDL_Event sdlEvent;
        if (event == nullptr) {
            SDL_PumpEvents();
            SDL_Delay(step);
        } else if (SDL_WaitEventTimeout(&sdlEvent, static_cast<int>(step)) != 0) {
            if (translate(sdlEvent, event)) {
                return true;
            }
            continue;
        }
        if (step == 0) {
            return false;
        }
    }
}

bool seam_next_event(SeamEvent* event, std::uint32_t waitMs) {
    return wait_showing(waitMs, event);
}

std::uint32_t seam_ticks() {
    return SDL_GetTicks();
}

void seam_sleep(std::uint32_t ms) {
    if (videoThread.load() == std::this_thread::get_id()) {
        wait_showing(ms, nullptr);
    } else {
        SDL_Delay(ms);
    }
}
