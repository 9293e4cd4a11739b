// The demo host with the program's options, on the stand-in and the headless
// backend: the scaled and full-screen windows and where the frame lands in
// them, Alt+Enter between the two, the frame rate in the title, --vsync's
// pace, and the exit codes of a command line that ends the program at once
// and of the failures that are not a normal end.
#include "demosys/demo_options.h"
#include "demosys/demosys.h"
#include "platform/headless/headless.h"
#include "tests/platform/test_hooks.h"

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

    // WinMain with the command line, the scripted input given at once and
    // the last event (a key that ends it) after lastAfter.
    static std::int32_t run(const char* commandLine, std::initializer_list<SeamEvent> input,
                            std::chrono::milliseconds lastAfter = std::chrono::milliseconds(0)) {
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
    struct Case {
        const char* line;
        std::int32_t size;
    };
    for (const Case& c : {Case{"--scale 1", 1}, Case{"--scale 3", 3}, Case{"--scale=16", 16}}) {
        SetUp();
        EXPECT_EQ(run(c.line, {}), 0) << c.line;
        const HeadlessState window = headless_state();
        EXPECT_EQ(window.width, 320 * c.size) << c.line;
        EXPECT_EQ(window.height, 240 * c.size) << c.line;
        EXPECT_FALSE(window.fullscreen);
        expect_destination(0, 0, 320 * c.size, 240 * c.size);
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
        SetUp();
        headless_reset({.screenWidth = c.screenWidth, .screenHeight = c.screenHeight});
        EXPECT_EQ(run("--fullscreen", {}), 0);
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
    EXPECT_EQ(run("", {altEnter}), 0);
    EXPECT_TRUE(headless_state().fullscreen);
    expect_destination(32, 24, 960, 720);
    EXPECT_EQ(test_hooks::quit_calls(), 1); // the key 'A', not Alt+Enter

    SetUp();
    EXPECT_EQ(run("", {altEnter, altEnter}), 0);
    HeadlessState window = headless_state();
    EXPECT_FALSE(window.fullscreen);
    EXPECT_EQ(window.width, 314);
    EXPECT_EQ(window.height, 233);
    expect_destination(0, 0, 320, 240);

    // From full screen to the scaled window the options asked for.
    SetUp();
    EXPECT_EQ(run("--fullscreen --scale 2", {altEnter}), 0);
    window = headless_state();
    EXPECT_FALSE(window.fullscreen);
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    expect_destination(0, 0, 640, 480);

    // Enter without Alt is an ordinary key: it ends the flight.
    SetUp();
    EXPECT_EQ(run("", {key_down(VK_RETURN)}, std::chrono::milliseconds(300)), 0);
    EXPECT_FALSE(headless_state().fullscreen);
}

TEST_F(HostOptions, ShowFpsPutsTheFrameRateInTheTitle) {
    EXPECT_EQ(run("--show-fps --vsync", {}, std::chrono::milliseconds(1300)), 0);
    unsigned fps = 0;
    const HeadlessState window = headless_state();
    ASSERT_EQ(std::sscanf(window.title, "Korvent Demo - %u fps", &fps), 1) << window.title;
    EXPECT_GE(fps, 30u) << window.title; // 60 Hz, give or take a loaded machine
    EXPECT_LE(fps, 61u) << window.title;

    SetUp();
    EXPECT_EQ(run("--vsync", {}, std::chrono::milliseconds(1300)), 0);
    EXPECT_STREQ(headless_state().title, "Korvent Demo");
}

TEST_F(HostOptions, VsyncPresentsOneFramePerRefresh) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run("--vsync", {}, std::chrono::milliseconds(1000)), 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perSecond = static_cast<double>(headless_state().presented) / seconds;
    EXPECT_LE(perSecond, 62.0); // the headless display's 60 Hz
    EXPECT_GE(perSecond, 20.0);
}

TEST_F(HostOptions, CommandLinesThatEndAtOnceOpenNoWindow) {
    struct Case {
        const char* line;
        std::int32_t code;
    };
    for (const Case& c : {Case{"--help", 0}, Case{"--version", 0}, Case{"--bogus", 2},
                          Case{"--scale 0", 2}, Case{"--scene /nonexistent/scene", 1}}) {
        SetUp();
        std::string line = c.line;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const std::int32_t code = WinMain(instance, nullptr, line.data(), SW_SHOWDEFAULT);
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.line;
        EXPECT_FALSE(headless_state().open) << c.line;
        EXPECT_FALSE(test_hooks::graphic_ready_at_init()) << c.line; // demoinit never ran
    }
}

// Ending without a flight is a failure, not the normal end's 0.
TEST_F(HostOptions, NoFrameBufferAndNoWindowEndWithCodeOne) {
    test_hooks::reset_host({.initResult = 0});
    EXPECT_EQ(run("", {}), 1);
    EXPECT_FALSE(headless_state().open);

    SetUp();
    headless_reset({.openFails = true});
    EXPECT_EQ(run("--scale 2", {}), 1);
    EXPECT_EQ(ThreadHandle, nullptr);
    EXPECT_FALSE(test_hooks::frames_began());
}

} // namespace
