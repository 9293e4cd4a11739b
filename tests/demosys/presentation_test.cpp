// BlitGraphic's platform calls and their arguments, through the recording
// stand-in, and the demo clock across the tick count's wrap.
#include "demosys/demosys.h"
#include "platform/recording/recording.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using recording::as_arg;

HDC fake_dc() {
    return reinterpret_cast<HDC>(std::uintptr_t{0xDC00});
}
HWND fake_window() {
    return reinterpret_cast<HWND>(std::uintptr_t{0x3D00});
}

struct BlitCase {
    const char* name;
    std::int32_t mode;
    RECT client;
};

class Presentation : public ::testing::Test {
  protected:
    void SetUp() override {
        recording::reset();
        ASSERT_EQ(InitGraphic(), 1);
        DemoHWND = fake_window();
        DemoHDC = fake_dc();
    }
    void TearDown() override {
        DemoHWND = nullptr;
        DemoHDC = nullptr;
        Fenster_Modus = 0;
        CloseGraphic();
        recording::reset();
    }

    // Presents the frame once in the case's mode and client size; returns
    // the platform calls BlitGraphic made.
    std::vector<recording::Call> present(const BlitCase& c) {
        recording::reset();
        recording::set_client_rect(c.client);
        Fenster_Modus = c.mode;
        BlitGraphic(frame.data());
        return recording::calls();
    }

    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(320 * 240, 0x1234);
};

std::vector<std::intptr_t> args_of(const recording::Call& call) {
    return {call.args.begin(), call.args.begin() + static_cast<std::ptrdiff_t>(call.arg_count)};
}

// In the fixed window the client size is never asked for and the frame goes
// out at 320 x 240 whatever the window's size: a small client area cuts it.
const BlitCase fixed_window_cases[] = {
    {"client of the frame's size", 0, {0, 0, 320, 240}},
    {"client smaller than the frame", 0, {0, 0, 100, 50}},
    {"client larger than the frame", 0, {0, 0, 800, 600}},
};

TEST_F(Presentation, FixedWindowCopiesUnscaled) {
    for (const BlitCase& c : fixed_window_cases) {
        SCOPED_TRACE(c.name);
        const auto log = present(c);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].name, "SetDIBitsToDevice");
        const std::vector<std::intptr_t> expected = {as_arg(fake_dc()),
                                                     0,
                                                     0,
                                                     320,
                                                     240,
                                                     0,
                                                     0,
                                                     0,
                                                     240,
                                                     as_arg(frame.data()),
                                                     as_arg(bitmapinfo),
                                                     DIB_RGB_COLORS};
        EXPECT_EQ(args_of(log[0]), expected);
    }
}

// The scaled modes ask for the client size first and stretch the whole frame
// over exactly that, without keeping the aspect ratio.
const BlitCase scaled_cases[] = {
    {"sizable, double width", 1, {0, 0, 640, 240}}, {"sizable, frame size", 1, {0, 0, 320, 240}},
    {"sizable, one pixel", 1, {0, 0, 1, 1}},        {"sizable, minimised", 1, {0, 0, 0, 0}},
    {"full screen", 2, {0, 0, 1920, 1080}},         {"full screen, portrait", 2, {0, 0, 768, 1366}},
};

TEST_F(Presentation, ScaledModesStretchOverTheClientArea) {
    for (const BlitCase& c : scaled_cases) {
        SCOPED_TRACE(c.name);
        const auto log = present(c);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].name, "GetClientRect");
        ASSERT_EQ(log[0].arg_count, 2u);
        EXPECT_EQ(log[0].args[0], as_arg(fake_window()));
        EXPECT_NE(log[0].args[1], 0);
        EXPECT_EQ(log[1].name, "StretchDIBits");
        const std::vector<std::intptr_t> expected = {as_arg(fake_dc()),
                                                     0,
                                                     0,
                                                     c.client.right,
                                                     c.client.bottom,
                                                     0,
                                                     0,
                                                     320,
                                                     240,
                                                     as_arg(frame.data()),
                                                     as_arg(bitmapinfo),
                                                     DIB_RGB_COLORS,
                                                     as_arg(SRCCOPY)};
        EXPECT_EQ(args_of(log[1]), expected);
    }
}

// No device context (none yet, or released at shutdown) or no frame
// description: not a single platform call, not even the client-size query.
TEST_F(Presentation, NothingToPresentToMakesNoCall) {
    for (std::int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Fenster_Modus = mode;
        recording::reset();
        DemoHDC = nullptr;
        BlitGraphic(frame.data());
        EXPECT_TRUE(recording::calls().empty());

        DemoHDC = fake_dc();
        CloseGraphic();
        BlitGraphic(frame.data());
        EXPECT_TRUE(recording::calls().empty());
        ASSERT_EQ(InitGraphic(), 1);
    }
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
        recording::set_tick_count(c.ticks);
        EXPECT_EQ(GetDemoTime(), c.elapsed) << c.start << " -> " << c.ticks;
    }
    DemoStartTime = 0;
    recording::reset();
}

} // namespace
