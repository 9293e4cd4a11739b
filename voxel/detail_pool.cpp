// The detail frame's thread pool. One mutex guards the frame's hand-out;
// workers sleep on one condition until a frame (or the end) comes, the
// caller on another until every band is drawn. Bands are taken by an
// atomic counter, without the lock.
#include "voxel/detail_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// Columns a band: a tile, a multiple of the group and of 16 pixels, so that
// two threads never write the same 64-byte cache line of a row.
static constexpr std::int32_t band_columns = detail_tile_columns;

namespace {

struct Pool {
    std::mutex lock;
    std::condition_variable frame_ready; // workers wait for a frame or the end
    std::condition_variable frame_done;  // the caller waits for the workers
    std::uint64_t frame = 0;             // guarded by lock: frames handed out so far
    bool ending = false;                 // guarded by lock
    std::size_t working = 0;             // guarded by lock: workers still on the frame
    const DetailView* view = nullptr;    // set under lock before each frame
    std::uint32_t* pixels = nullptr;
    std::atomic<std::int32_t> next_band{0};
    // Mirrors of frame and working that the threads watch a moment before
    // they sleep: frames come back to back, and waking a sleeping thread
    // takes longer than a frame's share of a band.
    std::atomic<std::uint64_t> posted{0};
    std::atomic<std::size_t> unfinished{0};
    std::vector<std::thread> workers;
    std::unique_ptr<DetailScratch[]> scratch; // one per thread, the caller's first
};

Pool* pool = nullptr;

void draw_bands(Pool& p, DetailScratch& scratch) {
    const DetailView& view = *p.view;
    for (;;) {
        const std::int32_t first = p.next_band.fetch_add(band_columns, std::memory_order_relaxed);
        if (first >= view.width) {
            return;
        }
        const std::int32_t end =
            first + band_columns < view.width ? first + band_columns : view.width;
        detail_draw_columns(view, p.pixels, first, end, scratch);
    }
}

// Yields until done() holds or a short while has passed; the caller then
// waits under the lock as before, which settles it either way.
template <typename Done> void watch_briefly(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
}

void run_worker(Pool& p, std::size_t index) {
    std::uint64_t seen = 0;
    for (;;) {
        watch_briefly([&] { return p.posted.load(std::memory_order_relaxed) != seen; });
        {
            std::unique_lock<std::mutex> held(p.lock);
            p.frame_ready.wait(held, [&] { return p.ending || p.frame != seen; });
            if (p.ending) {
                return;
            }
            seen = p.frame;
        }
        draw_bands(p, p.scratch[index]);
        std::lock_guard<std::mutex> held(p.lock);
        p.unfinished.fetch_sub(1, std::memory_order_relaxed);
        if (--p.working == 0) {
            p.frame_done.notify_one();
        }
    }
}

} // namespace

bool detail_pool_start(std::size_t threads) {
    detail_pool_stop();
    if (threads < 1 || threads > detail_pool_most_threads) {
        return false;
    }
    auto* p = new (std::nothrow) Pool;
    if (p == nullptr) {
        return false;
    }
    p->scratch.reset(new (std::nothrow) DetailScratch[threads]());
    if (p->scratch == nullptr) {
        delete p;
        return false;
    }
    pool = p;
    try {
        p->workers.reserve(threads - 1);
        for (std::size_t i = 1; i < threads; ++i) {
            p->workers.emplace_back(run_worker, std::ref(*p), i);
        }
    } catch (...) {
        detail_pool_stop();
        return false;
    }
    return true;
}

void detail_pool_draw(const DetailView& view, std::uint32_t* pixels) {
    Pool& p = *pool;
    {
        std::lock_guard<std::mutex> held(p.lock);
        p.view = &view;
        p.pixels = pixels;
        p.next_band.store(0, std::memory_order_relaxed);
        p.working = p.workers.size();
        p.unfinished.store(p.working, std::memory_order_relaxed);
        ++p.frame;
        p.posted.store(p.frame, std::memory_order_relaxed);
    }
    p.frame_ready.notify_all();
    draw_bands(p, p.scratch[0]);
    watch_briefly([&] { return p.unfinished.load(std::memory_order_relaxed) == 0; });
    std::unique_lock<std::mutex> held(p.lock);
    p.frame_done.wait(held, [&] { return p.working == 0; });
}

void detail_pool_stop() {
    if (pool == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> held(pool->lock);
        pool->ending = true;
    }
    pool->frame_ready.notify_all();
    for (std::thread& worker : pool->workers) {
        worker.join();
    }
    delete pool;
    pool = nullptr;
}
