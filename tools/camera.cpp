// korvent-tool camera: the camera state each frame would use, from the scene
// file alone.
#include "tools/tool.h"

#include "spline/conversions.h"
#include "voxel/voxel.h"

#include <cstdio>

int tool_camera(int argc, char** argv) {
    const char* command = "camera";
    std::string scene;
    std::vector<const char*> positional;
    std::string reason;
    if (!parse_options(argc, argv, {{"scene", &scene}}, positional, reason)) {
        return tool_fail(command, reason);
    }
    std::vector<FrameTime> times;
    if (!parse_time_arguments(positional, times, reason)) {
        return tool_fail(command, reason);
    }
    std::string entered;
    if (!enter_scene_dir(scene, entered, reason)) {
        return tool_fail(command, reason);
    }
    SceneError error;
    if (scene_load_path("keys2.txt", error) != 1) {
        return tool_fail(command, "scene \"" + entered + "\": " + error.text);
    }
    for (const FrameTime& time : times) {
        // Exactly the first step of ZeichneVoxel.
        Lenkung(int32_from_float(time.t));
        std::printf("%s %d %d %d %d %d\n", time.text.c_str(), xpos, ypos, zpos, drehwinkel,
                    neigung);
    }
    return std::fflush(stdout) == 0 ? 0 : tool_fail(command, "cannot write the output");
}
