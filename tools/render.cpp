// korvent-tool render: frames of the flight into files, drawn into one frame
// buffer that, as in the demo, is cleared only when it is taken.
#include "tools/tool.h"

#include "demosys/demosys.h"
#include "voxel/voxel.h"

#include <iterator>

static const OptionSpec render_options[] = {
    scene_option,
    {"format", "png|raw",
     "png (the default): 320 x 240 RGB, each RGB565\n"
     "channel widened to 8 bits by repeating its top bits;\n"
     "raw: 153600 bytes, the RGB565 pixels as 16-bit\n"
     "little-endian values, rows from the top down"},
    {"out", "PATTERN",
     "the file name, with at most one %d (such as %04d:\n"
     "optional 0 flag and width) for the frame's index,\n"
     "counted from 0; %% is a percent sign. Default\n"
     "frame-%04d.png (frame-%04d.raw with --format raw).\n"
     "A relative PATTERN is taken from the current\n"
     "directory, not from the scene's."},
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

int tool_render(int argc, char** argv) {
    OptionResults options;
    int exit_code = 0;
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
    std::string entered;
    if (!load_scene_for_frames(option_value(options, "scene", ""), entered, reason)) {
        return tool_fail(render_command, reason);
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        ZeichneVoxel(times[i].t);
        const std::string name = output_name(pattern, i);
        const bool written =
            png ? write_frame_png(name, screen, reason) : write_frame_raw(name, screen, reason);
        if (!written) {
            return tool_fail(render_command, reason);
        }
    }
    return 0;
}
