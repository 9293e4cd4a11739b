/*
 * Waits by polling the backend's count of presented frames; a key event is queued first and given
 * a pause before that same wait.
 */
#include "tests/voxel/host_support.h"

#include <chrono>
#include <thread>

namespace hosttest {

using namespace std::chrono_literals;

HINSTANCE const instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x4000});

HeadlessState after_frames() {
    const std::uint64_t seen = headless_state().presented;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Running into the deadline raises no failure: the state is returned just the same.
    while (headless_state().presented < seen + 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    return headless_state();
}

HeadlessState after_key(SeamEventKind kind, std::uint32_t vk) {
    headless_push_event(SeamEvent{kind, vk, false, 0, 0});
    std::this_thread::sleep_for(60ms);
    return after_frames();
}

} // namespace hosttest
