// korvent-tool render --size: detail frames into files. As the exact frames,
// each is drawn over the one before in one buffer cleared when it is taken;
// the frame is drawn by the detail pool (--jobs threads) on the calling
// thread's turn of the pipeline, and encoded and written by its workers.
#include "tools/tool.h"

#include "scene/atomic_file.h"
#include "tools/pipeline.h"
#include "tools/progress.h"
#include "voxel/detail_pool.h"
#include "voxel/voxel.h"

#include <cstring>
#include <memory>

// Frames in flight are held whole; at 3840 x 2160 a slot is 33 MB, so their
// number is bounded by memory as well as by the workers.
static constexpr std::size_t most_slot_bytes = std::size_t{512} << 20;

bool render_detail_frames(const std::vector<FrameTime>& times, const DetailSize& size, bool png,
                          const OutputPattern& pattern, std::size_t jobs, bool quiet,
                          std::string& reason) {
    const auto view = std::make_unique<DetailView>();
    detail_view_set(*view, size.width, size.height, size.smooth);
    const std::size_t pixels =
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    const std::size_t by_memory = most_slot_bytes / (pixels * sizeof(std::uint32_t));
    std::size_t slots = 2 * jobs + 2;
    slots = slots < by_memory ? slots : (by_memory < 2 ? 2 : by_memory);
    std::vector<std::uint32_t> frame(pixels, 0u);
    std::vector<std::vector<std::uint32_t>> frames(slots, std::vector<std::uint32_t>(pixels));
    std::vector<std::vector<std::uint8_t>> rgb(jobs);
    std::vector<std::vector<std::uint8_t>> encoded(jobs);
    if (!detail_pool_start(jobs)) {
        reason = "cannot start " + std::to_string(jobs) + " threads to draw the frames";
        return false;
    }
    Progress progress;
    progress_begin(progress, times.size(), progress_wanted(quiet));
    PipelineStages stages;
    stages.produce = [&](std::size_t index, std::size_t slot, std::string&) {
        ZeichneVoxel(times[index].t);
        detail_pool_draw(*view, frame.data());
        std::memcpy(frames[slot].data(), frame.data(), pixels * sizeof(std::uint32_t));
        return true;
    };
    stages.work = [&](std::size_t index, std::size_t slot, std::size_t worker, std::string& why) {
        const std::string name = output_name(pattern, index);
        std::vector<std::uint8_t>& bytes = encoded[worker];
        if (png) {
            if (!encode_detail_png(frames[slot].data(), size.width, size.height, rgb[worker], bytes,
                                   why)) {
                why = "cannot encode \"" + name + "\": " + why;
                return false;
            }
        } else {
            encode_detail_raw(frames[slot].data(), size.width, size.height, bytes);
        }
        return atomic_write_file(name, bytes.data(), bytes.size(), why);
    };
    const bool written = pipeline_run_shown(times.size(), jobs, slots, stages, progress, reason);
    detail_pool_stop();
    return written;
}
