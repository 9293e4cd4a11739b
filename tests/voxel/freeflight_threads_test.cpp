// The held keys cross from the window procedure's thread to the render
// thread while frames are drawn: run under ThreadSanitizer.
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include "tests/voxel/flight_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace flighttest;

TEST(FreeFlightThreads, KeysGoDownAndUpWhileTheRenderThreadFlies) {
    HillyScene scene;
    std::string message;
    ASSERT_TRUE(freeflight_configure({}, message)) << message;
    ASSERT_TRUE(freeflight_begin("keys2.txt", message)) << message;
    std::atomic<bool> flying{true};
    std::atomic<int> frames{0};
    std::thread render([&flying, &frames] {
        std::uint32_t now = 0;
        while (flying.load()) {
            freeflight_frame(now);
            now += 7;
            frames.fetch_add(1);
        }
    });
    // Keys change all through at least 20 frames.
    for (int i = 0; i < 2000 || frames.load() < 20; ++i) {
        freeflight_key(i % 2 == 0 ? 'W' : VK_LEFT, true);
        freeflight_key('Q', i % 3 == 0);
        freeflight_key(i % 2 == 0 ? VK_LEFT : 'W', false);
    }
    freeflight_key('W', true);
    flying.store(false);
    render.join();
    // After the join the state is the main thread's to read.
    const FlightState& state = freeflight_state();
    EXPECT_GT(state.time, 0u);
    EXPECT_LE(state.speed, flight_speed_max);
}

} // namespace
