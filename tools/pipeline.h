// Frames through stages on several threads, with memory that stays flat.
//
// korvent-tool render and video draw every frame on the calling thread, in
// order (each frame is drawn over the one before, as in the demo), and hand
// the work after it (encoding and writing a file, converting for a video
// encoder) to worker threads. A fixed number of slots carries frames from
// stage to stage: the caller's stage waits for a free slot, so however long
// the flight, no more than `slots` frames are ever in flight.
//
//   produce  on the calling thread, frame 0, 1, 2, ... in order: fill a slot
//   work     on one of `workers` threads, in any order, several at once
//   finish   (optional) on one more thread, in frame order, after work
//
// A slot is used by one stage at a time, so a stage may read and write the
// slot's own buffers without locks. A stage that fails gives its reason and
// false: no frame is produced after that, the frames before the failing one
// still go through every stage and those after it are dropped (some may
// have been through already), and pipeline_run returns false with the
// reason of the earliest frame that failed, as a run on one thread in frame
// order would.
//
// progress (optional) runs on the calling thread a few times a second with
// the number of frames through their last stage, and once more at the end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct Progress; // tools/progress.h

struct PipelineStages {
    std::function<bool(std::size_t frame, std::size_t slot, std::string& reason)> produce;
    std::function<bool(std::size_t frame, std::size_t slot, std::size_t worker,
                       std::string& reason)>
        work;
    std::function<bool(std::size_t frame, std::size_t slot, std::string& reason)> finish;
    std::function<void(std::size_t frames_done)> progress;
};

// Runs frames 0 .. count - 1 through the stages with `workers` worker
// threads (at least 1) and `slots` slots (at least 1). True when every frame
// went through every stage.
bool pipeline_run(std::size_t count, std::size_t workers, std::size_t slots,
                  const PipelineStages& stages, std::string& reason);

// pipeline_run with its progress shown on the bar: redrawn as frames get
// through, the final count drawn once however short the run, then wiped.
// Sets stages.progress.
bool pipeline_run_shown(std::size_t count, std::size_t workers, std::size_t slots,
                        PipelineStages& stages, Progress& progress, std::string& reason);
