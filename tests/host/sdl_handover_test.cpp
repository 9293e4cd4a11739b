// The frame hand-over between a render thread and the presenting main thread,
// under SDL's dummy video driver. Meant for ThreadSanitizer as much as for
// its own checks: every shown frame is one whole frame, never parts of two.
#include "platform/sdl/sdl_layer.h"
#include "tests/host/sdl_picture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace {

const bool dummyVideo = (setenv("SDL_VIDEODRIVER", "dummy", 1), true);

constexpr std::int32_t frameWidth = 320;
constexpr std::int32_t frameHeight = 240;
// Full or empty channels: every widening shows them the same.
constexpr std::uint16_t colours[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};

struct RenderThread {
    HWND window = nullptr;
    HDC dc = nullptr;
    Description description = describe(frameWidth, -frameHeight);
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(frameWidth * frameHeight);
    std::atomic<long> frames{0};
    std::atomic<bool> postNow{false};
    std::atomic<bool> resizing{false};
    long framesAfterPost = 0; // plain: the main thread reads it once the thread is stopped
    RECT lastClient{};
};

LRESULT plain_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND make_window(DWORD style, std::int32_t width, std::int32_t height) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = plain_procedure;
        windowClass.lpszClassName = "handover";
        registered = RegisterClassA(&windowClass) != 0;
    }
    HWND window = CreateWindowExA(0, "handover", "Hand-over", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  width, height, nullptr, nullptr, nullptr, nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOWDEFAULT);
    }
    return window;
}

// Draws uniform frames back to back, each in the next colour, as the demo's
// frame loop does: no pacing.
void draw_frames(void* arg) {
    RenderThread* r = static_cast<RenderThread*>(arg);
    bool posted = false;
    for (std::size_t n = 0;; ++n) {
        std::fill(r->frame.begin(), r->frame.end(), colours[n % 4]);
        SetDIBitsToDevice(r->dc, 0, 0, frameWidth, frameHeight, 0, 0, 0, frameHeight,
                          r->frame.data(), info(r->description), DIB_RGB_COLORS);
        r->frames.fetch_add(1);
        if (posted) {
            ++r->framesAfterPost;
        } else if (r->postNow.load()) {
            PostMessageA(r->window, WM_CHAR, 42, 0);
            posted = true;
        }
    }
}

// Reads the client size while the main thread resizes the window.
void watch_client_size(void* arg) {
    RenderThread* r = static_cast<RenderThread*>(arg);
    for (;;) {
        RECT client{};
        GetClientRect(r->window, &client);
        r->lastClient = client;
        r->frames.fetch_add(1);
    }
}

} // namespace

TEST(SdlHandover, PresentedFramesAreWholeWhileTheMainThreadSleepsAndWaits) {
    ASSERT_TRUE(dummyVideo);
    RenderThread r;
    r.window = make_window(WS_SYSMENU, 320 + 6, 240 + 19 + 6); // client 320 x 240
    ASSERT_NE(r.window, nullptr);
    r.dc = GetDC(r.window);

    HANDLE thread = _beginthread(draw_frames, 1048576, &r);
    ASSERT_NE(thread, nullptr);

    std::set<std::uint32_t> seen;
    for (int capture = 0; capture < 40 || seen.size() < 2; ++capture) {
        Sleep(2); // presents while it sleeps
        std::vector<std::uint32_t> pixels;
        std::int32_t width = 0;
        std::int32_t height = 0;
        ASSERT_TRUE(layer_capture(r.window, &pixels, &width, &height));
        ASSERT_EQ(width, frameWidth);
        ASSERT_EQ(height, frameHeight);
        if (r.frames.load() == 0) {
            continue;
        }
        for (std::uint32_t pixel : pixels) {
            ASSERT_EQ(pixel, pixels[0]) << "a torn frame";
        }
        seen.insert(pixels[0]);
    }
    EXPECT_GE(seen.size(), 2u);

    // A post from the render thread wakes the main thread in GetMessageA.
    r.postNow = true;
    MSG msg{};
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, r.window);
    EXPECT_EQ(msg.message, WM_CHAR);
    EXPECT_EQ(msg.wParam, 42u);

    // Stopped at its next bitmap output; from then on it runs nothing (and
    // touching its plain counter is no race).
    EXPECT_TRUE(TerminateThread(thread, 5));
    long framesAtStop = r.frames.load();
    r.framesAfterPost = -1;
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(ReleaseDC(r.window, r.dc), 1);
    DefWindowProcA(r.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(r.frames.load(), framesAtStop);
}

TEST(SdlHandover, ClientSizeFollowsResizingWhileAnotherThreadReadsIt) {
    RenderThread r;
    r.window = make_window(WS_SYSMENU | WS_THICKFRAME, 328, 266);
    ASSERT_NE(r.window, nullptr);
    HANDLE thread = _beginthread(watch_client_size, 0, &r);
    ASSERT_NE(thread, nullptr);
    SDL_Window* sdlWindow = layer_find_window(r.window)->sdlWindow;
    const int sizes[][2] = {{640, 480}, {200, 100}, {321, 239}};
    for (const auto& size : sizes) {
        SDL_SetWindowSize(sdlWindow, size[0], size[1]);
        layer_pump_events(0); // takes the resize events
        RECT client{};
        ASSERT_TRUE(GetClientRect(r.window, &client));
        EXPECT_EQ(client.right, size[0]);
        EXPECT_EQ(client.bottom, size[1]);
        // Two whole reads on the other thread since the resize.
        long before = r.frames.load();
        while (r.frames.load() < before + 2) {
            std::this_thread::yield();
        }
    }
    EXPECT_TRUE(TerminateThread(thread, 0));
    // The other thread saw the last size, whole.
    EXPECT_EQ(r.lastClient.right, 321);
    EXPECT_EQ(r.lastClient.bottom, 239);
    DefWindowProcA(r.window, WM_CLOSE, 0, 0);
}
