// korvent-tool bench: how fast frames are drawn headless along the flight,
// how many ray steps a frame takes and what one costs, and how fast the
// camera alone is sampled. Each figure is the median of several timed runs,
// so that one disturbed run does not move it. --json prints the same
// figures as one JSON object for scripts.
#include "tools/tool.h"

#include "demosys/demosys.h"
#include "spline/conversions.h"
#include "voxel/detail_pool.h"
#include "voxel/voxel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

// Measures drawing and camera speed at a fixed set of times along the flight and prints medians as
// text or JSON. tool_bench checks the options, loads the scene, fills the times and then measures
// itself or, when a size is given, leaves that to bench_detail. The timed runs share one shape:
// they repeat their work until the wall time asked for has passed and divide the count by the time
// really taken. The scene and the camera are global state that the drawing calls use, so the scene
// must be loaded before flight_times and the runs.
static constexpr int bench_runs = 5;
static constexpr int flight_points = 256;
// One camera sample is short beside a clock read, so the clock is read once per batch. As a
// multiple of flight_points (4 * 256), a batch covers the flight evenly.
static constexpr int samples_per_clock_read = 1024;

using bench_clock = std::chrono::steady_clock;

static double seconds_since(bench_clock::time_point start) {
    return std::chrono::duration<double>(bench_clock::now() - start).count();
}

// Times spread evenly over the whole flight, from the first key to the last.
static void flight_times(float (&times)[flight_points]) {
    // Needs a loaded scene with at least one key, or the index goes wrong.
    const SplineKey& last = spline->keys[spline->numkeys - 1];
    // A last time of 2147483648 or more, negative as a signed 32-bit number, counts as a flight of
    // length 0, which puts all points at 0.
    const double length = last.time < 2147483648u ? static_cast<double>(last.time) : 0.0;
    for (int i = 0; i < flight_points; ++i) {
        // Dividing by 255, not 256, puts the last point on the last key: a flight of 25500 ms
        // gives 0, 100, 200 and so on up to 25500. Callers read the flight's length from that last
        // point.
        times[i] = static_cast<float>(length * i / (flight_points - 1));
    }
}

namespace {

struct RunRate {
    double per_second;
    long long count;
};

} // namespace

// The ray steps of one frame at each flight point; the same in every run.
static double steps_per_frame(const float (&times)[flight_points]) {
    // Not timed: ray_steps is read after each draw and taken as that frame's count, and the sum is
    // averaged over the 256 points.
    double steps = 0.0;
    for (float t : times) {
        ZeichneVoxel(t);
        steps += ray_steps;
    }
    return steps / flight_points;
}

// Needs seconds above 0, which parse_seconds ensures. The loop draws at least one frame and ends
// only once elapsed has reached seconds, so neither the rate nor its divisor is 0.
static RunRate frame_run(const float (&times)[flight_points], double seconds) {
    const bench_clock::time_point start = bench_clock::now();
    long long frames = 0;
    double elapsed = 0.0;
    do {
        // Starts at the first point in every run and wraps round: 300 frames draw points 0 to 255
        // and then 0 to 43 again.
        ZeichneVoxel(times[frames % flight_points]);
        ++frames;
        elapsed = seconds_since(start);
    } while (elapsed < seconds);
    // Divides by the measured time, not the time asked for, because the last frame usually ends a
    // little late.
    return RunRate{static_cast<double>(frames) / elapsed, frames};
}

// Detail frames through the pool, as frame_run's: the camera, then the
// detail frame alone, as korvent --detail draws them (an exact frame drawn
// too would count its time, serial, in every detail frame).
static RunRate detail_run(const float (&times)[flight_points], const DetailView& view,
                          std::uint32_t* pixels, double seconds) {
    const bench_clock::time_point start = bench_clock::now();
    long long frames = 0;
    double elapsed = 0.0;
    do {
        // Must come before the draw, which is given no time: the view follows the camera that
        // Lenkung has just set. The pool has to be running, and pixels must have room for the
        // whole detail frame.
        Lenkung(int32_from_float(times[frames % flight_points]));
        detail_pool_draw(view, pixels);
        ++frames;
        elapsed = seconds_since(start);
    } while (elapsed < seconds);
    return RunRate{static_cast<double>(frames) / elapsed, frames};
}

static RunRate camera_run(const float (&times)[flight_points], double seconds) {
    const bench_clock::time_point start = bench_clock::now();
    long long samples = 0;
    double elapsed = 0.0;
    do {
        for (int i = 0; i < samples_per_clock_read; ++i) {
            // samples grows by whole batches, so samples + i carries on through the flight without
            // a jump between batches.
            Lenkung(int32_from_float(times[(samples + i) % flight_points]));
        }
        samples += samples_per_clock_read;
        elapsed = seconds_since(start);
    } while (elapsed < seconds);
    return RunRate{static_cast<double>(samples) / elapsed, samples};
}

// The text as a JSON string's contents: quotes, backslashes and control
// characters escaped.
static std::string json_escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative, pass
        // the test for control characters and be escaped wrongly. As it is, UTF-8 text goes
        // through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Sorts the caller's array in place, so the order of the runs is lost. bench_runs must stay odd
// for the middle entry to be the true median: 90, 100, 20, 101, 99 gives 99, and the disturbed run
// of 20 has no pull on it.
static double median_rate(RunRate (&rates)[bench_runs]) {
    std::sort(rates, rates + bench_runs,
              [](const RunRate& a, const RunRate& b) { return a.per_second < b.per_second; });
    return rates[bench_runs / 2].per_second;
}

// The help repeats numbers kept elsewhere: the default of 5 seconds is set in tool_bench and the
// limit of 3600 in parse_seconds.
static const OptionSpec bench_options[] = {
    scene_option,
    {"seconds", "S",
     "the whole time it takes in seconds, half for frames\n"
     "and half for the camera (default 5, at most 3600)"},
    {"json", nullptr, "print the figures as one JSON object"},
    size_option,
    no_smooth_option,
    {"jobs", "N",
     "with --size: threads that draw a detail frame, 1 to\n"
     "256 (default: the machine's cores)"},
};

// The "5 runs" in the description is plain text and has to follow bench_runs if that changes.
const OptionCommand bench_command = {
    .name = "korvent-tool bench",
    .summary = "Measures how fast frames are drawn headless and the camera is sampled.",
    .options = bench_options,
    .option_count = std::size(bench_options),
    .description = "Draws frames headless at times spread over the whole flight and prints\n"
                   "frames per second and microseconds per frame, the ray steps a frame\n"
                   "takes and nanoseconds per ray step, then the rate of the camera\n"
                   "sampling alone; each figure is the median of 5 runs. With --size it\n"
                   "measures detail frames of that size too, in the same run, and gives\n"
                   "their nanoseconds per pixel and their time over the exact frame's.\n",
};

// bench --size: the exact frames, the detail frames and the camera, a
// third of the time each, so that the ratio compares runs side by side.
static int bench_detail(const float (&times)[flight_points], const DetailSize& size,
                        std::size_t jobs, double seconds, bool json, const std::string& entered) {
    const auto view = std::make_unique<DetailView>();
    detail_view_set(*view, size.width, size.height, size.smooth);
    // Both sides are widened before multiplying, so that a large frame doesn't overflow int.
    const std::size_t pixels =
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    std::vector<std::uint32_t> frame(pixels, 0u);
    // Nothing returns between a successful start and detail_pool_stop below; a new early return
    // there would have to stop the pool first.
    if (!detail_pool_start(jobs)) {
        return tool_fail(bench_command,
                         "cannot start " + std::to_string(jobs) + " threads to draw the frames");
    }
    // Three kinds of run, five of each: the default 5 seconds give each run a third of a second.
    const double per_run = seconds / (3 * bench_runs);
    RunRate frames[bench_runs];
    RunRate details[bench_runs];
    RunRate samples[bench_runs];
    for (int run = 0; run < bench_runs; ++run) {
        // Interleaved, so that a change in the machine's load meets both.
        frames[run] = frame_run(times, per_run);
        details[run] = detail_run(times, *view, frame.data(), per_run);
    }
    // The pool is stopped before the camera runs, so its threads take no part in their timing.
    detail_pool_stop();
    for (RunRate& run : samples) {
        run = camera_run(times, per_run);
    }
    const double fps = median_rate(frames);
    const double detail_fps = median_rate(details);
    const double sps = median_rate(samples);
    // Wall time, not the summed work of the threads, so more jobs can lower it: 50 frames per
    // second of 1000000 pixels are 20 nanoseconds per pixel.
    const double ns_per_pixel = 1e9 / detail_fps / static_cast<double>(pixels);
    // A ratio of times is the inverse ratio of rates: 1000 exact frames per second against 50
    // detail frames means 20 times the time.
    const double ratio = fps / detail_fps;
    const char* mode = size.smooth ? "smooth" : "not smooth";
    if (json) {
        // The arguments must keep the order and types of the format. Each run counts at least one
        // item, so the medians are above 0 and the divisions here can't yield infinity, which JSON
        // has no way to write.
        std::printf("{\"scene\": \"%s\", \"keys\": %u, \"flight_ms\": %.0f, "
                    "\"frames_per_second\": %.1f, \"microseconds_per_frame\": %.2f, "
                    "\"detail_width\": %d, \"detail_height\": %d, \"detail_smooth\": %s, "
                    "\"detail_jobs\": %zu, \"detail_frames_per_second\": %.2f, "
                    "\"detail_microseconds_per_frame\": %.1f, "
                    "\"detail_nanoseconds_per_pixel\": %.3f, \"detail_to_exact_time\": %.2f, "
                    "\"camera_samples_per_second\": %.0f, \"microseconds_per_sample\": %.4f, "
                    "\"runs\": %d, \"seconds_per_run\": %.3f}\n",
                    json_escaped(entered).c_str(), spline->numkeys,
                    static_cast<double>(times[flight_points - 1]), fps, 1e6 / fps, size.width,
                    size.height, size.smooth ? "true" : "false", jobs, detail_fps, 1e6 / detail_fps,
                    ns_per_pixel, ratio, sps, 1e6 / sps, bench_runs, per_run);
        return options_output_done(bench_command.name);
    }
    std::printf("scene \"%s\": %u keys, flight of %.0f ms\n", entered.c_str(), spline->numkeys,
                static_cast<double>(times[flight_points - 1]));
    std::printf("frames: %.1f frames per second, %.1f microseconds per frame (median of %d runs "
                "of %.2f s)\n",
                fps, 1e6 / fps, bench_runs, per_run);
    std::printf("detail frames: %dx%d %s on %zu threads, %.2f frames per second, %.1f "
                "microseconds per frame, %.3f nanoseconds per pixel (median of %d runs of %.2f "
                "s)\n",
                size.width, size.height, mode, jobs, detail_fps, 1e6 / detail_fps, ns_per_pixel,
                bench_runs, per_run);
    // The two factors are meant to be read together: a time factor below the pixel factor means
    // that a detail pixel costs less than an exact one.
    std::printf("detail to exact: %.2f x the exact frame's time for %.2f x its pixels\n", ratio,
                static_cast<double>(pixels) / (frame_width * frame_height));
    std::printf("camera: %.0f samples per second, %.4f microseconds per sample (median of %d "
                "runs of %.2f s)\n",
                sps, 1e6 / sps, bench_runs, per_run);
    return options_output_done(bench_command.name);
}

int tool_bench(int argc, char** argv) {
    OptionResults options;
    int exit_code = 0;
    // False means that the command ends here, with the exit code that options_parse has set.
    if (!options_parse(bench_command, argc, argv, options, exit_code)) {
        return exit_code;
    }
    double seconds = 5.0;
    std::string reason;
    // Parsed only when given, so that the default of 5 survives. The options are checked before
    // the scene is loaded, so a wrong one is reported without that work.
    if (option_given(options, "seconds") &&
        !parse_seconds(option_value(options, "seconds", ""), seconds, reason)) {
        return options_usage_error(bench_command, reason);
    }
    DetailSize size;
    if (!parse_size(options, size, reason)) {
        return options_usage_error(bench_command, reason);
    }
    // Only bench_detail uses jobs, so without a size the option would silently do nothing.
    if (option_given(options, "jobs") && !size.given) {
        return options_usage_error(bench_command, "--jobs needs --size");
    }
    std::size_t jobs = 0;
    if (!parse_jobs(options, jobs, reason)) {
        return options_usage_error(bench_command, reason);
    }
    std::string entered;
    if (!load_scene_for_frames(option_value(options, "scene", ""), entered, reason)) {
        return tool_fail(bench_command, reason);
    }
    float times[flight_points];
    // Must follow the loading of the scene, because it reads the keys through spline.
    flight_times(times);
    if (size.given) {
        return bench_detail(times, size, jobs, seconds, option_given(options, "json"), entered);
    }
    // Half of the time for frames, half for the camera alone.
    const double per_run = seconds / (2 * bench_runs);
    RunRate frames[bench_runs];
    RunRate samples[bench_runs];
    // Ten runs share the time, half a second each by default. The frame runs come first and the
    // camera runs after them, not interleaved as in bench_detail, since no ratio between them is
    // printed.
    for (RunRate& run : frames) {
        run = frame_run(times, per_run);
    }
    for (RunRate& run : samples) {
        run = camera_run(times, per_run);
    }
    const double fps = median_rate(frames);
    const double sps = median_rate(samples);
    // Draws another 256 frames after the timed runs, so the command takes somewhat longer than the
    // seconds asked for, and the counting disturbs no measurement.
    const double steps = steps_per_frame(times);
    // The whole frame's time is shared out over its ray steps: 500 frames per second with 40000
    // steps each are 50 nanoseconds per step. Frames without ray steps give 0 instead of a
    // division by zero.
    const double ns_per_step = steps > 0.0 ? 1e9 / fps / steps : 0.0;
    const double flight_ms = static_cast<double>(times[flight_points - 1]);
    if (option_given(options, "json")) {
        // These keys differ from bench_detail's: the ray step figures appear only here and the
        // detail figures only there. Scripts read the names, so renaming one breaks them.
        std::printf("{\"scene\": \"%s\", \"keys\": %u, \"flight_ms\": %.0f, "
                    "\"frames_per_second\": %.1f, \"microseconds_per_frame\": %.2f, "
                    "\"ray_steps_per_frame\": %.0f, \"nanoseconds_per_ray_step\": %.3f, "
                    "\"camera_samples_per_second\": %.0f, \"microseconds_per_sample\": %.4f, "
                    "\"runs\": %d, \"seconds_per_run\": %.3f}\n",
                    json_escaped(entered).c_str(), spline->numkeys, flight_ms, fps, 1e6 / fps,
                    steps, ns_per_step, sps, 1e6 / sps, bench_runs, per_run);
        return options_output_done(bench_command.name);
    }
    std::printf("scene \"%s\": %u keys, flight of %.0f ms\n", entered.c_str(), spline->numkeys,
                flight_ms);
    std::printf("frames: %.1f frames per second, %.1f microseconds per frame (median of %d runs "
                "of %.2f s)\n",
                fps, 1e6 / fps, bench_runs, per_run);
    std::printf("rays: %.0f ray steps per frame, %.2f nanoseconds per ray step\n", steps,
                ns_per_step);
    std::printf("camera: %.0f samples per second, %.4f microseconds per sample (median of %d "
                "runs of %.2f s)\n",
                sps, 1e6 / sps, bench_runs, per_run);
    return options_output_done(bench_command.name);
}
