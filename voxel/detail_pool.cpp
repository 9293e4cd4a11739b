// The detail frame's thread pool, lock-free: the frame is handed out by
// one atomic word that holds the frame's number, the next band's first
// column and the frame's width, so that a thread that wakes late for a
// frame can take no band of it, nor of the next, and a frame waits only for
// the bands taken, never for a thread that took none. Threads that find no
// frame spin a moment (frames come back to back, and a sleeping thread
// takes longer to wake than a band takes to draw), then sleep in the
// atomic's wait (a futex on Linux), which costs the caller nothing while
// nobody sleeps.
#include "voxel/detail_pool.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Columns a band: a tile, a multiple of the group and of 16 pixels, so that
// two threads never write the same 64-byte cache line of a row. The last
// bands of a frame are a group, so that the threads end closer together.
static constexpr std::int32_t band_columns = detail_tile_columns;
static constexpr std::int32_t tail_band_columns = detail_group_columns;

// How long a thread spins for the next frame, or the caller for the last
// bands, before it sleeps.
static constexpr std::chrono::microseconds spin_time{200};

namespace {

struct Pool {
    std::atomic<std::uint64_t> bands{0};  // the hand-out word
    std::atomic<std::uint32_t> posted{0}; // frames handed out so far, wrapping
    std::atomic<bool> ending{false};      // set with a last post: workers return
    std::atomic<std::int32_t> drawn{0};   // columns of this frame drawn so far
    // Written by the caller before a frame is posted, read by a thread only
    // once it has taken a band of that frame, and not written again until
    // every band is drawn.
    const DetailView* view = nullptr;
    std::uint32_t* pixels = nullptr;
    std::int32_t threads = 1; // the caller included; set before any worker starts
    std::vector<std::thread> workers;
    std::unique_ptr<DetailScratch[]> scratch; // one per thread, the caller's first
};

} // namespace

// The hand-out word: frame number (32 bits), next band's first column and
// the width (16 bits each; widths are at most 3840).
static constexpr std::uint64_t hand_out(std::uint32_t frame, std::int32_t next,
                                        std::int32_t width) {
    return std::uint64_t{frame} << 32 | static_cast<std::uint64_t>(next) << 16 |
           static_cast<std::uint64_t>(width);
}
static constexpr std::uint32_t frame_of(std::uint64_t word) {
    return static_cast<std::uint32_t>(word >> 32);
}
static constexpr std::int32_t next_of(std::uint64_t word) {
    return static_cast<std::int32_t>((word >> 16) & 0xFFFFu);
}
static constexpr std::int32_t width_of(std::uint64_t word) {
    return static_cast<std::int32_t>(word & 0xFFFFu);
}

static Pool* pool = nullptr;

static void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until done() holds or spin_time has passed; true when it holds.
template <typename Done> static bool spin_briefly(Done done) {
    const auto until = std::chrono::steady_clock::now() + spin_time;
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            if (done()) {
                return true;
            }
            relax();
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
    }
}

// Takes and draws bands of frame `frame` until none is left.
static void draw_bands(Pool& p, std::uint32_t frame, DetailScratch& scratch) {
    std::uint64_t word = p.bands.load(std::memory_order_acquire);
    for (;;) {
        const std::int32_t first = next_of(word);
        const std::int32_t width = width_of(word);
        if (frame_of(word) != frame || first >= width) {
            return;
        }
        // The last band a thread each is a tail band.
        const std::int32_t size =
            first < width - p.threads * tail_band_columns ? band_columns : tail_band_columns;
        const std::int32_t end = first + size < width ? first + size : width;
        if (!p.bands.compare_exchange_weak(word, hand_out(frame, end, width),
                                           std::memory_order_acquire, std::memory_order_acquire)) {
            continue; // word holds what another thread left
        }
        detail_draw_columns(*p.view, p.pixels, first, end, scratch);
        const std::int32_t before = p.drawn.fetch_add(end - first, std::memory_order_acq_rel);
        if (before + (end - first) == width) {
            p.drawn.notify_one();
        }
        word = p.bands.load(std::memory_order_acquire);
    }
}

static void run_worker(Pool& p, std::size_t index) {
    std::uint32_t seen = 0;
    for (;;) {
        if (!spin_briefly([&] { return p.posted.load(std::memory_order_acquire) != seen; })) {
            p.posted.wait(seen, std::memory_order_acquire);
        }
        seen = p.posted.load(std::memory_order_acquire);
        if (p.ending.load(std::memory_order_acquire)) {
            return;
        }
        draw_bands(p, seen, p.scratch[index]);
    }
}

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
    p->threads = static_cast<std::int32_t>(threads);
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
    const std::uint32_t frame = p.posted.load(std::memory_order_relaxed) + 1u;
    p.view = &view;
    p.pixels = pixels;
    p.drawn.store(0, std::memory_order_relaxed);
    p.bands.store(hand_out(frame, 0, view.width), std::memory_order_release);
    p.posted.store(frame, std::memory_order_release);
    p.posted.notify_all();
    draw_bands(p, frame, p.scratch[0]);
    const auto complete = [&] { return p.drawn.load(std::memory_order_acquire) == view.width; };
    if (spin_briefly(complete)) {
        return;
    }
    for (std::int32_t drawn = p.drawn.load(std::memory_order_acquire); drawn != view.width;
         drawn = p.drawn.load(std::memory_order_acquire)) {
        p.drawn.wait(drawn, std::memory_order_acquire);
    }
}

void detail_pool_stop() {
    if (pool == nullptr) {
        return;
    }
    pool->ending.store(true, std::memory_order_release);
    pool->posted.fetch_add(1u, std::memory_order_release);
    pool->posted.notify_all();
    for (std::thread& worker : pool->workers) {
        worker.join();
    }
    delete pool;
    pool = nullptr;
}
