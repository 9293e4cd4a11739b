// BlitGraphic as the window receives it, through the stand-in on the
// headless backend, and the demo clock across the tick count's wrap.
#include "demosys/demosys.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

LRESULT CALLBACK plain_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A frameless window whose client area is exactly width x height, as the
// shared state holds the demo's window.
void open_window(std::int32_t width, std::int32_t height) {
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = plain_procedure;
        windowClass.lpszClassName = "demo";
        return RegisterClassA(&windowClass) != 0;
    }();
    ASSERT_TRUE(registered);
    DemoHWND = CreateWindowExA(0, "demo", "", WS_POPUP, 1, 1, width, height, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(DemoHWND, nullptr);
    DemoHDC = GetDC(DemoHWND);
}

struct BlitCase {
    const char* name;
    std::int32_t mode;
    std::int32_t clientWidth, clientHeight;
    SeamRect destination;
};

class Presentation : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_reset();
        ASSERT_EQ(InitGraphic(), 1);
    }
    void TearDown() override {
        DemoHWND = nullptr;
        DemoHDC = nullptr;
        Fenster_Modus = 0;
        CloseGraphic();
    }

    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(320 * 240, 0x1234);
};

// The fixed window gets the frame unscaled at the top left whatever its
// size (a small client area cuts it); the scaled modes stretch the whole
// frame over exactly the client area, aspect ratio or not.
const BlitCase blit_cases[] = {
    {"fixed, frame size", 0, 320, 240, {0, 0, 320, 240}},
    {"fixed, smaller", 0, 100, 50, {0, 0, 320, 240}},
    {"fixed, larger", 0, 800, 600, {0, 0, 320, 240}},
    {"sizable, double width", 1, 640, 240, {0, 0, 640, 240}},
    {"sizable, one pixel", 1, 1, 1, {0, 0, 1, 1}},
    {"full screen", 2, 1920, 1080, {0, 0, 1920, 1080}},
    {"full screen, portrait", 2, 768, 1366, {0, 0, 768, 1366}},
};

TEST_F(Presentation, EachModePresentsTheWholeFrameWhereItBelongs) {
    for (const BlitCase& c : blit_cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        open_window(c.clientWidth, c.clientHeight);
        Fenster_Modus = c.mode;
        BlitGraphic(frame.data());
        HeadlessState shown = headless_state();
        ASSERT_EQ(shown.presented, 1u);
        EXPECT_TRUE(shown.frame == frame);
        EXPECT_EQ(shown.destination.x, c.destination.x);
        EXPECT_EQ(shown.destination.y, c.destination.y);
        EXPECT_EQ(shown.destination.width, c.destination.width);
        EXPECT_EQ(shown.destination.height, c.destination.height);
    }
}

// No device context (none yet, or released at shutdown) or no frame
// description: nothing is presented.
TEST_F(Presentation, NothingToPresentToPresentsNothing) {
    open_window(320, 240);
    HDC dc = DemoHDC;
    for (std::int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Fenster_Modus = mode;
        DemoHDC = nullptr;
        BlitGraphic(frame.data());
        DemoHDC = dc;
        CloseGraphic();
        BlitGraphic(frame.data());
        ASSERT_EQ(InitGraphic(), 1);
    }
    EXPECT_EQ(headless_state().presented, 0u);
    BlitGraphic(frame.data());
    EXPECT_EQ(headless_state().presented, 1u);
}

struct ClockCase {
    std::uint32_t start;
    std::uint32_t ticks;
    std::uint32_t elapsed;
};

const ClockCase clock_cases[] = {
    {0xFFFFFF00u, 256, 512},                 // the tick count has wrapped
    {0xFFFFFFFFu, 0, 1},                     // one tick across the wrap
    {0, 0, 0},                               //
    {1000, 1000, 0},                         // the first reading
    {1000, 41000, 40000},                    //
    {0, 0xFFFFFFFFu, 0xFFFFFFFFu},           // the longest run it can measure
    {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}, // same, starting half way
};

TEST(DemoClock, ElapsedAcrossTheWrap) {
    for (const ClockCase& c : clock_cases) {
        DemoStartTime = c.start;
        headless_set_ticks(c.ticks);
        EXPECT_EQ(GetDemoTime(), c.elapsed) << c.start << " -> " << c.ticks;
    }
    DemoStartTime = 0;
    headless_reset();
}

} // namespace
