// Frames presented from a render thread while the main thread reads the
// recording and resizes the window: the stand-in's log must stay whole and
// in order (run under ThreadSanitizer).
#include "demosys/demosys.h"
#include "platform/recording/recording.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(PresentationThreads, RenderThreadFramesAreLoggedWhole) {
    recording::reset();
    ASSERT_EQ(InitGraphic(), 1);
    DemoHWND = reinterpret_cast<HWND>(std::uintptr_t{0x3D00});
    DemoHDC = reinterpret_cast<HDC>(std::uintptr_t{0xDC00});
    Fenster_Modus = 1;
    const std::vector<std::uint16_t> frame(320 * 240);
    constexpr int frames = 300;

    std::atomic<bool> done{false};
    std::thread render([&] {
        for (int i = 0; i < frames; ++i) {
            BlitGraphic(frame.data());
        }
        done = true;
    });
    bool wide = false;
    while (!done) {
        recording::set_client_rect({0, 0, wide ? 1280 : 640, 240});
        wide = !wide;
        (void)recording::calls();
    }
    render.join();

    const auto log = recording::calls();
    ASSERT_EQ(log.size(), 2u * frames);
    for (std::size_t i = 0; i < log.size(); i += 2) {
        ASSERT_EQ(log[i].name, "GetClientRect") << i;
        ASSERT_EQ(log[i + 1].name, "StretchDIBits") << i;
        const std::intptr_t width = log[i + 1].args[3];
        ASSERT_TRUE(width == 640 || width == 1280 || width == 320) << width;
    }
    DemoHWND = nullptr;
    DemoHDC = nullptr;
    Fenster_Modus = 0;
    CloseGraphic();
    recording::reset();
}

} // namespace
