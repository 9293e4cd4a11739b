// korvent-tool camera: the camera state each frame would use, from the scene
// file alone.
#include "tools/tool.h"

#include "scene/names.h"
#include "spline/conversions.h"
#include "voxel/voxel.h"

#include <cstdio>
#include <iterator>

// Turns the TIME operands into printed camera states without drawing a frame. The command line is
// parsed in full, then the scene directory is entered and its camera path loaded. For each time,
// Lenkung then updates the shared camera variables, which are printed before the next call.
static const OptionSpec camera_options[] = {scene_option};

const OptionCommand camera_command = {
    .name = "korvent-tool camera",
    .summary = "Prints the camera state the frame of each TIME uses.",
    .options = camera_options,
    .option_count = std::size(camera_options),
    .operands = "TIME...",
    .min_operands = 1,
    .max_operands = operands_unlimited,
    .description = "Prints one line per TIME: TIME xpos ypos zpos drehwinkel neigung, the TIME\n"
                   "as given (a range's values in their shortest decimal form), then the five\n"
                   "camera integers the frame at TIME uses. Reads only the scene file.\n",
    .operands_help = time_operand_help,
};

int tool_camera(int argc, char** argv) {
    OptionResults options;
    int exit_code = 0;
    if (!options_parse(camera_command, argc, argv, options, exit_code)) {
        return exit_code;
    }
    std::string reason;
    std::vector<FrameTime> times;
    // A bad TIME ends here as a usage error, before the scene is touched or a line printed.
    if (!parse_time_arguments(options.operands, times, reason)) {
        return options_usage_error(camera_command, reason);
    }
    std::string entered;
    if (!enter_scene_dir(option_value(options, "scene", ""), entered, reason)) {
        return tool_fail(camera_command, reason);
    }
    SceneError error;
    // The name is a constant that does not depend on --scene, so enter_scene_dir has to come
    // first. Only a return of 1 counts as loaded.
    if (scene_load_path(scene_file_name, error) != 1) {
        return tool_fail(camera_command, "scene \"" + entered + "\": " + error.text);
    }
    for (const FrameTime& time : times) {
        // Exactly the first step of ZeichneVoxel.
        Lenkung(int32_from_float(time.t));
        // Prints the stored text, not the integer given to Lenkung, so the TIME keeps its own
        // form.
        std::printf("%s %d %d %d %d %d\n", time.text.c_str(), xpos, ypos, zpos, drehwinkel,
                    neigung);
    }
    return options_output_done(camera_command.name);
}
