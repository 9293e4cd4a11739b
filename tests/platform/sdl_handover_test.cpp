// The frame hand-over between a render thread and the main thread of the SDL
// backend, under SDL's dummy video driver. Meant for ThreadSanitizer as much
// as for its own check: every frame shown is one whole frame, never parts of
// two, while the main thread sleeps and waits for events.
#include "tests/platform/sdl_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace {

// Full or empty channels: every widening shows them the same.
constexpr std::uint16_t colours[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};

TEST(SdlHandover, FramesShownAreWholeWhileTheMainThreadSleepsAndWaits) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_GT(seam_open_window(320, 240, "Hand-over", false), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> frames{0};
    // Uniform frames back to back, each in the next colour, as the demo's
    // frame loop draws them: no pacing.
    std::thread render([&] {
        std::vector<std::uint16_t> frame(320 * 240);
        for (std::size_t n = 0; !stop; ++n) {
            std::fill(frame.begin(), frame.end(), colours[n % 4]);
            seam_present(frame.data(), SeamRect{0, 0, 320, 240});
            frames.fetch_add(1);
        }
    });

    std::set<std::uint32_t> seen;
    for (int round = 0; round < 40 || seen.size() < 2; ++round) {
        if (round % 2 == 0) {
            seam_sleep(2);
        } else {
            SeamEvent event{};
            seam_next_event(&event, 2);
        }
        std::vector<std::uint32_t> pixels;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(sdl_capture(&pixels, &width, &height));
        ASSERT_EQ(width, 320);
        ASSERT_EQ(height, 240);
        if (frames.load() == 0) {
            continue;
        }
        for (std::uint32_t pixel : pixels) {
            ASSERT_EQ(pixel, pixels[0]) << "a torn frame";
        }
        seen.insert(pixels[0]);
    }
    stop = true;
    render.join();
    EXPECT_GE(seen.size(), 2u);
}

} // namespace
