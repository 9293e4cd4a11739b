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

static const char* const scene_file_name = "keys2.txt";

static void report_picture(PictureRole role, const char* filename) {
    char text[512];
    bitmaptype picture{};
    const std::int32_t result = bmp_load(filename, picture);
    if (result != 1) {
        picture_load_failure(role, filename, result, text, sizeof text);
    } else if (picture_fits(role, filename, picture, text, sizeof text)) {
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

static void report_scene_file() {
    std::FILE* file = std::fopen(scene_file_name, "rt");
    if (file == nullptr) {
        std::printf("the scene file \"%s\" is missing or cannot be opened\n", scene_file_name);
        report_picture(PictureRole::sky, "sky.BMP");
        return;
    }
    SceneFileHead head;
    SceneError error;
    if (scene_file_read_head(file, head, error) == 0) {
        std::printf("the scene file \"%s\": %s\n", scene_file_name, error.text);
        report_picture(PictureRole::sky, "sky.BMP");
        std::fclose(file);
        return;
    }
    std::printf("the scene file \"%s\" names the colour map \"%s\" and the height map \"%s\"\n",
                scene_file_name, head.colourmap, head.heightmap);
    report_picture(PictureRole::colour_map, head.colourmap);
    report_picture(PictureRole::height_map, head.heightmap);
    report_picture(PictureRole::sky, "sky.BMP");
    report_path(file, head);
    std::fclose(file);
}

int tool_check(int argc, char** argv) {
    const char* command = "check";
    std::string scene;
    bool scene_seen = false;
    std::vector<const char*> positional;
    std::string reason;
    if (!parse_options(argc, argv, {{"scene", &scene, &scene_seen}}, positional, reason)) {
        return tool_fail(command, reason);
    }
    if (!positional.empty()) {
        return tool_fail(command, std::string("unexpected argument \"") + positional[0] + "\"");
    }
    std::string entered;
    if (!enter_scene_dir(scene, entered, reason)) {
        return tool_fail(command, reason);
    }
    InitGraphic();
    makesintab();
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
