// The detail frame on a pool of threads: the same pixels for 1, 2 and 7
// threads, smooth and not, at sizes whose width is no multiple of a band
// (so the last band is short and band edges fall everywhere), and a frame
// that allocates nothing once the pool runs. This binary links the
// allocation counter.
#include "tests/support/scene_writer.h"
#include "tests/voxel/allocation_count.h"
#include "voxel/detail_pool.h"
#include "voxel/voxel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using alloccount::allocations;

namespace {

class DetailPool : public ::testing::Test {
  protected:
    void SetUp() override {
        scenetest::init_graphics_once();
        scenetest::WorkingDirectory in(KORVENT_DEFAULT_SCENE);
        SceneError error;
        ASSERT_EQ(scene_load("keys2.txt", error), 1) << error.text;
    }
    void TearDown() override {
        detail_pool_stop();
        scene_unload();
    }

    // The frames at a few moments of the flight, each over the one before.
    std::vector<std::uint32_t> frames(std::size_t threads, std::int32_t w, std::int32_t h,
                                      bool smooth) {
        EXPECT_TRUE(detail_view_set(*view, w, h, smooth));
        EXPECT_TRUE(detail_pool_start(threads));
        const auto pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        std::vector<std::uint32_t> all;
        std::vector<std::uint32_t> frame(pixels, 0u);
        for (const float t : {0.0f, 12500.5f, 43750.0f, 77777.0f}) {
            ZeichneVoxel(t);
            detail_pool_draw(*view, frame.data());
            all.insert(all.end(), frame.begin(), frame.end());
        }
        detail_pool_stop();
        return all;
    }

    std::unique_ptr<DetailView> view = std::make_unique<DetailView>();
};

TEST_F(DetailPool, ThreadsSameFrameForOneTwoAndSevenThreads) {
    const int sizes[][2] = {{320, 240}, {1000, 563}, {1920, 1080}};
    for (const auto& size : sizes) {
        for (const bool smooth : {true, false}) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " smooth " << smooth);
            const std::vector<std::uint32_t> one = frames(1, size[0], size[1], smooth);
            // Compared whole: a seam between bands would differ from one thread's columns.
            EXPECT_TRUE(frames(2, size[0], size[1], smooth) == one);
            EXPECT_TRUE(frames(7, size[0], size[1], smooth) == one);
        }
    }
}

TEST_F(DetailPool, ThreadsFrameAllocatesNothing) {
    ASSERT_TRUE(detail_view_set(*view, 1280, 720, true));
    ASSERT_TRUE(detail_pool_start(4));
    std::vector<std::uint32_t> frame(1280 * 720, 0u);
    ZeichneVoxel(0.0f);
    detail_pool_draw(*view, frame.data()); // the first frame, as any other
    const long before = allocations.load();
    for (int i = 0; i < 20; ++i) {
        ZeichneVoxel(static_cast<float>(i) * 4000.0f);
        detail_pool_draw(*view, frame.data());
    }
    EXPECT_EQ(allocations.load() - before, 0);
    // The count sees what is taken here, so the test above can fail.
    const long counted_before = allocations.load();
    const auto probe = std::make_unique<std::vector<int>>(3);
    EXPECT_GE(allocations.load() - counted_before, 2);
}

TEST_F(DetailPool, ThreadsStartRefusesNoThreadsOrTooMany) {
    EXPECT_FALSE(detail_pool_start(0));
    EXPECT_FALSE(detail_pool_start(detail_pool_most_threads + 1));
    EXPECT_TRUE(detail_pool_start(detail_pool_most_threads));
}

} // namespace
