// The demo host on the stand-in and the headless backend, with test demo
// hooks and a real render thread: the window it opens, the ways into the
// shutdown path and what that path leaves behind.
#include "demosys/demosys.h"
#include "platform/headless/headless.h"
#include "tests/demosys/test_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

HINSTANCE const instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x4000});

SeamEvent key_down(std::uint32_t vk, bool system = false) {
    return SeamEvent{SeamEventKind::key_down, vk, system, 0, 0};
}
const SeamEvent closeRequest{SeamEventKind::close, 0, false, 0, 0};

class Host : public ::testing::Test {
  protected:
    void SetUp() override { test_hooks::reset_host({}); }

    static std::int32_t run(std::initializer_list<SeamEvent> input) {
        for (const SeamEvent& event : input) {
            headless_push_event(event);
        }
        return WinMain(instance, nullptr, nullptr, SW_SHOWDEFAULT);
    }

    // Every scripted event was taken: the program did not end before it.
    static bool input_used_up() {
        SeamEvent left{};
        return !seam_next_event(&left, 0);
    }

    // What the shutdown path leaves, however it was reached.
    static void expect_shut_down() {
        EXPECT_GE(test_hooks::quit_calls(), 1);
        EXPECT_FALSE(test_hooks::frame_after_quit());
        EXPECT_EQ(DemoRunning, 0);
        EXPECT_EQ(DemoHDC, nullptr);
        EXPECT_EQ(ThreadHandle, nullptr); // closed, not left open
    }
};

TEST_F(Host, KeyPressEndsWithCodeZeroAfterTheRenderThreadHasEnded) {
    EXPECT_EQ(run({key_down('A')}), 0);
    EXPECT_TRUE(input_used_up());
    HeadlessState window = headless_state();
    EXPECT_TRUE(window.open);
    EXPECT_STREQ(window.title, "Korvent Demo");
    EXPECT_EQ(window.width, 314);
    EXPECT_EQ(window.height, 233);
    EXPECT_FALSE(window.fullscreen);
    EXPECT_TRUE(test_hooks::graphic_ready_at_init());
    // Cleared, the render thread left demomain by itself before demoquit.
    EXPECT_TRUE(test_hooks::demomain_returned_before_quit());
    EXPECT_EQ(test_hooks::quit_calls(), 1);
    expect_shut_down();
    // The key press does not destroy the window.
    RECT client{};
    EXPECT_TRUE(GetClientRect(DemoHWND, &client));
}

TEST_F(Host, FramesArePresentedUnscaledAtTheTopLeft) {
    // The main thread waits 40 ms per message: time for frames to come.
    EXPECT_EQ(run({key_down(VK_F10, true), key_down('A')}), 0);
    HeadlessState shown = headless_state();
    ASSERT_GT(shown.presented, 0u);
    EXPECT_EQ(shown.destination.x, 0);
    EXPECT_EQ(shown.destination.y, 0);
    EXPECT_EQ(shown.destination.width, 320);
    EXPECT_EQ(shown.destination.height, 240);
    EXPECT_EQ(shown.frame.at(0), 0x07E0);
}

TEST_F(Host, ClosingTheWindowEndsThroughItsDestruction) {
    EXPECT_EQ(run({closeRequest}), 0);
    EXPECT_EQ(test_hooks::quit_calls(), 1);
    expect_shut_down();
    RECT client{};
    EXPECT_FALSE(GetClientRect(DemoHWND, &client));
}

TEST_F(Host, SystemKeysAndOtherInputDoNotEndIt) {
    // F10, or a key with Alt, is a system key: left to the default procedure.
    EXPECT_EQ(run({key_down(VK_F10, true), key_down('X', true),
                   SeamEvent{SeamEventKind::key_up, 'Q', false, 0, 0},
                   SeamEvent{SeamEventKind::resize, 0, false, 100, 100}, key_down(VK_ESCAPE)}),
              0);
    EXPECT_TRUE(input_used_up());
    EXPECT_EQ(test_hooks::quit_calls(), 1);
    expect_shut_down();
}

// A demo that steers with the keys: every key down and up goes to its
// handler, none ends the program unless the handler says so.
std::vector<std::pair<std::uint32_t, std::int32_t>> handled;

std::int32_t steering_keys(std::uint32_t key, std::int32_t down) {
    handled.emplace_back(key, down);
    return key == 'Z' && down != 0 ? 1 : 0;
}

TEST_F(Host, ADemosKeyHandlerGetsKeysDownAndUpAndSaysWhichOneEnds) {
    handled.clear();
    DemoKeyHandler = steering_keys;
    DemoMessagePause = 5;
    DemoQuitCode = 3; // as a demoquit that reports a failure sets it
    const SeamEvent key_up_a{SeamEventKind::key_up, 'A', false, 0, 0};
    const SeamEvent key_up_x{SeamEventKind::key_up, 'X', true, 0, 0};
    EXPECT_EQ(run({key_down('A'), key_down('A'), key_up_a, key_down(VK_ESCAPE), key_down('X', true),
                   key_up_x, key_down('Z'), key_down('B')}),
              3);
    // Alt+X going down is the system's; its release is a key let go.
    const std::vector<std::pair<std::uint32_t, std::int32_t>> expected = {
        {'A', 1}, {'A', 1}, {'A', 0}, {VK_ESCAPE, 1}, {'X', 0}, {'Z', 1}};
    EXPECT_EQ(handled, expected);
    // Losing the keyboard lets go of every key, and ends nothing.
    WindowProc(DemoHWND, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(handled.back(), (std::pair<std::uint32_t, std::int32_t>{0, 0}));
    EXPECT_EQ(test_hooks::quit_calls(), 1);
    expect_shut_down();
}

// Another key press or the window's destruction may reach the window
// procedure before the quit message is taken: the path runs again.
TEST_F(Host, RepeatedShutdownIsHarmless) {
    ASSERT_EQ(run({key_down('A')}), 0);
    WindowProc(DemoHWND, WM_KEYDOWN, 'B', 1);
    EXPECT_EQ(test_hooks::quit_calls(), 2);
    DefWindowProcA(DemoHWND, WM_CLOSE, 0, 0); // destroyed: WM_DESTROY
    EXPECT_EQ(test_hooks::quit_calls(), 3);
    expect_shut_down();
    MSG quit{};
    EXPECT_FALSE(GetMessageA(&quit, nullptr, 0, 0));
    EXPECT_EQ(quit.message, WM_QUIT);
    EXPECT_EQ(quit.wParam, 0u);
}

TEST_F(Host, RenderThreadThatDoesNotStopIsTerminatedAfterTheWait) {
    test_hooks::reset_host({.frameLoop = test_hooks::FrameLoop::neverStops});
    EXPECT_EQ(run({key_down('A')}), 0);
    EXPECT_TRUE(test_hooks::frames_began());
    EXPECT_FALSE(test_hooks::demomain_returned_before_quit());
    expect_shut_down();
}

TEST_F(Host, DemomainReturningClosesTheWindow) {
    test_hooks::reset_host({.frameLoop = test_hooks::FrameLoop::returnAtOnce});
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(test_hooks::quit_calls(), 1);
    EXPECT_TRUE(test_hooks::demomain_returned_before_quit());
    expect_shut_down();
    RECT client{};
    EXPECT_FALSE(GetClientRect(DemoHWND, &client)); // destroyed through WM_CLOSE
}

// A demoinit that is not ready ends the program with the code it chose (0
// after --help, 1 for a failure, 2 for a bad command line): no flight.
TEST_F(Host, DemoinitFailingEndsWithoutAWindow) {
    for (const std::int32_t code : {0, 1, 2}) {
        test_hooks::reset_host({.initResult = 0, .initQuitCode = code});
        EXPECT_EQ(run({key_down('A')}), code);
        EXPECT_FALSE(headless_state().open) << code;
        EXPECT_FALSE(test_hooks::frames_began()) << code;
        EXPECT_EQ(test_hooks::quit_calls(), 0) << code;
    }
}

TEST_F(Host, WindowCreationFailingEndsWithoutTheRenderThread) {
    headless_reset({.openFails = true});
    EXPECT_EQ(run({key_down('A')}), 1);
    EXPECT_EQ(DemoHWND, nullptr);
    EXPECT_EQ(DemoHDC, nullptr);
    EXPECT_EQ(ThreadHandle, nullptr);
    EXPECT_FALSE(test_hooks::frames_began());
    EXPECT_EQ(test_hooks::quit_calls(), 0);
}

struct GeometryCase {
    std::int32_t mode;
    std::int32_t clientWidth;
    std::int32_t clientHeight;
    bool fullscreen;
};

class HostGeometry : public ::testing::TestWithParam<GeometryCase> {};

// The stand-in's caption 19, border 1 and frames (3 fixed, 4 sizable) give
// the client sizes; the screen is the headless backend's.
TEST_P(HostGeometry, WindowFollowsTheMode) {
    const GeometryCase& c = GetParam();
    headless_reset({.screenWidth = 800, .screenHeight = 600});
    Fenster_Modus = c.mode;
    DemoHWND = nullptr;
    DemoHDC = nullptr;
    ASSERT_EQ(InitDemoWindow(SW_SHOWDEFAULT, instance), 1);
    HeadlessState window = headless_state();
    EXPECT_EQ(window.width, c.clientWidth);
    EXPECT_EQ(window.height, c.clientHeight);
    EXPECT_EQ(window.fullscreen, c.fullscreen);
    EXPECT_STREQ(window.title, "Korvent Demo");
    EXPECT_NE(DemoHDC, nullptr);
    EXPECT_EQ(ReleaseDC(DemoHWND, DemoHDC), 1);
    Fenster_Modus = 0;
}

INSTANTIATE_TEST_SUITE_P(Modes, HostGeometry,
                         ::testing::Values(GeometryCase{0, 314, 233, false},
                                           GeometryCase{1, 320, 239, false},
                                           GeometryCase{2, 800, 600, true}),
                         [](const ::testing::TestParamInfo<GeometryCase>& param) {
                             return "Mode" + std::to_string(param.param.mode);
                         });

} // namespace
