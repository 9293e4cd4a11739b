// The stand-in's class, window, metrics, device context, bitmap output and
// time and game controller, over the headless backend.
#include "platform/headless/headless.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Hands each message to DefWindowProcA unchanged. The tests below look at sizes, drawing and input
// state, so the class needs a valid procedure but no behaviour of its own.
LRESULT CALLBACK plain_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The one class of the process, registered by the first test that needs it.
void register_class_once() {
    // A static local is initialised once per process, on the first call, so later tests reuse the
    // result and "demo" is not registered twice.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = plain_procedure;
        windowClass.lpszClassName = "demo";
        return RegisterClassA(&windowClass) != 0;
    }();
    // A fatal assertion returns from this function alone. make_window would still go on to
    // CreateWindowExA, so tests have to check the handle they get.
    ASSERT_TRUE(registered);
}

// Width and height are outer sizes, frame and caption included. The class name must stay equal to
// the one registered above.
HWND make_window(DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height) {
    register_class_once();
    return CreateWindowExA(0, "demo", "Korvent Demo", style, x, y, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

HWND make_fixed_window() {
    // The outer height is 19 + 240 - 1 = 258. Less the caption and two 3-pixel frames, the client
    // area is 314 x 233, smaller than the 320 x 240 frame drawn into it.
    return make_window(WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 320, 19 + 240 - 1);
}

class StandinWindow : public ::testing::Test {
  protected:
    // The backend's state is reached through free functions and so is shared by all tests in the
    // process. A test that needs other settings resets again with its own.
    void SetUp() override { headless_reset(); }
};

// ---- Geometry, class and metrics ----------------------------------------------------

TEST_F(StandinWindow, OuterSizeBecomesTheClientSizeAsOnWindows) {
    // The style decides the frame: none for WS_POPUP, 4 with WS_THICKFRAME, 3 otherwise. Full
    // screen is expected for the pop-up that starts at the origin and has the screen's size.
    struct Case {
        const char* name;
        DWORD style;
        std::int32_t x, y, width, height;
        std::int32_t clientWidth, clientHeight;
        bool fullscreen;
    };
    // Sizable: 328 - 2 * 4 = 320 wide and 266 - 19 - 2 * 4 = 239 high. Smaller than its frame: 2 -
    // 2 * 3 is negative, and the client size is expected to stop at 1 rather than reach zero or
    // below.
    const Case cases[] = {
        // Fixed frame 3 at each side, caption 19 on top: cut right and bottom.
        {"fixed", WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 320, 19 + 240 - 1, 314, 233, false},
        // Sizing frame 4 at each side.
        {"sizable", WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, CW_USEDEFAULT,
         CW_USEDEFAULT, 320 + 8, 19 + 240 - 1 + 8, 320, 239, false},
        {"full screen", WS_POPUP, 0, 0, 800, 600, 800, 600, true},
        {"pop-up off the origin", WS_POPUP, 10, 0, 800, 600, 800, 600, false},
        {"smaller than its frame", WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 2, 2, 1, 1, false},
    };
    // The screen must match the 800 x 600 of the full screen case. The pop-up at x = 10 has the
    // same size and must still count as an ordinary window.
    headless_reset({.screenWidth = 800, .screenHeight = 600});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = make_window(c.style, c.x, c.y, c.width, c.height);
        ASSERT_NE(window, nullptr);
        // Starts at -1 so that a call which reports success without filling the rectangle fails
        // the checks.
        RECT rect{-1, -1, -1, -1};
        ASSERT_TRUE(GetClientRect(window, &rect));
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, c.clientWidth);
        EXPECT_EQ(rect.bottom, c.clientHeight);
        // The size is checked on both sides: what the program reads back and what the backend was
        // opened with have to agree.
        HeadlessState opened = headless_state();
        EXPECT_TRUE(opened.open);
        EXPECT_EQ(opened.width, c.clientWidth);
        EXPECT_EQ(opened.height, c.clientHeight);
        EXPECT_EQ(opened.fullscreen, c.fullscreen);
        EXPECT_STREQ(opened.title, "Korvent Demo");
    }
}

TEST_F(StandinWindow, SystemMetrics) {
    // The two screen metrics must follow these settings, while caption, border and frame are
    // fixed. An index outside the known ones gives 0.
    headless_reset({.screenWidth = 1366, .screenHeight = 768});
    struct Case {
        std::int32_t index;
        std::int32_t value;
    };
    const Case cases[] = {{SM_CYCAPTION, 19},  {SM_CYBORDER, 1},   {SM_CXFRAME, 4}, {SM_CYFRAME, 4},
                          {SM_CXSCREEN, 1366}, {SM_CYSCREEN, 768}, {12345, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
    }
}

TEST_F(StandinWindow, ResourcesAndStockObjects) {
    // Both loaders must return null even for an instance that is not null.
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x4000});
    EXPECT_EQ(LoadIconA(instance, MAKEINTRESOURCEA(101)), nullptr);
    EXPECT_EQ(LoadCursorA(instance, MAKEINTRESOURCEA(102)), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
}

TEST_F(StandinWindow, NoWindowWhenTheBackendHasNone) {
    // A backend that cannot open must surface as a null window handle, with nothing left marked as
    // open.
    headless_reset({.openFails = true});
    EXPECT_EQ(make_fixed_window(), nullptr);
    EXPECT_FALSE(headless_state().open);
}

// ---- Bitmap output ------------------------------------------------------------------

struct Description {
    // The masks follow the 40-byte header directly, which is where BITMAPINFO has its colour table
    // and where BI_BITFIELDS expects them. info() relies on this layout for its cast.
    BITMAPINFOHEADER header{};
    // RGB565: five bits of red at the top, six of green, five of blue.
    DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
};
// 40 + 3 * 4 = 52. Padding between header and masks would move the masks away from where they are
// read.
static_assert(sizeof(Description) == 52);

Description demo_frame_description() {
    Description d;
    d.header.biSize = 40;
    d.header.biWidth = 320;
    // A negative height means the first row in memory is the top one; plain 240 would describe a
    // bottom-up picture.
    d.header.biHeight = -240;
    d.header.biPlanes = 1;
    d.header.biBitCount = 16;
    d.header.biCompression = BI_BITFIELDS;
    return d;
}

// The result points into d, so it may be used only while d lives.
const BITMAPINFO* info(const Description& d) {
    return reinterpret_cast<const BITMAPINFO*>(&d);
}

class StandinPresent : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_reset();
        // The values wrap at 16 bits, for instance 9363 * 7 = 65541 becomes 5. As 7 is odd,
        // neighbouring pixels and rows differ, so a shifted frame does not compare equal.
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<std::uint16_t>(i * 7);
        }
        // Has to follow the reset, and the context needs the window. If either assertion fails,
        // the test body is not run.
        window = make_fixed_window();
        ASSERT_NE(window, nullptr);
        dc = GetDC(window);
        ASSERT_NE(dc, nullptr);
    }

    std::int32_t set_bits(HDC to, const Description& d, std::int32_t x = 0, std::int32_t y = 0) {
        return SetDIBitsToDevice(to, x, y, 320, 240, 0, 0, 0, 240, frame.data(), info(d),
                                 DIB_RGB_COLORS);
    }

    // Parentheses give a count of 76800 elements; braces would be read as a list of values.
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(320 * 240);
    Description good = demo_frame_description();
    HWND window = nullptr;
    HDC dc = nullptr;
};

void expect_destination(const SeamRect& got, SeamRect expected) {
    EXPECT_EQ(got.x, expected.x);
    EXPECT_EQ(got.y, expected.y);
    EXPECT_EQ(got.width, expected.width);
    EXPECT_EQ(got.height, expected.height);
}

// The backend gets the whole frame and the destination; it cuts the frame to
// the client area (314 x 233 here) itself.
TEST_F(StandinPresent, UnscaledFrameGoesOutWholeAtItsPlace) {
    EXPECT_EQ(set_bits(dc, good), 240);
    HeadlessState shown = headless_state();
    EXPECT_EQ(shown.presented, 1u);
    EXPECT_TRUE(shown.frame == frame);
    expect_destination(shown.destination, {0, 0, 320, 240});
    // A negative position has to reach the backend as it is, not clipped to 0.
    EXPECT_EQ(set_bits(dc, good, 5, -3), 240);
    expect_destination(headless_state().destination, {5, -3, 320, 240});
}

TEST_F(StandinPresent, StretchedFrameGoesToTheDestinationRectangle) {
    // Stretched in one direction, shrunk to a single pixel, and larger than the client area. The
    // result counts source lines, so it stays 240 even for a destination 1080 high.
    const SeamRect destinations[] = {{0, 0, 640, 240}, {0, 0, 1, 1}, {0, 0, 1920, 1080}};
    for (const SeamRect& d : destinations) {
        EXPECT_EQ(StretchDIBits(dc, d.x, d.y, d.width, d.height, 0, 0, 320, 240, frame.data(),
                                info(good), DIB_RGB_COLORS, SRCCOPY),
                  240);
        expect_destination(headless_state().destination, d);
    }
    // The stored frame is still the unscaled source after three stretches, so scaling is left to
    // the backend.
    EXPECT_TRUE(headless_state().frame == frame);
}

TEST_F(StandinPresent, OtherPicturesDrawNothing) {
    struct Case {
        const char* name;
        Description d;
    };
    // Each entry starts as the good description and has one field spoiled below, matched by index;
    // keep the two in step when adding a case.
    Case cases[] = {{"wrong masks", good},
                    {"8 bits", good},
                    {"bottom-up", good},
                    {"no bit fields", good},
                    {"other width", good}};
    cases[0].d.masks[0] = 0x7C00;
    cases[1].d.header.biBitCount = 8;
    cases[2].d.header.biHeight = 240;
    cases[3].d.header.biCompression = BI_RGB;
    cases[4].d.header.biWidth = 319;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set_bits(dc, c.d), 0);
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 10, 10, 0, 0, 320, 240, frame.data(), info(c.d),
                                DIB_RGB_COLORS, SRCCOPY),
                  0);
    }
    // Checked once for all ten calls: a refusal must not count as a presented frame.
    EXPECT_EQ(headless_state().presented, 0u);
}

// korvent --detail's picture: 32-bit, BI_RGB, top-down, of any size up to
// the seam's largest, handed on whole with its size, at its place unscaled
// (SetDIBitsToDevice) or onto the destination (StretchDIBits).
BITMAPINFO rgb32_info(std::int32_t width, std::int32_t height) {
    // Zeroes the fields not set below. Within this function the name hides the info() helper
    // above.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

TEST_F(StandinPresent, ThirtyTwoBitTopDownPicturesOfAnySizeGoOutWhole) {
    struct Case {
        std::int32_t width, height;
        SeamRect stretched;
    };
    const Case cases[] = {
        {1, 1, {0, 0, 3, 3}}, {500, 300, {10, 20, 250, 150}}, {3840, 2160, {0, 0, 1920, 1080}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The cast comes before the multiplication, so the count is computed as std::size_t.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(c.width) * c.height);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // The multiplication scatters the values. The mask clears the top byte, which carries
            // no colour in a 32-bit BI_RGB pixel.
            pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
        }
        const BITMAPINFO picture = rgb32_info(c.width, c.height);
        EXPECT_EQ(SetDIBitsToDevice(
                      dc, 4, 5, static_cast<DWORD>(c.width), static_cast<DWORD>(c.height), 0, 0, 0,
                      static_cast<UINT>(c.height), pixels.data(), &picture, DIB_RGB_COLORS),
                  c.height);
        HeadlessState shown = headless_state();
        EXPECT_EQ(shown.frameBits, 32);
        EXPECT_EQ(shown.frameWidth, c.width);
        EXPECT_EQ(shown.frameHeight, c.height);
        EXPECT_TRUE(shown.pixels == pixels);
        expect_destination(shown.destination, {4, 5, c.width, c.height});
        const SeamRect& d = c.stretched;
        EXPECT_EQ(StretchDIBits(dc, d.x, d.y, d.width, d.height, 0, 0, c.width, c.height,
                                pixels.data(), &picture, DIB_RGB_COLORS, SRCCOPY),
                  c.height);
        expect_destination(headless_state().destination, d);
    }
    // The RGB565 frame after it is a 16-bit one again.
    EXPECT_EQ(set_bits(dc, good), 240);
    EXPECT_EQ(headless_state().frameBits, 16);
}

// What Windows would show otherwise (flipped, converted, in part), the demo
// never asks for: nothing is shown.
TEST_F(StandinPresent, OtherThirtyTwoBitPicturesAndPartsDrawNothing) {
    struct Case {
        const char* name;
        BITMAPINFO info;
        DWORD width, height;
        UINT startScan, scanLines;
    };
    // The first five describe a picture that is refused in itself. The last two are good 64 x 48
    // pictures of which the call asks for a part: 32 columns, or 40 rows from row 8. The loop with
    // the bound of 5 depends on this order.
    Case cases[] = {{"bottom-up", rgb32_info(64, 48), 64, 48, 0, 48},
                    {"24 bits", rgb32_info(64, 48), 64, 48, 0, 48},
                    {"bit fields", rgb32_info(64, 48), 64, 48, 0, 48},
                    {"too wide", rgb32_info(seam_pixels_largest + 1, 48), 0, 48, 0, 48},
                    {"no width", rgb32_info(0, 48), 0, 48, 0, 48},
                    {"part of the width", rgb32_info(64, 48), 32, 48, 0, 48},
                    {"part of the rows", rgb32_info(64, 48), 64, 48, 8, 40}};
    cases[0].info.bmiHeader.biHeight = 48;
    cases[1].info.bmiHeader.biBitCount = 24;
    cases[2].info.bmiHeader.biCompression = BI_BITFIELDS;
    cases[3].width = static_cast<DWORD>(seam_pixels_largest + 1);
    // Holds 64 x 48 pixels, fewer than the too wide picture describes, so that one has to be
    // refused before its pixels are read.
    const std::vector<std::uint32_t> pixels(64 * 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, c.width, c.height, 0, 0, c.startScan, c.scanLines,
                                    pixels.data(), &c.info, DIB_RGB_COLORS),
                  0);
    }
    // The last two cases are left out because their descriptions are good; the part was asked for
    // through arguments that StretchDIBits is not given here.
    for (std::size_t i = 0; i < 5; ++i) { // the pictures themselves refused
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 10, 10, 0, 0, 64, 48, pixels.data(), &cases[i].info,
                                DIB_RGB_COLORS, SRCCOPY),
                  0);
    }
    EXPECT_EQ(headless_state().presented, 0u);
}

// The shutdown path gives the context back, then a null one should it run
// again; from the release on nothing is drawn.
TEST_F(StandinPresent, ReleasedContextDrawsNothing) {
    // 1 the first time, 0 once it has been given back, so a repeated release is reported but does
    // no harm.
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(ReleaseDC(window, dc), 0);
    EXPECT_EQ(ReleaseDC(window, nullptr), 0);
    EXPECT_EQ(set_bits(dc, good), 0);
    EXPECT_EQ(headless_state().presented, 0u);
    // The same handle comes back and draws again: a release suspends drawing and does not end it
    // for the window.
    EXPECT_EQ(GetDC(window), dc);
    EXPECT_EQ(set_bits(dc, good), 240);
}

// ---- Time ------------------------------------------------------------------------

TEST(StandinTime, TickCountIsTheSeamsAndSleepWaitsAtLeastThatLong) {
    // 16 short of the 32-bit wrap, so the upper end of the range has to come through unchanged.
    headless_reset({.ticks = 0xFFFFFFF0u});
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    headless_reset();
    DWORD before = GetTickCount();
    Sleep(20);
    // Unsigned subtraction stays right across the wrap: from 0xFFFFFFF0 to 0x10 is 32.
    EXPECT_GE(GetTickCount() - before, 20u);
}

// XInputGetState: the backend's controller in slot 0, the others never
// filled; a new packet number only when the state changes.
TEST(StandinGamepad, SlotZeroIsTheBackendsControllerAndItsPacketsCountChanges) {
    headless_reset();
    XINPUT_STATE state{};
    EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
    // Uses the ends of the stick range and a full trigger, so a sign or width error in the copying
    // shows. The last two flags are buttons A and B.
    headless_set_gamepad({true, -32768, 32767, 5, -6, 7, 255, true, false});
    ASSERT_EQ(XInputGetState(0, &state), ERROR_SUCCESS);
    EXPECT_EQ(state.Gamepad.sThumbLX, -32768);
    EXPECT_EQ(state.Gamepad.sThumbLY, 32767);
    EXPECT_EQ(state.Gamepad.sThumbRX, 5);
    EXPECT_EQ(state.Gamepad.sThumbRY, -6);
    EXPECT_EQ(state.Gamepad.bLeftTrigger, 7);
    EXPECT_EQ(state.Gamepad.bRightTrigger, 255);
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A);
    // XUSER_MAX_COUNT is 4, so this runs from 1 to 5: the three other real slots and two beyond
    // the range, which get the same answer.
    for (DWORD slot = 1; slot < XUSER_MAX_COUNT + 2; ++slot) {
        XINPUT_STATE other{};
        EXPECT_EQ(XInputGetState(slot, &other), ERROR_DEVICE_NOT_CONNECTED) << slot;
    }

    // Saved first, since the next call overwrites state.
    const DWORD packet = state.dwPacketNumber;
    ASSERT_EQ(XInputGetState(0, &state), ERROR_SUCCESS);
    EXPECT_EQ(state.dwPacketNumber, packet); // nothing moved
    // Sticks and triggers stay the same and A gives way to B, so a change of buttons alone must
    // yield a new packet number. The size of the step is left open.
    headless_set_gamepad({true, -32768, 32767, 5, -6, 7, 255, false, true});
    ASSERT_EQ(XInputGetState(0, &state), ERROR_SUCCESS);
    EXPECT_NE(state.dwPacketNumber, packet);
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_B);

    // Takes the controller away again, for the check below and for later tests, as this one has no
    // fixture to reset the backend.
    headless_reset();
    EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
}

} // namespace
