// korvent-tool render: frames of the flight into files, drawn into one frame
// buffer that, as in the demo, is cleared only when it is taken.
#include "tools/tool.h"

#include "demosys/demosys.h"
#include "voxel/voxel.h"

int tool_render(int argc, char** argv) {
    const char* command = "render";
    std::string scene;
    std::string format;
    std::string out;
    bool format_seen = false;
    bool out_seen = false;
    std::vector<const char*> positional;
    std::string reason;
    if (!parse_options(
            argc, argv,
            {{"scene", &scene}, {"format", &format, &format_seen}, {"out", &out, &out_seen}},
            positional, reason)) {
        return tool_fail(command, reason);
    }
    if (!format_seen) {
        format = "png";
    }
    if (format != "png" && format != "raw") {
        return tool_fail(command, "the format must be png or raw, not \"" + format + "\"");
    }
    const bool png = format == "png";
    if (!out_seen) {
        out = png ? "frame-%04d.png" : "frame-%04d.raw";
    }
    OutputPattern pattern;
    if (!parse_output_pattern(out.c_str(), pattern, reason)) {
        return tool_fail(command, reason);
    }
    pattern.before = absolute_path(pattern.before);
    std::vector<FrameTime> times;
    if (!parse_time_arguments(positional, times, reason)) {
        return tool_fail(command, reason);
    }
    std::string entered;
    if (!load_scene_for_frames(scene, entered, reason)) {
        return tool_fail(command, reason);
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        ZeichneVoxel(times[i].t);
        const std::string name = output_name(pattern, i);
        const bool written =
            png ? write_frame_png(name, screen, reason) : write_frame_raw(name, screen, reason);
        if (!written) {
            return tool_fail(command, reason);
        }
    }
    return 0;
}
