// The demo hooks: demoinit and loadmaps on good and bad scenes (the bad ones
// end the process, so they run as subprocesses), the frame loop against the
// run flag and the clock, and demoquit acting once.
#include "tests/support/scene_writer.h"

#include "demosys/demosys.h"
#include "platform/headless/headless.h"
#include "voxel/voxel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using scenetest::SceneLayout;
using testsupport::TempDir;

const char* const two_keys = "c.bmp h.bmp 2 1000\n"
                             "8388608 8388608 11796480 1024 80\n"
                             "9388608 8000000 14000000 1500 60\n";

class Hooks : public ::testing::Test {
  protected:
    void SetUp() override { scenetest::init_graphics_once(); }
    void TearDown() override { scene_unload(); }
    TempDir dir;
};

TEST_F(Hooks, DemoinitChoosesTheFixedWindowAndLoadsKeys2) {
    SceneLayout layout;
    layout.keys = two_keys;
    scenetest::write_scene(dir, layout);
    scenetest::WorkingDirectory inside(dir.path);
    Fenster_Modus = 2;
    EXPECT_EQ(demoinit(), 1);
    EXPECT_EQ(Fenster_Modus, 0);
    EXPECT_EQ(sintab[1024], 65535);
    ASSERT_NE(spline, nullptr);
    EXPECT_EQ(spline->numkeys, 2u);
}

struct ExitCase {
    const char* name;
    const char* remove;  // a file to take away, or null
    const char* keys;    // keys2.txt contents, or null for the good one
    const char* replace; // a file to replace with a 4-bit picture, or null
};

class LoadmapsEnds : public Hooks, public ::testing::WithParamInterface<ExitCase> {};

std::vector<std::uint8_t> four_bit_picture() {
    testsupport::BmpFile layout;
    layout.header.biWidth = 256;
    layout.header.biHeight = 256;
    layout.header.biBitCount = 4;
    layout.palette.resize(16);
    layout.file_rows.assign(256, std::vector<std::uint8_t>(128, 0));
    return testsupport::bmp_bytes(layout);
}

TEST_P(LoadmapsEnds, WithExitCodeOneAndOneLine) {
    const ExitCase& c = GetParam();
    SceneLayout layout;
    layout.keys = c.keys != nullptr ? c.keys : two_keys;
    scenetest::write_scene(dir, layout);
    if (c.remove != nullptr) {
        std::remove(dir.file(c.remove).c_str());
    }
    if (c.replace != nullptr) {
        ASSERT_TRUE(testsupport::write_file(dir.file(c.replace), four_bit_picture()));
    }
    scenetest::WorkingDirectory inside(dir.path);
    // One line on the way out, the loader's reason for the first fault.
    EXPECT_EXIT(loadmaps("keys2.txt"), ::testing::ExitedWithCode(1), "^korvent: [^\n]+\n$");
}

const std::string too_long_name_keys = "c.bmp " + std::string(200, 'x') + " 1 10 1 2 3 4 5\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadmapsEnds,
    ::testing::Values(
        ExitCase{"MissingKeys2", "keys2.txt", nullptr, nullptr},
        ExitCase{"MissingColourMap", "c.bmp", nullptr, nullptr},
        ExitCase{"FourBitHeightMap", nullptr, nullptr, "h.bmp"},
        ExitCase{"MissingSky", "sky.BMP", nullptr, nullptr},
        ExitCase{"KeyCountZero", nullptr, "c.bmp h.bmp 0 10\n", nullptr},
        ExitCase{"KeyCountNegative", nullptr, "c.bmp h.bmp -1 10 1 2 3 4 5\n", nullptr},
        ExitCase{"KeyCountTooLarge", nullptr, "c.bmp h.bmp 0x7fffffff 10 1 2 3 4 5\n", nullptr},
        ExitCase{"NameTooLong", nullptr, too_long_name_keys.c_str(), nullptr},
        ExitCase{"NanKey", nullptr, "c.bmp h.bmp 1 10 nan 2 3 4 5\n", nullptr},
        ExitCase{"TruncatedHead", nullptr, "c.bmp h.bmp 2", nullptr}),
    [](const ::testing::TestParamInfo<ExitCase>& test) { return std::string(test.param.name); });

TEST_F(Hooks, DemomainWithRunFlagClearDrawsNothing) {
    std::vector<std::uint16_t> frame(320 * 240, 0x1234);
    screen = frame.data();
    DemoRunning = 0;
    headless_reset();
    demomain();
    screen = nullptr;
    for (std::uint16_t pixel : frame) {
        ASSERT_EQ(pixel, 0x1234);
    }
    EXPECT_EQ(headless_state().presented, 0u);
}

// The reference: the same scene's frames drawn in this thread.
std::vector<std::uint16_t> frames_at(std::initializer_list<float> times) {
    std::fill(screen, screen + 320 * 240, 0);
    for (float t : times) {
        ZeichneVoxel(t);
    }
    return std::vector<std::uint16_t>(screen, screen + 320 * 240);
}

std::size_t blits() {
    return headless_state().presented;
}

LRESULT CALLBACK plain_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A window of the stand-in on the headless backend, and its device context.
HDC open_window() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = plain_procedure;
    windowClass.lpszClassName = "hooks";
    RegisterClassA(&windowClass);
    DemoHWND = CreateWindowExA(0, "hooks", "Hooks", WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                               258, nullptr, nullptr, nullptr, nullptr);
    return GetDC(DemoHWND);
}

void wait_for_blits(std::size_t count) {
    while (blits() < count) {
        std::this_thread::yield();
    }
}

TEST_F(Hooks, DemomainDrawsAtTheElapsedTimeAndPresentsEveryFrame) {
    SceneLayout layout;
    layout.keys = two_keys;
    scenetest::write_scene(dir, layout);
    {
        scenetest::WorkingDirectory inside(dir.path);
        SceneError error;
        ASSERT_EQ(scene_load("keys2.txt", error), 1) << error.text;
    }
    const std::vector<std::uint16_t> expected = frames_at({0.0f, 700.0f});
    std::fill(screen, screen + 320 * 240, 0);

    headless_reset({.ticks = 5000}); // the loop's time origin
    DemoStartTime = 4000;
    DemoHDC = open_window();
    ASSERT_NE(DemoHDC, nullptr);
    Fenster_Modus = 0;
    DemoRunning = 1;
    std::thread render(demomain);
    wait_for_blits(1);
    headless_set_ticks(5700);
    // A frame begun before the new tick may still be presented; the next is at 700 ms.
    const std::size_t seen = blits();
    wait_for_blits(seen + 2);
    DemoRunning = 0;
    render.join();
    DemoHDC = nullptr;

    EXPECT_TRUE(std::vector<std::uint16_t>(screen, screen + 320 * 240) == expected);
    // The newest frame presented is the last one drawn, unscaled at the top left.
    const HeadlessState presented = headless_state();
    EXPECT_TRUE(presented.frame == expected);
    EXPECT_EQ(presented.destination.width, 320);
    EXPECT_EQ(presented.destination.height, 240);
}

// demoquit keeps its flag for the whole process, so each case runs in a
// subprocess of its own in which it is the first call.
TEST_F(Hooks, DemoquitReleasesThePathAtItsFirstCallOnly) {
    EXPECT_EXIT(
        {
            spline = new CardinalSpline(5, 0.5f, 1);
            demoquit();
            const bool released = spline == nullptr;
            spline = new CardinalSpline(5, 0.5f, 1);
            demoquit();
            const bool kept = spline != nullptr;
            delete spline;
            std::_Exit(released && kept ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Hooks, DemoquitWithoutPathOnlySetsItsFlag) {
    EXPECT_EXIT(
        {
            spline = nullptr;
            demoquit();
            spline = new CardinalSpline(5, 0.5f, 1);
            demoquit();
            const bool kept = spline != nullptr;
            delete spline;
            std::_Exit(kept ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
