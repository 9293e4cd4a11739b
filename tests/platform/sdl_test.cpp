// The SDL backend of the seam under SDL's dummy video driver: the frame as it
// lands in the client area (cut, stretched, placed), keys and system keys,
// close requests and resizing, game controllers coming and going. One window for the whole program,
// 314 x 233, the fixed demo window's client area.
#include "platform/win32.h"
#include "tests/platform/sdl_capture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int clientWidth = 314;
constexpr int clientHeight = 233;

// Every pixel of the test frame tells where it came from.
std::uint16_t pattern(int x, int y) {
    return static_cast<std::uint16_t>(((x & 31) << 11) | ((y & 63) << 5) | ((x + y) & 31));
}

std::vector<std::uint16_t> pattern_frame() {
    std::vector<std::uint16_t> frame(320 * 240);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            frame[static_cast<std::size_t>(y * 320 + x)] = pattern(x, y);
        }
    }
    return frame;
}

// How SDL widens RGB565 to 8 bits a channel differs between its blitters by
// a step or two; a pixel from the wrong place is off by a whole 5- or 6-bit
// step (8 or 4) in at least one channel.
::testing::AssertionResult shows(std::uint32_t shown, std::uint16_t pixel) {
    const int parts[3][2] = {{11, 31}, {5, 63}, {0, 31}};
    for (int channel = 0; channel < 3; ++channel) {
        int value = (pixel >> parts[channel][0]) & parts[channel][1];
        int ideal = value * 255 / parts[channel][1];
        int got = static_cast<int>((shown >> (16 - 8 * channel)) & 0xFF);
        if (got < ideal - 2 || got > ideal + 2) {
            return ::testing::AssertionFailure()
                   << std::hex << "shown 0x" << shown << " for RGB565 0x" << pixel;
        }
    }
    return ::testing::AssertionSuccess();
}

constexpr std::uint32_t black = 0xFF000000u;

struct Capture {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

class SdlSeam : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The dummy driver gives no window the focus, and SDL drops a
        // controller's events while no window of the program has it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        opened = seam_open_window(clientWidth, clientHeight, "Korvent Demo", false) > 0;
    }
    void SetUp() override { ASSERT_TRUE(opened); }

    static Capture capture() {
        Capture c;
        EXPECT_TRUE(sdl_capture(&c.pixels, &c.width, &c.height));
        return c;
    }

    // The next event the seam reports, pushed as an SDL event first.
    static bool next_after(SDL_Event pushed, SeamEvent* event) {
        EXPECT_EQ(SDL_PushEvent(&pushed), 1);
        return seam_next_event(event, 50);
    }

    static bool opened;
    std::vector<std::uint16_t> frame = pattern_frame();
};

bool SdlSeam::opened = false;

TEST_F(SdlSeam, BlackUntilTheFirstFrame) {
    Capture c = capture();
    ASSERT_EQ(c.width, clientWidth);
    ASSERT_EQ(c.height, clientHeight);
    for (std::uint32_t pixel : c.pixels) {
        ASSERT_EQ(pixel, black);
    }
}

TEST_F(SdlSeam, ScreenSizeIsTheDesktops) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    seam_screen_size(&width, &height);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(width, desktop.w);
    EXPECT_EQ(height, desktop.h);
}

TEST_F(SdlSeam, UnscaledFrameIsCutAtTheRightAndBottom) {
    seam_present(frame.data(), SeamRect{0, 0, 320, 240});
    Capture c = capture();
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            ASSERT_TRUE(shows(c.at(x, y), pattern(x, y))) << x << "," << y;
        }
    }
}

TEST_F(SdlSeam, StretchedFrameFillsItsDestinationAndTheRestIsBlack) {
    // Double size at (20, 10): each source pixel twice each way, black above
    // and left of it, cut at the right and bottom.
    seam_present(frame.data(), SeamRect{20, 10, 640, 480});
    Capture c = capture();
    for (int y = 10; y < clientHeight; y += 3) {
        for (int x = 20; x < clientWidth; x += 5) {
            ASSERT_TRUE(shows(c.at(x, y), pattern((x - 20) / 2, (y - 10) / 2))) << x << "," << y;
        }
    }
    EXPECT_EQ(c.at(19, 10), black);
    EXPECT_EQ(c.at(20, 9), black);
    // Double width at the origin, height unchanged.
    seam_present(frame.data(), SeamRect{0, 0, 640, 240});
    c = capture();
    for (int x = 0; x < clientWidth; x += 7) {
        ASSERT_TRUE(shows(c.at(x, 100), pattern(x / 2, 100))) << x;
    }
}

TEST_F(SdlSeam, KeysBecomeVirtualKeysAndSystemKeys) {
    struct Case {
        const char* name;
        Uint32 type;
        SDL_Keycode key;
        Uint16 mod;
        SeamEventKind kind;
        std::uint32_t vk;
        bool system;
    };
    const Case cases[] = {
        {"letter", SDL_KEYDOWN, SDLK_a, KMOD_NONE, SeamEventKind::key_down, 'A', false},
        {"shifted letter", SDL_KEYDOWN, SDLK_q, KMOD_LSHIFT, SeamEventKind::key_down, 'Q', false},
        {"digit", SDL_KEYDOWN, SDLK_7, KMOD_NONE, SeamEventKind::key_down, '7', false},
        {"escape", SDL_KEYDOWN, SDLK_ESCAPE, KMOD_NONE, SeamEventKind::key_down, VK_ESCAPE, false},
        {"F10", SDL_KEYDOWN, SDLK_F10, KMOD_NONE, SeamEventKind::key_down, VK_F10, true},
        {"Alt with a key", SDL_KEYDOWN, SDLK_x, KMOD_LALT, SeamEventKind::key_down, 'X', true},
        {"arrow", SDL_KEYDOWN, SDLK_UP, KMOD_NONE, SeamEventKind::key_down, 0x26, false},
        {"page down", SDL_KEYDOWN, SDLK_PAGEDOWN, KMOD_NONE, SeamEventKind::key_down, 0x22, false},
        {"enter", SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, SeamEventKind::key_down, VK_RETURN, true},
        {"Alt alone", SDL_KEYDOWN, SDLK_LALT, KMOD_LALT, SeamEventKind::key_down, VK_MENU, true},
        {"Ctrl and Alt", SDL_KEYDOWN, SDLK_x, KMOD_LALT | KMOD_LCTRL, SeamEventKind::key_down, 'X',
         false},
        {"Ctrl alone", SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL, SeamEventKind::key_down, VK_CONTROL,
         false},
        {"Shift alone", SDL_KEYDOWN, SDLK_RSHIFT, KMOD_RSHIFT, SeamEventKind::key_down, VK_SHIFT,
         false},
        {"function key", SDL_KEYDOWN, SDLK_F5, KMOD_NONE, SeamEventKind::key_down, VK_F1 + 4,
         false},
        {"space", SDL_KEYDOWN, SDLK_SPACE, KMOD_NONE, SeamEventKind::key_down, VK_SPACE, false},
        {"release", SDL_KEYUP, SDLK_a, KMOD_NONE, SeamEventKind::key_up, 'A', false},
        {"Alt release", SDL_KEYUP, SDLK_x, KMOD_RALT, SeamEventKind::key_up, 'X', true},
        {"Print Screen release", SDL_KEYUP, SDLK_PRINTSCREEN, KMOD_NONE, SeamEventKind::key_up,
         VK_SNAPSHOT, false},
        {"no virtual key", SDL_KEYDOWN, SDLK_MUTE, KMOD_NONE, SeamEventKind::key_down, 0xFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Event pushed{};
        pushed.type = c.type;
        pushed.key.type = c.type;
        pushed.key.state = c.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        pushed.key.keysym.sym = c.key;
        pushed.key.keysym.mod = c.mod;
        SeamEvent event{};
        ASSERT_TRUE(next_after(pushed, &event));
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.key, c.vk);
        EXPECT_EQ(event.system, c.system);
    }
}

// Windows posts no key-down for Print Screen, with Alt or without: the
// screenshot takes it. Its key-up comes (above).
TEST_F(SdlSeam, PrintScreenGoingDownIsNoKeyDown) {
    for (const Uint16 mod : {Uint16{KMOD_NONE}, Uint16{KMOD_LALT}, Uint16{KMOD_LCTRL}}) {
        SDL_Event pushed{};
        pushed.type = SDL_KEYDOWN;
        pushed.key.type = SDL_KEYDOWN;
        pushed.key.state = SDL_PRESSED;
        pushed.key.keysym.sym = SDLK_PRINTSCREEN;
        pushed.key.keysym.mod = mod;
        SeamEvent event{};
        EXPECT_FALSE(next_after(pushed, &event)) << mod;
    }
}

TEST_F(SdlSeam, CloseRequestQuitAndResizeAreReported) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    for (SDL_Event pushed : {close, quit}) {
        SeamEvent event{};
        ASSERT_TRUE(next_after(pushed, &event));
        EXPECT_EQ(event.kind, SeamEventKind::close);
    }
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.data1 = 640;
    resized.window.data2 = 480;
    SeamEvent event{};
    ASSERT_TRUE(next_after(resized, &event));
    EXPECT_EQ(event.kind, SeamEventKind::resize);
    EXPECT_EQ(event.width, 640);
    EXPECT_EQ(event.height, 480);
    // Nothing else is pending: the wait ends empty.
    EXPECT_FALSE(seam_next_event(&event, 20));
}

// Controllers through SDL's virtual joysticks: the first one attached is
// the one read, in XInput's sense (up positive, triggers 0 .. 255); when it
// goes the next is, and with none the pad is not connected.
void let_events_pass() {
    SeamEvent event{};
    while (seam_next_event(&event, 20)) {
    }
}

SeamGamepad gamepad() {
    let_events_pass();
    SeamGamepad pad{};
    seam_gamepad(&pad);
    return pad;
}

int attach_controller() {
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    return index;
}

TEST_F(SdlSeam, GameControllersComeAndGoAndReadAsXInputDoes) {
    EXPECT_FALSE(gamepad().connected);
    const int first = attach_controller();
    ASSERT_TRUE(gamepad().connected);
    SDL_Joystick* stick = SDL_JoystickOpen(first); // to move it; the backend opened its own
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768); // pushed up
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, 1000);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTY, 16384); // pulled back
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768); // let go
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    SDL_JoystickUpdate();
    SeamGamepad pad = gamepad();
    EXPECT_TRUE(pad.connected);
    EXPECT_EQ(pad.left_x, -32768);
    EXPECT_EQ(pad.left_y, 32767);
    EXPECT_EQ(pad.right_x, 1000);
    EXPECT_EQ(pad.right_y, -16384);
    EXPECT_EQ(pad.left_trigger, 255);
    EXPECT_EQ(pad.right_trigger, 0);
    EXPECT_FALSE(pad.a);
    EXPECT_TRUE(pad.b);

    // Another window taking the focus lets go of everything.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    pad = gamepad();
    EXPECT_TRUE(pad.connected);
    EXPECT_EQ(pad.left_x, 0);
    EXPECT_EQ(pad.left_trigger, 0);
    EXPECT_FALSE(pad.b);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&focus);
    EXPECT_EQ(gamepad().left_y, 32767);

    // A second one waits; the first taken away, the second is read.
    const int second = attach_controller();
    EXPECT_EQ(gamepad().left_y, 32767);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(first);
    pad = gamepad();
    EXPECT_TRUE(pad.connected);
    EXPECT_EQ(pad.left_y, 0);
    EXPECT_FALSE(pad.b);
    SDL_JoystickDetachVirtual(second > first ? second - 1 : second);
    EXPECT_FALSE(gamepad().connected);
}

} // namespace
