// The frame pipeline of korvent-tool render and video: every frame goes
// through every stage once, produce and finish in frame order, a slot is
// never in two stages at once, no more frames are in flight than slots, and
// the first failure stops the run with its reason. Also the progress bar's
// text. Runs under ThreadSanitizer (label "threads").
#include "tools/pipeline.h"
#include "tools/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One run's dimensions. With finish false the stage is left unset, and a frame's last stage is
// work.
struct Shape {
    std::size_t frames;
    std::size_t workers;
    std::size_t slots;
    bool finish;
};

class PipelineShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(PipelineShapes, EveryFrameOnceInOrderWithinTheSlots) {
    const Shape shape = GetParam();
    // Plain vectors without a lock: they hold up only while each of these stages stays on one
    // thread, which ThreadSanitizer can check.
    std::vector<std::size_t> produced; // calling thread only
    std::vector<std::size_t> finished; // finishing thread only
    std::vector<int> worked(shape.frames, 0);
    std::vector<std::atomic<int>> slot_users(shape.slots);
    // Deliberately not atomic. It is written in produce and read in the later stages, so the
    // pipeline's own handover of a slot has to order those accesses.
    std::vector<std::size_t> frame_in_slot(shape.slots, 0);
    std::atomic<int> in_flight{0};
    std::atomic<int> most_in_flight{0};
    std::atomic<bool> shared_slot{false};
    std::atomic<bool> wrong_frame{false};
    std::mutex worked_lock;
    std::size_t last_progress = 0;
    bool progress_went_back = false;

    auto enter = [&](std::size_t slot) {
        // fetch_add returns the count before the addition; anything but 0 means another stage is
        // still inside this slot.
        if (slot_users[slot].fetch_add(1) != 0) {
            shared_slot = true;
        }
    };
    auto leave = [&](std::size_t slot) { slot_users[slot].fetch_sub(1); };

    PipelineStages stages;
    stages.produce = [&](std::size_t frame, std::size_t slot, std::string&) {
        enter(slot);
        const int now = ++in_flight;
        int most = most_in_flight.load();
        // Raises the maximum without a lock. A failed exchange loads the current value into most,
        // so with now = 5 and a stored 6 the loop ends and the 6 stays.
        while (now > most && !most_in_flight.compare_exchange_weak(most, now)) {
        }
        produced.push_back(frame);
        // Marks the slot with its frame, so that the later stages can tell whether it was given
        // away too early.
        frame_in_slot[slot] = frame;
        leave(slot);
        return true;
    };
    // Runs on several workers at once, so what it shares is atomic or locked. Its sleeps are 0,
    // 119, 238 and 57 microseconds for frames 0 to 3, which lets frame 3 overtake frame 2.
    stages.work = [&](std::size_t frame, std::size_t slot, std::size_t worker, std::string&) {
        enter(slot);
        EXPECT_LT(worker, shape.workers);
        if (frame_in_slot[slot] != frame) {
            wrong_frame = true;
        }
        // Uneven work, so that frames overtake each other.
        std::this_thread::sleep_for(std::chrono::microseconds((frame * 7919) % 300));
        {
            // If a frame were handed out twice, two workers could raise the same counter together;
            // the lock keeps that count exact, so the check for 1 below sees it.
            std::lock_guard<std::mutex> held(worked_lock);
            ++worked[frame];
        }
        // The frame's last stage takes it out of the count, and does so before returning:
        // afterwards the slot may be reused, and produce would count the new frame on top of the
        // old one.
        if (!shape.finish) {
            --in_flight;
        }
        leave(slot);
        return true;
    };
    if (shape.finish) {
        stages.finish = [&](std::size_t frame, std::size_t slot, std::string&) {
            enter(slot);
            if (frame_in_slot[slot] != frame) {
                wrong_frame = true;
            }
            finished.push_back(frame);
            --in_flight;
            leave(slot);
            return true;
        };
    }
    stages.progress = [&](std::size_t done) {
        // Repeating a value is allowed, going back is not.
        progress_went_back = progress_went_back || done < last_progress;
        last_progress = done;
    };

    std::string reason;
    // An assertion, since the loops below index vectors that a failed run would leave short.
    ASSERT_TRUE(pipeline_run(shape.frames, shape.workers, shape.slots, stages, reason)) << reason;
    ASSERT_EQ(produced.size(), shape.frames);
    for (std::size_t i = 0; i < shape.frames; ++i) {
        EXPECT_EQ(produced[i], i);
        EXPECT_EQ(worked[i], 1) << "frame " << i;
    }
    if (shape.finish) {
        ASSERT_EQ(finished.size(), shape.frames);
        for (std::size_t i = 0; i < shape.frames; ++i) {
            EXPECT_EQ(finished[i], i);
        }
    }
    EXPECT_FALSE(shared_slot);
    EXPECT_FALSE(wrong_frame);
    // Frames are counted from produce to the end of their last stage, so the peak shows whether a
    // slot was ever refilled early.
    EXPECT_LE(most_in_flight.load(), static_cast<int>(shape.slots));
    EXPECT_FALSE(progress_went_back);
    EXPECT_EQ(last_progress, shape.frames);
}

// The edges are no frames at all, one of everything, more workers than slots (8 on 3, 6 on 2) and
// more slots than workers (4 on 10), with and without finish.
INSTANTIATE_TEST_SUITE_P(Shapes, PipelineShapes,
                         ::testing::Values(Shape{0, 3, 4, false}, Shape{1, 1, 1, false},
                                           Shape{200, 1, 1, false}, Shape{300, 4, 10, false},
                                           Shape{300, 8, 3, false}, Shape{1, 2, 2, true},
                                           Shape{300, 4, 10, true}, Shape{300, 6, 2, true}));

struct FailingStage {
    const char* stage;
    std::size_t at;
};

class PipelineFailures : public ::testing::TestWithParam<FailingStage> {};

TEST_P(PipelineFailures, FirstFailureStopsTheRunWithItsReason) {
    const FailingStage failing = GetParam();
    // A std::string, so that the comparisons below look at the text and not at pointers.
    const std::string which = failing.stage;
    std::atomic<std::size_t> produced{0};
    PipelineStages stages;
    stages.produce = [&](std::size_t frame, std::size_t, std::string& reason) {
        ++produced;
        if (which == "produce" && frame == failing.at) {
            reason = "produce failed";
            return false;
        }
        return true;
    };
    stages.work = [&](std::size_t frame, std::size_t, std::size_t, std::string& reason) {
        if (which == "work" && frame == failing.at) {
            reason = "work failed";
            return false;
        }
        return true;
    };
    stages.finish = [&](std::size_t frame, std::size_t, std::string& reason) {
        if (which == "finish" && frame == failing.at) {
            reason = "finish failed";
            return false;
        }
        return true;
    };
    std::string reason;
    // With 100000 frames, a run that failed to stop would go far past the bound checked below.
    EXPECT_FALSE(pipeline_run(100000, 4, 8, stages, reason));
    EXPECT_EQ(reason, which + " failed");
    // Nothing is produced long after the failure: at most the slots' worth.
    EXPECT_LE(produced.load(), failing.at + 1 + 8);
}

INSTANTIATE_TEST_SUITE_P(Stages, PipelineFailures,
                         ::testing::Values(FailingStage{"produce", 0}, FailingStage{"produce", 57},
                                           FailingStage{"work", 0}, FailingStage{"work", 91},
                                           FailingStage{"finish", 0}, FailingStage{"finish", 40}));

class EarliestFailure : public ::testing::TestWithParam<bool> {};

// Frames from 50 on fail, frame 50 last of all: its reason is the one
// given, and every frame before it went through every stage, in order.
TEST_P(EarliestFailure, IsReportedAndTheFramesBeforeItGoThrough) {
    const bool with_finish = GetParam();
    std::mutex seen_lock;
    std::vector<bool> worked(200, false);
    std::vector<std::size_t> finished;
    PipelineStages stages;
    stages.produce = [](std::size_t, std::size_t, std::string&) { return true; };
    stages.work = [&](std::size_t frame, std::size_t, std::size_t, std::string& reason) {
        // While frame 50 sleeps, the other workers reach later frames and fail first, so the
        // pipeline has to hold their reasons back until 50 is decided.
        if (frame == 50) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (frame >= 50) {
            reason = "frame " + std::to_string(frame);
            return false;
        }
        // std::vector<bool> packs many flags into one word, so even workers on different frames
        // would race without the lock.
        std::lock_guard<std::mutex> held(seen_lock);
        worked[frame] = true;
        return true;
    };
    if (with_finish) {
        stages.finish = [&](std::size_t frame, std::size_t, std::string&) {
            finished.push_back(frame);
            return true;
        };
    }
    std::string reason;
    EXPECT_FALSE(pipeline_run(200, 6, 12, stages, reason));
    EXPECT_EQ(reason, "frame 50");
    for (std::size_t i = 0; i < 50; ++i) {
        EXPECT_TRUE(worked[i]) << "frame " << i;
    }
    if (with_finish) {
        // Exactly 50: neither the failed frame nor a later one may reach finish.
        ASSERT_EQ(finished.size(), 50u);
        for (std::size_t i = 0; i < 50; ++i) {
            EXPECT_EQ(finished[i], i);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, EarliestFailure, ::testing::Bool());

struct LineCase {
    std::size_t done;
    std::size_t total;
    double seconds;
    const char* expected;
};

class ProgressLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProgressLines, BarCountsRateAndTimeLeft) {
    const LineCase c = GetParam();
    EXPECT_EQ(progress_line(c.done, c.total, c.seconds, 79), c.expected);
}

// The bar has 30 cells, so 540 of 5400 fills 3. 540 frames in 0.5 s are 1080 fps, and the 4860
// left take 4.5 s, shown as 0:05. With nothing done there is no rate, so rate and time left are
// absent.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressLines,
    ::testing::Values(
        LineCase{0, 5400, 0.0, "[------------------------------]  0/5400 frames"},
        LineCase{540, 5400, 0.5,
                 "[###---------------------------]  540/5400 frames  1080.0 fps  0:05 left"},
        LineCase{2700, 5400, 90.0,
                 "[###############---------------]  2700/5400 frames  30.0 fps  1:30 left"},
        LineCase{5400, 5400, 2.0,
                 "[##############################]  5400/5400 frames  2700.0 fps  0:00 left"}));

TEST(ProgressLine, CutToTheWidthGiven) {
    // The bar with its brackets alone takes 32 characters, so a width of 10 cuts right into it.
    EXPECT_EQ(progress_line(1, 2, 1.0, 10).size(), 10u);
}

} // namespace
