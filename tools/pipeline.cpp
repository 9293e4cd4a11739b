// The frame pipeline: one mutex guards the queues between the stages; each
// stage waits on its own condition.
#include "tools/pipeline.h"

#include "tools/progress.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Queue = std::deque<std::pair<std::size_t, std::size_t>>; // {frame, slot}

struct Pipeline {
    std::mutex lock;
    std::condition_variable slot_freed; // the caller waits for a free slot or the end
    std::condition_variable produced;   // workers wait for a frame to work on
    std::condition_variable worked;     // the finishing thread waits for the next frame
    std::vector<std::size_t> free_slots;
    Queue to_work;
    Queue to_finish;
    std::size_t next_to_finish = 0;
    std::size_t produced_count = 0; // frames handed to the workers
    std::size_t settled = 0;        // of those: through every stage, failed, or dropped
    std::size_t done = 0;           // through every stage
    bool producing = true;
    bool finisher_gone = false;
    bool failed = false;
    std::size_t failed_frame = 0; // the earliest frame that failed
    std::string reason;
};

} // namespace

// With the lock held: a frame failed. The earliest failing frame's reason is
// the one reported; frames after it are dropped, frames before it still go
// through, as they would have before it in a run on one thread.
static void fail(Pipeline& p, std::size_t frame, std::string reason) {
    if (!p.failed || frame < p.failed_frame) {
        p.failed_frame = frame;
        p.reason = std::move(reason);
    }
    p.failed = true;
    p.slot_freed.notify_all();
    p.produced.notify_all();
    p.worked.notify_all();
}

static bool dropped(const Pipeline& p, std::size_t frame) {
    return p.failed && frame > p.failed_frame;
}

// With the lock held: a frame leaves the pipeline (done or not).
static void settle(Pipeline& p, std::size_t slot, bool through) {
    p.free_slots.push_back(slot);
    ++p.settled;
    if (through) {
        ++p.done;
    }
    p.slot_freed.notify_all();
}

static void run_worker(Pipeline& p, const PipelineStages& stages, std::size_t worker) {
    std::unique_lock<std::mutex> held(p.lock);
    for (;;) {
        p.produced.wait(held, [&] { return !p.to_work.empty() || !p.producing; });
        if (p.to_work.empty()) {
            return; // nothing more will come
        }
        const auto [frame, slot] = p.to_work.front();
        p.to_work.pop_front();
        if (dropped(p, frame)) {
            settle(p, slot, false);
            continue;
        }
        held.unlock();
        std::string reason;
        const bool ok = stages.work(frame, slot, worker, reason);
        held.lock();
        if (!ok) {
            fail(p, frame, std::move(reason));
            settle(p, slot, false);
        } else if (!stages.finish) {
            settle(p, slot, true);
        } else if (dropped(p, frame) || p.finisher_gone) {
            settle(p, slot, false);
        } else {
            p.to_finish.emplace_back(frame, slot);
            p.worked.notify_all();
        }
    }
}

// Takes the frame next in order from to_finish, if it is there.
static bool take_next(Pipeline& p, std::size_t& slot) {
    for (auto it = p.to_finish.begin(); it != p.to_finish.end(); ++it) {
        if (it->first == p.next_to_finish) {
            slot = it->second;
            p.to_finish.erase(it);
            return true;
        }
    }
    return false;
}

static void run_finisher(Pipeline& p, const PipelineStages& stages, std::size_t count) {
    std::unique_lock<std::mutex> held(p.lock);
    while (p.next_to_finish < count) {
        std::size_t slot = 0;
        bool next = false;
        p.worked.wait(held, [&] {
            next = take_next(p, slot);
            return next || (p.failed && p.next_to_finish >= p.failed_frame);
        });
        if (!next) {
            break; // the frames before the failure are finished
        }
        const std::size_t frame = p.next_to_finish;
        held.unlock();
        std::string reason;
        const bool ok = stages.finish(frame, slot, reason);
        held.lock();
        ++p.next_to_finish;
        if (!ok) {
            fail(p, frame, std::move(reason));
            settle(p, slot, false);
            break;
        }
        settle(p, slot, true);
    }
    p.finisher_gone = true;
    for (const auto& waiting : p.to_finish) {
        settle(p, waiting.second, false);
    }
    p.to_finish.clear();
}

static constexpr auto progress_interval = std::chrono::milliseconds(100);

static void report(const PipelineStages& stages, std::size_t done) {
    if (stages.progress) {
        stages.progress(done);
    }
}

// With the lock held: waits a little for a change, then reports progress.
static void wait_and_report(Pipeline& p, std::unique_lock<std::mutex>& held,
                            const PipelineStages& stages) {
    p.slot_freed.wait_for(held, progress_interval);
    const std::size_t done = p.done;
    held.unlock();
    report(stages, done);
    held.lock();
}

// The caller's stage: every frame in order, each into a free slot.
static void run_producer(Pipeline& p, const PipelineStages& stages, std::size_t count) {
    std::unique_lock<std::mutex> held(p.lock);
    for (std::size_t frame = 0; frame < count && !p.failed; ++frame) {
        while (!p.failed && p.free_slots.empty()) {
            wait_and_report(p, held, stages);
        }
        if (p.failed) {
            break;
        }
        const std::size_t slot = p.free_slots.back();
        p.free_slots.pop_back();
        const std::size_t done = p.done;
        held.unlock();
        report(stages, done);
        std::string reason;
        const bool ok = stages.produce(frame, slot, reason);
        held.lock();
        if (!ok) {
            fail(p, frame, std::move(reason));
            p.free_slots.push_back(slot);
            break;
        }
        p.to_work.emplace_back(frame, slot);
        ++p.produced_count;
        p.produced.notify_one();
    }
    p.producing = false;
    p.produced.notify_all();
    p.worked.notify_all();
    while (p.settled < p.produced_count) {
        wait_and_report(p, held, stages);
        p.worked.notify_all();
    }
}

bool pipeline_run(std::size_t count, std::size_t workers, std::size_t slots,
                  const PipelineStages& stages, std::string& reason) {
    Pipeline p;
    for (std::size_t slot = slots == 0 ? 1 : slots; slot-- > 0;) {
        p.free_slots.push_back(slot);
    }
    std::vector<std::thread> threads;
    for (std::size_t worker = 0; worker < (workers == 0 ? 1 : workers); ++worker) {
        threads.emplace_back(run_worker, std::ref(p), std::cref(stages), worker);
    }
    if (stages.finish) {
        threads.emplace_back(run_finisher, std::ref(p), std::cref(stages), count);
    }
    run_producer(p, stages, count);
    for (std::thread& thread : threads) {
        thread.join();
    }
    report(stages, p.done);
    if (p.failed) {
        reason = p.reason;
        return false;
    }
    return true;
}

bool pipeline_run_shown(std::size_t count, std::size_t workers, std::size_t slots,
                        PipelineStages& stages, Progress& progress, std::string& reason) {
    std::size_t done = 0;
    stages.progress = [&](std::size_t now_done) {
        done = now_done;
        progress_update(progress, done);
    };
    const bool through = pipeline_run(count, workers, slots, stages, reason);
    progress_update(progress, done, true);
    progress_end(progress);
    return through;
}
