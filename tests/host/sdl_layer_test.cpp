// The SDL2 backend under SDL's dummy video driver: window geometry, the
// bitmap output as it lands in the client area, messages and key
// translation, and the window's destruction.
#include "platform/sdl/sdl_layer.h"
#include "tests/host/sdl_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Before SDL starts: no display needed.
const bool dummyVideo = (setenv("SDL_VIDEODRIVER", "dummy", 1), true);

// The picture is larger than the client area of make_fixed_window, 314 x 233, so drawing it whole
// there also shows how output is cut.
constexpr std::int32_t frameWidth = 320;
constexpr std::int32_t frameHeight = 240;

// One call of the window procedure. The last field tells whether the window still existed for the
// layer at that moment, which matters for WM_DESTROY.
struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    BOOL clientRectDuring; // GetClientRect's result while handling it
};
// Shared by the windows of class "test" and cleared only in SdlMessages::SetUp, so counts of its
// entries mean something only in tests of that fixture.
std::vector<Received> received;

// Records first and only then runs the default handling. WM_CLOSE makes DefWindowProcA send
// WM_DESTROY back into this procedure, so recording afterwards would put the two in the wrong
// order.
LRESULT record_messages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RECT rect{};
    received.push_back({window, message, wParam, lParam, GetClientRect(window, &rect)});
    return DefWindowProcA(window, message, wParam, lParam);
}

// Registers the class once per process, since a second registration of the same name fails. It
// returns void because ASSERT_NE may leave the function, and the flag is set after the check, so a
// failed registration is tried again by the next caller.
void register_test_class() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = record_messages;
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = "test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        registered = true;
    }
}

// Takes outer sizes, frame and caption included. The window stays hidden until the caller uses
// ShowWindow, and the result may be null, so callers check it.
HWND make_window(DWORD style, DWORD exStyle, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height) {
    register_test_class();
    return CreateWindowExA(exStyle, "test", "Test", style, x, y, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

// The outer size is 320 x 258. Less a frame of 3 at each side and the caption of 19, the client
// area is 314 x 233, the size the output tests count on.
HWND make_fixed_window() {
    return make_window(WS_SYSMENU, 0, CW_USEDEFAULT, CW_USEDEFAULT, 320, 19 + 240 - 1);
}

// Every pixel of the test picture tells where it came from.
std::uint16_t pattern(std::int32_t x, std::int32_t y) {
    // Red holds the low 5 bits of x, green the low 6 bits of y, blue the low 5 bits of their sum.
    // pattern(10, 5) has red 10, green 5 and blue 15, which is 0x50AF. The values repeat after 32
    // columns and after 64 rows, so a shift by exactly that much looks the same.
    return static_cast<std::uint16_t>(((x & 31) << 11) | ((y & 63) << 5) | ((x + y) & 31));
}

// Rows run from the top down with no gap between them. A bitmap row must fill a multiple of 4
// bytes, and 320 pixels of 2 bytes make 640, so no padding is needed.
std::vector<std::uint16_t> pattern_frame() {
    std::vector<std::uint16_t> frame(frameWidth * frameHeight);
    for (std::int32_t y = 0; y < frameHeight; ++y) {
        for (std::int32_t x = 0; x < frameWidth; ++x) {
            frame[static_cast<std::size_t>(y * frameWidth + x)] = pattern(x, y);
        }
    }
    return frame;
}

// How SDL widens RGB565 to 8 bits a channel differs between its blitters by
// a step or two; a pixel from the wrong place is off by a whole 5- or 6-bit
// step (8 or 4) in at least one channel.
::testing::AssertionResult shows(std::uint32_t shown, std::uint16_t pixel) {
    // Shift and mask of red, green and blue within an RGB565 pixel, in the order in which the
    // shown pixel holds them from bit 16 downwards.
    const int parts[3][2] = {{11, 31}, {5, 63}, {0, 31}};
    for (int channel = 0; channel < 3; ++channel) {
        int value = (pixel >> parts[channel][0]) & parts[channel][1];
        // Scales the channel so that its largest value becomes 255. Red 16 gives 16 * 255 / 31 =
        // 131 and its neighbour 15 gives 123, so a tolerance of 2 accepts 129 to 133 for 16 and
        // still tells the two apart.
        int ideal = value * 255 / parts[channel][1];
        int got = static_cast<int>((shown >> (16 - 8 * channel)) & 0xFF);
        if (got < ideal - 2 || got > ideal + 2) {
            return ::testing::AssertionFailure()
                   << std::hex << "shown 0x" << shown << " for RGB565 0x" << pixel;
        }
    }
    return ::testing::AssertionSuccess();
}

// A copy of the client area, row by row from the top with width pixels in a row. at() does no
// range check, so a test makes sure of the size before it reads by position.
struct Capture {
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t at(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
};

// EXPECT_TRUE is used because the ASSERT macros cannot leave a function that returns a value.
// After a failed capture the test therefore goes on, with whatever the structure then holds.
Capture capture(HWND window) {
    Capture c;
    EXPECT_TRUE(layer_capture(window, &c.pixels, &c.width, &c.height));
    return c;
}

} // namespace

// ---- Geometry --------------------------------------------------------------------

struct GeometryCase {
    const char* name;
    DWORD style;
    DWORD exStyle;
    // Position and size as given to CreateWindowExA, so with the frame; the client sizes below are
    // what must remain of them.
    std::int32_t x, y, width, height;
    std::int32_t clientWidth, clientHeight;
    // Bits that must be on in the SDL window, and after them bits that must be off. A flag named
    // in neither mask is not checked, and the last case leaves both at 0.
    Uint32 flagsSet;
    Uint32 flagsClear;
};

TEST(SdlGeometry, OuterSizeBecomesTheClientSizeAsOnThePlatform) {
    ASSERT_TRUE(dummyVideo);
    // Asked before the table is built, because the full screen case uses the screen's size both as
    // its outer size and as its client size.
    std::int32_t screenX = GetSystemMetrics(SM_CXSCREEN);
    std::int32_t screenY = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(screenX, 0);
    // The client size is the outer size less the frame on both sides, and less the caption in
    // height: 320 - 6 = 314 and 258 - 19 - 6 = 233 for the fixed frame, 328 - 8 = 320 and 266 - 19
    // - 8 = 239 for the sizing one. Pop-ups lose nothing. A 2 x 2 window would come out negative
    // and is held at 1 x 1.
    const GeometryCase cases[] = {
        // Fixed frame 3 at each side, caption 19 on top: cut right and bottom.
        {"fixed", WS_SYSMENU, 0, CW_USEDEFAULT, CW_USEDEFAULT, 320, 19 + 240 - 1, 314, 233, 0,
         SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS},
        // Sizing frame 4 at each side: the frame width, and its height less
        // the caption's border line.
        {"sizable", WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, CW_USEDEFAULT,
         CW_USEDEFAULT, 320 + 8, 19 + 240 - 1 + 8, 320, 239, SDL_WINDOW_RESIZABLE,
         SDL_WINDOW_BORDERLESS},
        {"full screen", WS_POPUP, WS_EX_TOPMOST, 0, 0, screenX, screenY, screenX, screenY,
         SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP, SDL_WINDOW_RESIZABLE},
        {"bare pop-up", WS_POPUP, 0, 10, 20, 200, 100, 200, 100, SDL_WINDOW_BORDERLESS,
         SDL_WINDOW_ALWAYS_ON_TOP},
        {"smaller than its frame", WS_SYSMENU, 0, CW_USEDEFAULT, CW_USEDEFAULT, 2, 2, 1, 1, 0, 0},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = make_window(c.style, c.exStyle, c.x, c.y, c.width, c.height);
        ASSERT_NE(window, nullptr);
        // Starts at -1 so that the zeros expected for left and top must have been written by the
        // call.
        RECT rect{-1, -1, -1, -1};
        ASSERT_TRUE(GetClientRect(window, &rect));
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, c.clientWidth);
        EXPECT_EQ(rect.bottom, c.clientHeight);
        Uint32 flags = SDL_GetWindowFlags(layer_find_window(window)->sdlWindow);
        // Compared with the whole mask, so that a case naming two flags needs both of them and not
        // just one.
        EXPECT_EQ(flags & c.flagsSet, c.flagsSet);
        EXPECT_EQ(flags & c.flagsClear, 0u);
        // Hidden until shown, as the platform creates windows.
        EXPECT_NE(flags & SDL_WINDOW_HIDDEN, 0u);
        // ShowWindow returns whether the window was visible before the call, not whether it
        // succeeded: false the first time, true when it is repeated below.
        EXPECT_FALSE(ShowWindow(window, SW_SHOWDEFAULT));
        EXPECT_EQ(SDL_GetWindowFlags(layer_find_window(window)->sdlWindow) & SDL_WINDOW_SHOWN,
                  static_cast<Uint32>(SDL_WINDOW_SHOWN));
        EXPECT_TRUE(ShowWindow(window, SW_SHOWDEFAULT));
    }
}

TEST(SdlGeometry, SystemMetrics) {
    struct Case {
        std::int32_t index;
        std::int32_t value;
    };
    // The last index is one the layer does not know, and it must give 0. The others are the sizes
    // from which the client area is worked out.
    const Case cases[] = {{SM_CYCAPTION, 19}, {SM_CXBORDER, 1}, {SM_CYBORDER, 1},
                          {SM_CXFRAME, 4},    {SM_CYFRAME, 4},  {12345, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
    }
    // The screen's size starts video when it is the first thing asked.
    std::int32_t screenX = GetSystemMetrics(SM_CXSCREEN);
    std::int32_t screenY = GetSystemMetrics(SM_CYSCREEN);
    SDL_DisplayMode desktop{};
    // SDL answers this only once video has been started, which the two calls above have done, so
    // it must come after them.
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(screenX, desktop.w);
    EXPECT_EQ(screenY, desktop.h);
}

TEST(SdlGeometry, UnknownClassMakesNoWindow) {
    EXPECT_EQ(CreateWindowExA(0, "no such class", "Test", WS_SYSMENU, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr),
              nullptr);
    // A null class name must be turned down like an unknown one, without being read as a string.
    EXPECT_EQ(CreateWindowExA(0, nullptr, "Test", WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    // The class name is matched without regard to case, and only once.
    register_test_class();
    // The class is registered above in case this test runs alone. "TEST" then collides with "test"
    // and is refused, while "Test" finds that same class and makes a window.
    WNDCLASSA again{};
    again.lpfnWndProc = record_messages;
    again.lpszClassName = "TEST";
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_NE(CreateWindowExA(0, "Test", "Test", WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
}

// ---- Bitmap output ------------------------------------------------------------------

class SdlOutput : public ::testing::Test {
  protected:
    // Leaves the test a visible window, a device context for it and the top-down picture. If an
    // assertion fails here, GoogleTest skips the test's body, so the tests need not check the
    // handles again.
    void SetUp() override {
        frame = pattern_frame();
        window = make_fixed_window();
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWDEFAULT);
        dc = GetDC(window);
        ASSERT_NE(dc, nullptr);
    }

    // Draws the fixture's picture unscaled at the client area's top left corner. The result is the
    // number of scan lines taken, 240, or 0 when the call is refused.
    std::int32_t blit_whole(const Description& d) {
        return SetDIBitsToDevice(dc, 0, 0, frameWidth, frameHeight, 0, 0, 0, frameHeight,
                                 frame.data(), info(d), DIB_RGB_COLORS);
    }

    std::vector<std::uint16_t> frame;
    HWND window = nullptr;
    HDC dc = nullptr;
};

TEST_F(SdlOutput, BlackUntilTheFirstFrame) {
    Capture c = capture(window);
    // Without this an empty capture would pass, as the loop below would have nothing to check.
    ASSERT_GT(c.width, 0);
    for (std::uint32_t pixel : c.pixels) {
        // Opaque black: a captured pixel carries 0xFF in its top byte, so comparing with plain 0
        // would fail.
        ASSERT_EQ(pixel, 0xFF000000u);
    }
}

TEST_F(SdlOutput, UnscaledFrameIsCutAtTheRightAndBottom) {
    // The result counts the rows of the picture, not those that fit, so it is 240 although only
    // 233 can be seen.
    EXPECT_EQ(blit_whole(describe(frameWidth, -frameHeight)), frameHeight);
    Capture c = capture(window);
    ASSERT_EQ(c.width, 314);
    ASSERT_EQ(c.height, 233);
    for (std::int32_t y = 0; y < c.height; ++y) {
        for (std::int32_t x = 0; x < c.width; ++x) {
            ASSERT_TRUE(shows(c.at(x, y), pattern(x, y))) << x << "," << y;
        }
    }
}

TEST_F(SdlOutput, BottomUpPictureAndSourceOffsets) {
    // The same rows stored bottom row first: the picture must look the same.
    std::vector<std::uint16_t> flipped(frame.size());
    // Row y of the copy is row 239 - y of the picture, so the bottom row comes first in memory.
    for (std::int32_t y = 0; y < frameHeight; ++y) {
        std::copy_n(frame.begin() + (frameHeight - 1 - y) * frameWidth, frameWidth,
                    flipped.begin() + y * frameWidth);
    }
    // A positive height marks a bottom-up bitmap, a negative one a top-down bitmap.
    Description bottomUp = describe(frameWidth, frameHeight);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, frameWidth, frameHeight, 0, 0, 0, frameHeight,
                                flipped.data(), info(bottomUp), DIB_RGB_COLORS),
              frameHeight);
    Capture c = capture(window);
    // If the row order were ignored, the top left pixel would come from row 239 and have green 47
    // in place of 0. The next check takes the last visible pixel, (313, 232), to catch a shift at
    // the far end.
    EXPECT_TRUE(shows(c.at(0, 0), pattern(0, 0)));
    EXPECT_TRUE(shows(c.at(313, 232), pattern(313, 232)));
    EXPECT_TRUE(shows(c.at(100, 37), pattern(100, 37)));

    // Source (10, 5) of a top-down picture placed at (20, 30).
    Description topDown = describe(frameWidth, -frameHeight);
    // The 50 x 40 rectangle covers columns 20 to 69 and rows 30 to 69. Its last pixel, (69, 69),
    // therefore shows source (10 + 49, 5 + 39) = (59, 44), and (70, 70) lies just outside it.
    SetDIBitsToDevice(dc, 20, 30, 50, 40, 10, 5, 0, frameHeight, frame.data(), info(topDown),
                      DIB_RGB_COLORS);
    c = capture(window);
    EXPECT_TRUE(shows(c.at(20, 30), pattern(10, 5)));
    EXPECT_TRUE(shows(c.at(69, 69), pattern(59, 44)));
    EXPECT_EQ(c.at(70, 70), 0xFF000000u); // only the newest picture is shown
    EXPECT_EQ(c.at(19, 30), 0xFF000000u);
}

TEST_F(SdlOutput, StretchedFrameFillsTheClientArea) {
    // The outer size 648 x 267 leaves a client area of 640 x 240: twice the picture's width and
    // exactly its height.
    HWND sizable = make_window(WS_SYSMENU | WS_THICKFRAME, 0, CW_USEDEFAULT, CW_USEDEFAULT, 640 + 8,
                               240 + 19 + 8);
    ASSERT_NE(sizable, nullptr);
    ShowWindow(sizable, SW_SHOWDEFAULT);
    HDC sizableDc = GetDC(sizable);
    RECT client{};
    GetClientRect(sizable, &client);
    ASSERT_EQ(client.right, 640);
    ASSERT_EQ(client.bottom, 240);
    Description d = describe(frameWidth, -frameHeight);
    // As with the unscaled call, the result is the number of source rows, not of rows drawn.
    EXPECT_EQ(StretchDIBits(sizableDc, 0, 0, client.right, client.bottom, 0, 0, frameWidth,
                            frameHeight, frame.data(), info(d), DIB_RGB_COLORS, SRCCOPY),
              frameHeight);
    Capture c = capture(sizable);
    ASSERT_EQ(c.width, 640);
    // Samples are enough here. The odd step in x meets both columns made from a source column, and
    // x / 2 expects plain doubling: column 5 must show source column 2, not a blend with column 3.
    for (std::int32_t y = 0; y < 240; y += 7) {
        for (std::int32_t x = 0; x < 640; x += 5) {
            ASSERT_TRUE(shows(c.at(x, y), pattern(x / 2, y))) << x << "," << y;
        }
    }
}

TEST_F(SdlOutput, UnsupportedOrBadInputDrawsNothing) {
    struct Case {
        const char* name;
        Description d;
        UINT colorUse;
        UINT startScan;
        UINT scanLines;
    };
    // Each description from here to hugeHeight departs from the good one in a single respect, so a
    // case that draws points at the one check that let it through.
    Description wrongMasks = describe(frameWidth, -frameHeight);
    wrongMasks.masks[0] = 0x7C00;
    Description eightBit = describe(frameWidth, -frameHeight);
    eightBit.header.biBitCount = 8;
    Description plainRgb = describe(frameWidth, -frameHeight);
    plainRgb.header.biCompression = BI_RGB;
    Description shortHeader = describe(frameWidth, -frameHeight);
    // Shorter than the 40 bytes of BITMAPINFOHEADER, so the fields behind it could not be relied
    // on.
    shortHeader.header.biSize = 12;
    Description noWidth = describe(0, -frameHeight);
    // INT32_MIN has no positive counterpart in 32 bits, so taking the row count by negating this
    // height would overflow.
    Description hugeHeight = describe(frameWidth, INT32_MIN);
    Description good = describe(frameWidth, -frameHeight);
    const Case cases[] = {
        {"wrong masks", wrongMasks, DIB_RGB_COLORS, 0, frameHeight},
        {"8 bits", eightBit, DIB_RGB_COLORS, 0, frameHeight},
        {"no bit fields", plainRgb, DIB_RGB_COLORS, 0, frameHeight},
        {"short header", shortHeader, DIB_RGB_COLORS, 0, frameHeight},
        {"no width", noWidth, DIB_RGB_COLORS, 0, frameHeight},
        {"height out of range", hugeHeight, DIB_RGB_COLORS, 0, frameHeight},
        {"palette colours", good, 1, 0, frameHeight},
    };
    // Both output functions must refuse the same descriptions. StretchDIBits has no scan line
    // arguments, so the last two columns of the table reach only the first call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, frameWidth, frameHeight, 0, 0, c.startScan,
                                    c.scanLines, frame.data(), info(c.d), c.colorUse),
                  0);
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 10, 10, 0, 0, frameWidth, frameHeight, frame.data(),
                                info(c.d), c.colorUse, SRCCOPY),
                  0);
    }
    // Only whole pictures, not bands of scan lines.
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, frameWidth, frameHeight, 0, 0, 10, 20, frame.data(),
                                info(good), DIB_RGB_COLORS),
              0);
    // Even one line short of the picture's height counts as a band and is refused.
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, frameWidth, frameHeight, 0, 0, 0, frameHeight - 1,
                                frame.data(), info(good), DIB_RGB_COLORS),
              0);
    // Rectangles outside the picture, absurd sizes, other raster operations.
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 10, 10, 400, 0, 0, frameHeight, frame.data(), info(good),
                                DIB_RGB_COLORS),
              0);
    // The width is unsigned, and these bits read as a signed number are -1, so the size has to be
    // checked before it is used as one.
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 0xFFFFFFFFu, 10, 0, 0, 0, frameHeight, frame.data(),
                                info(good), DIB_RGB_COLORS),
              0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, INT32_MAX, INT32_MAX, 0, 0, frameWidth, frameHeight,
                            frame.data(), info(good), DIB_RGB_COLORS, SRCCOPY),
              0);
    // A negative width would ask for a mirrored picture, which is refused rather than drawn
    // unmirrored.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, -10, 10, 0, 0, frameWidth, frameHeight, frame.data(),
                            info(good), DIB_RGB_COLORS, SRCCOPY),
              0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 10, 10, 0, 0, frameWidth, frameHeight, frame.data(),
                            info(good), DIB_RGB_COLORS, 0x00EE0086),
              0);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, frameWidth, frameHeight, 0, 0, 0, frameHeight, nullptr,
                                info(good), DIB_RGB_COLORS),
              0);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, frameWidth, frameHeight, 0, 0, 0, frameHeight,
                                frame.data(), nullptr, DIB_RGB_COLORS),
              0);
    // Not one call above was acceptable, so a pixel that is not black would mean that a call
    // returned 0 and still drew.
    for (std::uint32_t pixel : capture(window).pixels) {
        ASSERT_EQ(pixel, 0xFF000000u);
    }
}

TEST_F(SdlOutput, ReleasedOrForeignContextDrawsNothing) {
    Description d = describe(frameWidth, -frameHeight);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    // A context can be released once; the second attempt finds nothing to release and returns 0,
    // as a null context does.
    EXPECT_EQ(ReleaseDC(window, dc), 0);
    EXPECT_EQ(ReleaseDC(window, nullptr), 0);
    EXPECT_EQ(blit_whole(d), 0);
    // Its address serves as a handle that is not null but was not handed out by GetDC, so a null
    // check alone would not refuse it.
    int notAContext = 0;
    EXPECT_EQ(SetDIBitsToDevice(reinterpret_cast<HDC>(&notAContext), 0, 0, frameWidth, frameHeight,
                                0, 0, 0, frameHeight, frame.data(), info(d), DIB_RGB_COLORS),
              0);
    EXPECT_EQ(SetDIBitsToDevice(nullptr, 0, 0, frameWidth, frameHeight, 0, 0, 0, frameHeight,
                                frame.data(), info(d), DIB_RGB_COLORS),
              0);
    for (std::uint32_t pixel : capture(window).pixels) {
        ASSERT_EQ(pixel, 0xFF000000u);
    }
}

// ---- Messages --------------------------------------------------------------------------

class SdlMessages : public ::testing::Test {
  protected:
    // Creating and showing the window may leave records and queued messages behind. Both are
    // removed last, so that a test starts with an empty list and an empty queue. drain does not
    // dispatch, so it adds no records itself.
    void SetUp() override {
        window = make_fixed_window();
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWDEFAULT);
        received.clear();
        drain();
    }

    // Takes what is queued, ending with a quit request of our own.
    static std::vector<MSG> drain() {
        // Without this GetMessageA would wait for ever once the queue is empty. The quit message
        // comes only after those already queued, so it cuts none of them off, and it ends the loop
        // without being added to the result.
        PostQuitMessage(0);
        std::vector<MSG> taken;
        MSG msg{};
        while (GetMessageA(&msg, nullptr, 0, 0) != 0) {
            taken.push_back(msg);
        }
        return taken;
    }

    // SDL events name their window by this number. The lookup result is used unchecked, so call
    // this only while the window exists.
    Uint32 sdl_id() const { return SDL_GetWindowID(layer_find_window(window)->sdlWindow); }

    HWND window = nullptr;
};

TEST_F(SdlMessages, KeysBecomeKeyOrSystemKeyMessages) {
    struct Case {
        const char* name;
        Uint32 type;
        SDL_Keycode key;
        Uint16 mod;
        Uint8 repeat;
        UINT message;
        WPARAM wParam;
        std::uint32_t lParam;
    };
    // In lParam the low bits hold the repeat count, 1 here. Bit 29 tells that Alt is held, bit 30
    // that the key was already down, bit 31 that it is being released. A release thus has 3u <<
    // 30, and with Alt 7u << 29. F10 is a system key even without Alt, so its bit 29 stays clear,
    // and Ctrl together with Alt makes an ordinary key message.
    const Case cases[] = {
        {"letter", SDL_KEYDOWN, SDLK_a, KMOD_NONE, 0, WM_KEYDOWN, 'A', 1},
        {"shifted letter", SDL_KEYDOWN, SDLK_q, KMOD_LSHIFT, 0, WM_KEYDOWN, 'Q', 1},
        {"escape", SDL_KEYDOWN, SDLK_ESCAPE, KMOD_NONE, 0, WM_KEYDOWN, 0x1B, 1},
        {"space", SDL_KEYDOWN, SDLK_SPACE, KMOD_NONE, 0, WM_KEYDOWN, 0x20, 1},
        {"repeat", SDL_KEYDOWN, SDLK_a, KMOD_NONE, 1, WM_KEYDOWN, 'A', 1u | 1u << 30},
        {"F10", SDL_KEYDOWN, SDLK_F10, KMOD_NONE, 0, WM_SYSKEYDOWN, 0x79, 1},
        {"Alt with a key", SDL_KEYDOWN, SDLK_x, KMOD_LALT, 0, WM_SYSKEYDOWN, 'X', 1u | 1u << 29},
        {"Alt alone", SDL_KEYDOWN, SDLK_LALT, KMOD_LALT, 0, WM_SYSKEYDOWN, 0x12, 1u | 1u << 29},
        {"Ctrl and Alt", SDL_KEYDOWN, SDLK_x, KMOD_LALT | KMOD_LCTRL, 0, WM_KEYDOWN, 'X', 1},
        {"release", SDL_KEYUP, SDLK_a, KMOD_NONE, 0, WM_KEYUP, 'A', 1u | 3u << 30},
        {"Alt release", SDL_KEYUP, SDLK_x, KMOD_RALT, 0, WM_SYSKEYUP, 'X', 1u | 7u << 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Event event{};
        event.type = c.type;
        event.key.type = c.type;
        event.key.windowID = sdl_id();
        event.key.state = c.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = c.repeat;
        event.key.keysym.sym = c.key;
        event.key.keysym.mod = c.mod;
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on failure, so testing for non-zero would not do.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        std::vector<MSG> taken = drain();
        // Also shows that the TranslateMessage call at the end of the previous round queued
        // nothing more, since such a message would turn up here.
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].hwnd, window);
        EXPECT_EQ(taken[0].message, c.message);
        EXPECT_EQ(taken[0].wParam, c.wParam);
        // LPARAM is signed and may be wider than 32 bits. Cutting it to 32 unsigned bits lets the
        // releases, which have bit 31 set, compare equal.
        EXPECT_EQ(static_cast<std::uint32_t>(taken[0].lParam), c.lParam);
        EXPECT_TRUE(TranslateMessage(&taken[0]));
    }
}

TEST_F(SdlMessages, CloseRequestsBecomeWmClose) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = sdl_id();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The first event names one window while the second concerns the whole program, yet the window
    // must get one WM_CLOSE from either. Since drain does not dispatch them, the window survives
    // the first round.
    for (SDL_Event event : {close, quit}) {
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        std::vector<MSG> taken = drain();
        std::size_t closes = 0;
        for (const MSG& msg : taken) {
            // Windows of earlier tests may still be open and be asked to close as well, so only
            // messages for this test's window count.
            if (msg.hwnd == window) {
                EXPECT_EQ(msg.message, WM_CLOSE);
                ++closes;
            }
        }
        EXPECT_EQ(closes, 1u);
    }
}

TEST_F(SdlMessages, QuitComesAfterTheQueuedMessagesAndCarriesItsCode) {
    EXPECT_TRUE(PostMessageA(window, WM_CHAR, 1, 0));
    // A message without a window is queued with the others and keeps its place among them.
    EXPECT_TRUE(PostMessageA(nullptr, WM_CHAR, 2, 0));
    PostQuitMessage(7);
    // Posted after the quit request but still delivered before it, because quitting waits until
    // the queue is empty.
    EXPECT_TRUE(PostMessageA(window, WM_CHAR, 3, 0));
    MSG msg{};
    for (WPARAM expected : {1u, 2u, 3u}) {
        ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
        EXPECT_EQ(msg.message, WM_CHAR);
        EXPECT_EQ(msg.wParam, expected);
    }
    // GetMessageA returns 0 for WM_QUIT, which is what ends a message loop, but it still fills in
    // msg, with the exit code in wParam.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(TranslateMessage(&msg));
}

TEST_F(SdlMessages, FiltersPickTheirMessagesFirst) {
    PostMessageA(window, WM_CHAR, 1, 0);
    PostMessageA(window, WM_KEYDOWN, 2, 0);
    PostMessageA(nullptr, WM_KEYDOWN, 3, 0);
    MSG msg{};
    // With both bounds on WM_KEYDOWN the older WM_CHAR is passed over and stays queued. Bounds of
    // 0 and 0 then mean no filter, so the oldest message, 1, comes next and 3 is left for drain.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 1u);
    std::vector<MSG> rest = drain();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].wParam, 3u);
}

TEST_F(SdlMessages, DispatchDeliversToTheWindowProcedure) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = WM_KEYDOWN;
    msg.wParam = 'A';
    msg.lParam = 1;
    // The message is built by hand and does not go through the queue, so this checks only the way
    // from dispatching to the window procedure.
    DispatchMessageA(&msg);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].window, window);
    EXPECT_EQ(received[0].message, WM_KEYDOWN);
    EXPECT_EQ(received[0].wParam, 'A');
    EXPECT_EQ(received[0].lParam, 1);
}

TEST_F(SdlMessages, DefaultCloseDestroysTheWindowAfterWmDestroy) {
    // Taken while the window exists, to be tried again after its end: destroying the window must
    // also put an end to contexts still held for it.
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    MSG msg{};
    msg.hwnd = window;
    msg.message = WM_CLOSE;
    // Both records come from this one call: the procedure notes WM_CLOSE, and its default handling
    // destroys the window, which calls the procedure again with WM_DESTROY before returning.
    DispatchMessageA(&msg);
    // WM_CLOSE, then WM_DESTROY while the window still exists.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_CLOSE);
    EXPECT_EQ(received[1].message, WM_DESTROY);
    EXPECT_TRUE(received[1].clientRectDuring);

    // Then it is gone: nothing reaches it and nothing draws on it.
    RECT rect{};
    EXPECT_FALSE(GetClientRect(window, &rect));
    // The same message to the same handle, now dead. The count of 2 shows that the procedure was
    // not called a third time.
    DispatchMessageA(&msg);
    EXPECT_EQ(received.size(), 2u);
    EXPECT_FALSE(PostMessageA(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(GetDC(window), nullptr);
    EXPECT_FALSE(ShowWindow(window, SW_SHOWDEFAULT));
    std::vector<std::uint16_t> frame = pattern_frame();
    Description d = describe(frameWidth, -frameHeight);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, frameWidth, frameHeight, 0, 0, 0, frameHeight,
                                frame.data(), info(d), DIB_RGB_COLORS),
              0);
    // Goes straight to the default handling, past the dispatcher's own check. A second close must
    // not send another WM_DESTROY, as the count below confirms.
    EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(SdlMessages, BadHandlesAreRefused) {
    int notAWindow = 0;
    // Not null, but not a handle that CreateWindowExA returned, so it can be refused only by
    // comparing it with the windows that exist.
    HWND bogus = reinterpret_cast<HWND>(&notAWindow);
    RECT rect{};
    EXPECT_FALSE(GetClientRect(bogus, &rect));
    // Here the window is good and the rectangle is missing, which must fail in the same way.
    EXPECT_FALSE(GetClientRect(window, nullptr));
    EXPECT_FALSE(PostMessageA(bogus, WM_CLOSE, 0, 0));
    EXPECT_EQ(GetDC(bogus), nullptr);
    EXPECT_EQ(ReleaseDC(bogus, nullptr), 0);
    EXPECT_FALSE(ShowWindow(bogus, SW_SHOWDEFAULT));
    // A missing MSG gives -1 at once instead of waiting. That differs from the 0 for quitting, so
    // a loop that tests only for non-zero would go on.
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
    MSG toBogus{};
    toBogus.hwnd = bogus;
    toBogus.message = WM_KEYDOWN;
    EXPECT_EQ(DispatchMessageA(&toBogus), 0);
    EXPECT_TRUE(received.empty());
}
