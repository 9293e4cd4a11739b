// The demo host with the settings a demo chooses, on the stand-in and the
// headless backend: the scaled and full-screen windows and where the frame
// lands in them, a scale too large for the screen, Alt+Enter between the
// two, the frame rate in the title, DemoVsync's pace, the command line handed
// to demoinit, and the exit codes of the failures that are not a normal end.
#include "demosys/demosys.h"
#include "platform/headless/headless.h"
#include "tests/demosys/test_hooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

HINSTANCE const instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x4000});

SeamEvent key_down(std::uint32_t vk, bool system = false) {
    return SeamEvent{SeamEventKind::key_down, vk, system, 0, 0};
}
const SeamEvent altEnter = key_down(VK_RETURN, true);

class HostOptions : public ::testing::Test {
  protected:
    void SetUp() override { test_hooks::reset_host({}); }

    // WinMain with the hooks as last reset (test_hooks::reset_host), the
    // scripted input given at once and the last event (a key that ends it)
    // after lastAfter.
    static std::int32_t run(std::initializer_list<SeamEvent> input,
                            std::chrono::milliseconds lastAfter = std::chrono::milliseconds(0),
                            const char* commandLine = "") {
        for (const SeamEvent& event : input) {
            headless_push_event(event);
        }
        std::thread ender([lastAfter] {
            std::this_thread::sleep_for(lastAfter);
            headless_push_event(key_down('A'));
        });
        std::string line = commandLine;
        const std::int32_t code = WinMain(instance, nullptr, line.data(), SW_SHOWDEFAULT);
        ender.join();
        return code;
    }

    static void expect_destination(std::int32_t x, std::int32_t y, std::int32_t width,
                                   std::int32_t height) {
        const HeadlessState shown = headless_state();
        ASSERT_GT(shown.presented, 0u);
        EXPECT_EQ(shown.destination.x, x);
        EXPECT_EQ(shown.destination.y, y);
        EXPECT_EQ(shown.destination.width, width);
        EXPECT_EQ(shown.destination.height, height);
    }
};

TEST_F(HostOptions, ScaledWindowIsExactlyNTimesTheFrame) {
    for (const std::int32_t size : {1, 3, 16}) {
        test_hooks::reset_host({.scale = size});
        headless_reset({.screenWidth = 5200, .screenHeight = 4000});
        EXPECT_EQ(run({}), 0) << size;
        const HeadlessState window = headless_state();
        EXPECT_EQ(window.width, 320 * size) << size;
        EXPECT_EQ(window.height, 240 * size) << size;
        EXPECT_FALSE(window.fullscreen);
        expect_destination(0, 0, 320 * size, 240 * size);
    }
}

// The stand-in's scaled window adds a frame of 3 at each side and a caption
// of 19 + 3 above: on a work area of 1920 x 1040 (a panel of 40 below)
// scale 4 (1286 x 985) is the largest whole one that fits.
TEST_F(HostOptions, AScaleTooLargeForTheWorkAreaTakesTheLargestThatFitsAndSaysSo) {
    struct Case {
        std::int32_t asked;
        SeamRect work;
        std::int32_t taken;
    };
    const Case cases[] = {
        {16, {0, 0, 1920, 1040}, 4}, {4, {0, 0, 1920, 1040}, 4}, {3, {0, 0, 1920, 1040}, 3},
        {5, {0, 0, 1920, 1040}, 4},  {2, {0, 0, 1024, 768}, 2},  {4, {0, 0, 1024, 768}, 3},
        {2, {0, 0, 300, 200}, 1}, // smaller than the frame: scale 1 all the same
    };
    for (const Case& c : cases) {
        test_hooks::reset_host({.scale = c.asked});
        headless_reset(
            {.screenWidth = c.work.width, .screenHeight = c.work.height + 40, .workArea = c.work});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run({altEnter, altEnter}), 0) << c.asked;
        const std::string said = ::testing::internal::GetCapturedStderr();
        const HeadlessState window = headless_state();
        EXPECT_EQ(window.width, 320 * c.taken) << c.asked; // back from full screen
        EXPECT_EQ(window.height, 240 * c.taken) << c.asked;
        if (c.taken == c.asked) {
            EXPECT_EQ(said, "") << c.asked;
        } else {
            EXPECT_EQ(said, "korvent: --scale " + std::to_string(c.asked) +
                                " does not fit the screen's work area (" +
                                std::to_string(c.work.width) + " x " +
                                std::to_string(c.work.height) + "); --scale " +
                                std::to_string(c.taken) + " instead\n")
                << c.asked; // once, not again at Alt+Enter
        }
    }
}

TEST_F(HostOptions, FullScreenFitsTheLargestWholeFactorCentred) {
    struct Case {
        std::int32_t screenWidth, screenHeight;
        std::int32_t x, y, factor;
    };
    const Case cases[] = {
        {1024, 768, 32, 24, 3},
        {1920, 1080, 320, 60, 4},
        {800, 600, 80, 60, 2},
        {300, 200, 0, 0, 1}, // smaller than the frame: unscaled, cut
    };
    for (const Case& c : cases) {
        test_hooks::reset_host({.fullscreen = true});
        headless_reset({.screenWidth = c.screenWidth, .screenHeight = c.screenHeight});
        EXPECT_EQ(run({}), 0);
        const HeadlessState window = headless_state();
        EXPECT_TRUE(window.fullscreen);
        EXPECT_EQ(window.width, c.screenWidth);
        EXPECT_EQ(window.height, c.screenHeight);
        expect_destination(c.x, c.y, 320 * c.factor, 240 * c.factor);
    }
}

TEST_F(HostOptions, AltEnterSwitchesToFullScreenAndBackWithoutEndingTheFlight) {
    // From the fixed window to full screen (fitted), and back to the fixed
    // window, unscaled again.
    EXPECT_EQ(run({altEnter}), 0);
    EXPECT_TRUE(headless_state().fullscreen);
    expect_destination(32, 24, 960, 720);
    EXPECT_EQ(test_hooks::quit_calls(), 1); // the key 'A', not Alt+Enter

    SetUp();
    EXPECT_EQ(run({altEnter, altEnter}), 0);
    HeadlessState window = headless_state();
    EXPECT_FALSE(window.fullscreen);
    EXPECT_EQ(window.width, 314);
    EXPECT_EQ(window.height, 233);
    expect_destination(0, 0, 320, 240);

    // From full screen to the scaled window the options asked for.
    test_hooks::reset_host({.scale = 2, .fullscreen = true});
    EXPECT_EQ(run({altEnter}), 0);
    window = headless_state();
    EXPECT_FALSE(window.fullscreen);
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    expect_destination(0, 0, 640, 480);

    // Started full screen without a scale: to a window of the largest whole
    // scale that fits (1024 x 768: 3), the frame whole in it, not to the
    // fixed window's cut 314 x 233.
    test_hooks::reset_host({.fullscreen = true});
    EXPECT_EQ(run({altEnter}), 0);
    window = headless_state();
    EXPECT_FALSE(window.fullscreen);
    EXPECT_EQ(window.width, 960);
    EXPECT_EQ(window.height, 720);
    expect_destination(0, 0, 960, 720);

    // Enter without Alt is an ordinary key: it ends the flight.
    SetUp();
    EXPECT_EQ(run({key_down(VK_RETURN)}, std::chrono::milliseconds(300)), 0);
    EXPECT_FALSE(headless_state().fullscreen);
}

TEST_F(HostOptions, ShowFpsPutsTheFrameRateInTheTitle) {
    test_hooks::reset_host({.vsync = true, .showFps = true});
    EXPECT_EQ(run({}, std::chrono::milliseconds(1300)), 0);
    unsigned fps = 0;
    const HeadlessState window = headless_state();
    ASSERT_EQ(std::sscanf(window.title, "Korvent Demo - %u fps", &fps), 1) << window.title;
    EXPECT_GE(fps, 30u) << window.title; // 60 Hz, give or take a loaded machine
    EXPECT_LE(fps, 61u) << window.title;

    test_hooks::reset_host({.vsync = true});
    EXPECT_EQ(run({}, std::chrono::milliseconds(1300)), 0);
    EXPECT_STREQ(headless_state().title, "Korvent Demo");
}

TEST_F(HostOptions, VsyncPresentsOneFramePerRefresh) {
    test_hooks::reset_host({.vsync = true});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run({}, std::chrono::milliseconds(1000)), 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perSecond = static_cast<double>(headless_state().presented) / seconds;
    EXPECT_LE(perSecond, 62.0); // the headless display's 60 Hz
    EXPECT_GE(perSecond, 20.0);
}

// The demo reads its options from the line WinMain was given, as it was
// given.
TEST_F(HostOptions, TheCommandLineReachesDemoinitAsGiven) {
    for (const char* line : {"", "--scale 3 --scene \"My Scenes/one\"", "--free"}) {
        SetUp();
        EXPECT_EQ(run({}, std::chrono::milliseconds(0), line), 0) << line;
        EXPECT_EQ(test_hooks::command_line_at_init(), line);
    }
}

// Ending without a flight is a failure, not the normal end's 0.
TEST_F(HostOptions, NoFrameBufferAndNoWindowEndWithCodeOne) {
    test_hooks::reset_host({.initResult = 0, .initQuitCode = 1});
    EXPECT_EQ(run({}), 1);
    EXPECT_FALSE(headless_state().open);

    test_hooks::reset_host({.scale = 2});
    headless_reset({.openFails = true});
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(ThreadHandle, nullptr);
    EXPECT_FALSE(test_hooks::frames_began());
}

} // namespace
