// korvent-tool check: whether the demo would load a scene and, item by item,
// what is wrong with it. The verdict comes from the very scene loading the
// demo runs; the item lines look at each file on its own so that every
// problem shows at once, not only the first one the demo meets.
#include "tools/tool.h"

#include "demosys/demosys.h"
#include "voxel/scenecheck.h"
#include "voxel/scenefile.h"
#include "voxel/voxel.h"

#include <cstdio>
#include <iterator>

static const char* const scene_file_name = "keys2.txt";

static void report_picture(PictureRole role, const char* filename) {
    char text[512];
    bitmaptype picture{};
    if (picture_load_checked(role, filename, picture, text, sizeof text) == SceneProblem::none) {
        char found[128];
        picture_describe(picture, found, sizeof found);
        std::snprintf(text, sizeof text, "the %s \"%s\" is %s: it fits", picture_role_name(role),
                      filename, found);
    }
    std::printf("%s\n", text);
    bmp_free(picture);
}

static void report_path(std::FILE* file, const SceneFileHead& head) {
    SceneError error;
    CardinalSpline* path = scene_file_read_path(file, head, error);
    if (path == nullptr) {
        std::printf("%s\n", error.text);
        return;
    }
    const std::uint32_t last =
        static_cast<std::uint32_t>(head.keycount - 1) * static_cast<std::uint32_t>(head.spacing);
    std::printf("the camera path has %d %s, %d ms apart; the last key is at %u ms\n", head.keycount,
                head.keycount == 1 ? "key" : "keys", head.spacing, last);
    delete path;
}

// Opens the scene file and reads its head, saying what it found. The file
// when the head names the two maps, else null (and the file closed).
static std::FILE* report_head(SceneFileHead& head) {
    SceneError error;
    std::FILE* file = scene_file_open(scene_file_name, error);
    if (file == nullptr) {
        std::printf("%s\n", error.text);
        return nullptr;
    }
    if (scene_file_read_head(file, head, error) == 0) {
        std::printf("the scene file \"%s\": %s\n", scene_file_name, error.text);
        std::fclose(file);
        return nullptr;
    }
    std::printf("the scene file \"%s\" names the colour map \"%s\" and the height map \"%s\"\n",
                scene_file_name, head.colourmap, head.heightmap);
    return file;
}

// The sky is reported whatever the scene file holds; the maps and the path
// only when its head names them.
static void report_scene_file() {
    SceneFileHead head;
    std::FILE* file = report_head(head);
    if (file != nullptr) {
        report_picture(PictureRole::colour_map, head.colourmap);
        report_picture(PictureRole::height_map, head.heightmap);
    }
    report_picture(PictureRole::sky, sky_file_name);
    if (file != nullptr) {
        report_path(file, head);
        std::fclose(file);
    }
}

static const OptionSpec check_options[] = {scene_option};

const OptionCommand check_command = {
    .name = "korvent-tool check",
    .summary = "Says whether the demo would load the scene and, if not, what is wrong.",
    .options = check_options,
    .option_count = std::size(check_options),
    .description = "Reports each file, each picture's depth, size and palette against what it\n"
                   "must have, and the key list. Exit code 0 when the demo would load the scene,\n"
                   "1 when not.\n",
};

int tool_check(int argc, char** argv) {
    OptionResults options;
    int exit_code = 0;
    if (!options_parse(check_command, argc, argv, options, exit_code)) {
        return exit_code;
    }
    std::string entered;
    std::string reason;
    if (!enter_scene_dir(option_value(options, "scene", ""), entered, reason)) {
        return tool_fail(check_command, reason);
    }
    InitGraphic();
    std::printf("scene directory \"%s\"\n", entered.c_str());
    report_scene_file();
    SceneError error;
    const bool loads = scene_load(scene_file_name, error) == 1;
    scene_unload();
    if (loads) {
        std::printf("the demo would load this scene\n");
    } else {
        std::printf("the demo would not load this scene: %s\n", error.text);
    }
    std::fflush(stdout);
    return loads ? 0 : 1;
}
