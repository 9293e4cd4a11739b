// Frames presented from a render thread in a scaled mode while the main
// thread takes resize events: each frame is stretched over one whole client
// size, never the width of one and the height of another (and, under
// ThreadSanitizer, without a race).
#include "demosys/demosys.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

LRESULT CALLBACK plain_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Takes input until the end mark scripted after the resize.
void resize_to(std::int32_t width, std::int32_t height) {
    headless_push_event(SeamEvent{SeamEventKind::resize, 0, false, width, height});
    headless_push_event(SeamEvent{SeamEventKind::key_up, 0xFE, false, 0, 0});
    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) != 0 && msg.wParam != 0xFE) {
    }
}

TEST(PresentationThreads, RenderThreadFramesFollowWholeClientSizes) {
    headless_reset();
    ASSERT_EQ(InitGraphic(), 1);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = plain_procedure;
    windowClass.lpszClassName = "demo";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    DemoHWND = CreateWindowExA(0, "demo", "", WS_POPUP, 1, 1, 640, 240, nullptr, nullptr, nullptr,
                               nullptr);
    DemoHDC = GetDC(DemoHWND);
    ASSERT_NE(DemoHDC, nullptr);
    Fenster_Modus = 1;

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread render([&] {
        const std::vector<std::uint16_t> frame(320 * 240);
        for (int i = 0; i < 300; ++i) {
            BlitGraphic(frame.data());
            SeamRect d = headless_state().destination;
            bool whole =
                (d.width == 640 && d.height == 240) || (d.width == 1280 && d.height == 480);
            torn += whole ? 0 : 1;
        }
        done = true;
    });
    for (bool wide = true; !done; wide = !wide) {
        resize_to(wide ? 1280 : 640, wide ? 480 : 240);
    }
    render.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(headless_state().presented, 300u);
    DemoHWND = nullptr;
    DemoHDC = nullptr;
    Fenster_Modus = 0;
    CloseGraphic();
}

} // namespace
