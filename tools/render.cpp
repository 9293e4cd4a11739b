// korvent-tool render: frames of the flight into files, drawn into one frame
// buffer that, as in the demo, is cleared only when it is taken. The frames
// are drawn in order on the main thread; encoding and writing them, which
// takes most of the time, runs on worker threads (tools/pipeline.h), each
// file written whole under a temporary name and renamed (atomic_file).
#include "tools/tool.h"

#include "demosys/demosys.h"
#include "scene/atomic_file.h"
#include "tools/pipeline.h"
#include "tools/progress.h"
#include "voxel/voxel.h"

#include <cstring>
#include <iterator>
#include <thread>

static const OptionSpec render_options[] = {
    scene_option,
    {"format", "png|raw",
     "png (the default): 320 x 240 RGB, each RGB565\n"
     "channel widened to 8 bits by repeating its top bits;\n"
     "raw: 153600 bytes, the RGB565 pixels as 16-bit\n"
     "little-endian values, rows from the top down; with\n"
     "--size, W x H x 3 bytes, red, green and blue of 8\n"
     "bits each, rows from the top down"},
    {"out", "PATTERN",
     "the file name, with at most one %d (such as %04d:\n"
     "optional 0 flag and width) for the frame's index,\n"
     "counted from 0; %% is a percent sign. Default\n"
     "frame-%04d.png (frame-%04d.raw with --format raw).\n"
     "A relative PATTERN is taken from the current\n"
     "directory, not from the scene's."},
    size_option,
    no_smooth_option,
    jobs_option,
    quiet_option,
};

const OptionCommand render_command = {
    .name = "korvent-tool render",
    .summary = "Draws the frame of each TIME and writes it to a file.",
    .options = render_options,
    .option_count = std::size(render_options),
    .operands = "TIME...",
    .min_operands = 1,
    .max_operands = operands_unlimited,
    .description = "Loads the scene, takes a frame buffer cleared to zero and, for each TIME in\n"
                   "the order given, draws the frame of that moment into that same buffer (never\n"
                   "cleared between frames, as in the demo) and writes it to a file.\n",
    .operands_help = time_operand_help,
};

namespace {

// Each slot: one drawn frame; each worker: its own encoding buffers.
struct RenderJob {
    bool png;
    // Borrowed: the pattern must outlive the run. tool_render keeps it in a local until
    // render_frames has returned.
    const OutputPattern* pattern;
    std::vector<std::vector<std::uint16_t>> frames;
    std::vector<std::vector<std::uint8_t>> rgb;
    std::vector<std::vector<std::uint8_t>> encoded;
};

} // namespace

// Sets up the buffers and the two stages, then lets the pipeline run them: produce draws and
// copies a frame on this thread, work encodes and writes it on a worker. There is no finish stage,
// so files may be completed out of order, and a frame counts as done once its work returns.
static bool render_frames(const std::vector<FrameTime>& times, RenderJob& job, std::size_t jobs,
                          bool quiet, std::string& reason) {
    // Leaves frames waiting while every worker is busy: 4 jobs give 10 slots, of which at most 4
    // are being encoded. Each slot holds 320 x 240 x 2 = 153600 bytes, so memory grows with the
    // jobs and not with the number of frames.
    const std::size_t slots = 2 * jobs + 2;
    // The outer vectors get their full size before any thread starts and are not resized during
    // the run, so the stages can index them without a lock.
    job.frames.assign(slots, std::vector<std::uint16_t>(frame_width * frame_height));
    job.rgb.resize(jobs);
    job.encoded.resize(jobs);
    Progress progress;
    progress_begin(progress, times.size(), progress_wanted(quiet));
    PipelineStages stages;
    // The stages capture this function's locals by reference. That holds because pipeline_run
    // joins its threads before it returns.
    stages.produce = [&](std::size_t frame, std::size_t slot, std::string&) {
        ZeichneVoxel(times[frame].t);
        // The copy lets workers read this frame while the next one is drawn into screen. screen
        // itself must keep its contents, since the next frame is drawn over them.
        std::memcpy(job.frames[slot].data(), screen, job.frames[slot].size() * sizeof *screen);
        return true;
    };
    stages.work = [&](std::size_t frame, std::size_t slot, std::size_t worker, std::string& why) {
        // Named by the frame's position in the list and not by its time, so the same TIME given
        // twice still makes two files when the pattern is numbered.
        const std::string name = output_name(*job.pattern, frame);
        // A worker number belongs to one thread for the whole run, so this buffer is never shared
        // and its memory is reused from frame to frame.
        std::vector<std::uint8_t>& bytes = job.encoded[worker];
        if (job.png) {
            if (!encode_frame_png(job.frames[slot].data(), job.rgb[worker], bytes, why)) {
                // why holds the encoder's reason at this point and is wrapped with the file's
                // name, because the pipeline reports only this text.
                why = "cannot encode \"" + name + "\": " + why;
                return false;
            }
        } else {
            encode_frame_raw(job.frames[slot].data(), bytes);
        }
        return atomic_write_file(name, bytes.data(), bytes.size(), why);
    };
    const bool written = pipeline_run_shown(times.size(), jobs, slots, stages, progress, reason);
    return written;
}

// Checks the whole command line before touching the scene, so a usage error costs no loading or
// drawing. Mistakes in the arguments go through options_usage_error; once the scene is being
// entered, failures go through tool_fail and return 1.
int tool_render(int argc, char** argv) {
    OptionResults options;
    int exit_code = 0;
    // A false return means the run ends here, with the exit code the parser chose.
    if (!options_parse(render_command, argc, argv, options, exit_code)) {
        return exit_code;
    }
    const std::string format = option_value(options, "format", "png");
    if (format != "png" && format != "raw") {
        return options_usage_error(render_command,
                                   "the format must be png or raw, not \"" + format + "\"");
    }
    const bool png = format == "png";
    const char* out = option_value(options, "out", png ? "frame-%04d.png" : "frame-%04d.raw");
    std::string reason;
    OutputPattern pattern;
    if (!parse_output_pattern(out, pattern, reason)) {
        return options_usage_error(render_command, reason);
    }
    // Must come before load_scene_for_frames, which changes the working directory; a relative
    // pattern would otherwise land in the scene's directory. Only the part before the number
    // starts the path, so only it is changed. If it is empty, as for "%04d.png", it becomes the
    // current directory with a slash.
    pattern.before = absolute_path(pattern.before);
    std::vector<FrameTime> times;
    if (!parse_time_arguments(options.operands, times, reason)) {
        return options_usage_error(render_command, reason);
    }
    // Each frame would replace the one before: refused before any is drawn.
    if (!pattern.numbered && times.size() > 1) {
        return options_usage_error(render_command,
                                   "--out \"" + std::string(out) +
                                       "\" has no %d for the frame's index, so " +
                                       std::to_string(times.size()) +
                                       " frames would overwrite each other; give one TIME or "
                                       "a PATTERN such as frame-%04d.png");
    }
    std::size_t jobs = 0;
    if (!parse_jobs(options, jobs, reason)) {
        return options_usage_error(render_command, reason);
    }
    DetailSize size;
    if (!parse_size(options, size, reason)) {
        return options_usage_error(render_command, reason);
    }
    std::string entered;
    // An empty value stands for no --scene and selects the default scene's directory.
    if (!load_scene_for_frames(option_value(options, "scene", ""), entered, reason)) {
        return tool_fail(render_command, reason);
    }
    // Detail frames have their own renderer and skip the slots and the pipeline set up in
    // render_frames.
    if (size.given) {
        if (!render_detail_frames(times, size, png, pattern, jobs, option_given(options, "quiet"),
                                  reason)) {
            return tool_fail(render_command, reason);
        }
        return 0;
    }
    // Filled by position, so the order of RenderJob's fields matters; render_frames sizes the
    // three empty buffer lists.
    RenderJob job{png, &pattern, {}, {}, {}};
    if (!render_frames(times, job, jobs, option_given(options, "quiet"), reason)) {
        return tool_fail(render_command, reason);
    }
    return 0;
}
