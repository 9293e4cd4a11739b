// The scene's files in the order the demo has always taken them, so that
// the first problem met is the one reported: scene file, colour map, height
// map, sky, then the keys.
#include "scene/scene_read.h"

#include "scene/scenecheck.h"
#include "scene/scenefile.h"

#include <cstdio>

// Turns the checked loader's verdict into 1 or 0, so that scene_read can chain the steps with ||.
// The words for a failure go straight into error.text.
static std::int32_t load_picture(PictureRole role, const char* filename, bitmaptype& picture,
                                 SceneError& error) {
    error.problem = picture_load_checked(role, filename, picture, error.text, sizeof error.text);
    return error.problem == SceneProblem::none ? 1 : 0;
}

// Frees all three pictures whichever step failed. Pictures not reached yet come here as the caller
// left them, which is why scene has to be zeroed on entry.
static void give_back(SceneRead& scene) {
    delete scene.path;
    scene.path = nullptr;
    bmp_free(scene.colour);
    bmp_free(scene.height);
    bmp_free(scene.sky);
}

std::int32_t scene_read(const char* scenefile, SceneRead& scene, SceneError& error) {
    std::FILE* file = scene_file_open(scenefile, error);
    if (file == nullptr) {
        return 0;
    }
    SceneFileHead head;
    // The || chain stops at the first failure, so error keeps that one. The file stays open while
    // the pictures load: its position, just before the first key, is where scene_file_read_path
    // goes on.
    if (scene_file_read_head(file, head, error) == 0 ||
        load_picture(PictureRole::colour_map, head.colourmap, scene.colour, error) == 0 ||
        load_picture(PictureRole::height_map, head.heightmap, scene.height, error) == 0 ||
        load_picture(PictureRole::sky, sky_file_name, scene.sky, error) == 0) {
        std::fclose(file);
        give_back(scene);
        return 0;
    }
    scene.path = scene_file_read_path(file, head, error);
    std::fclose(file);
    if (scene.path == nullptr) {
        give_back(scene);
        return 0;
    }
    // Only after the last key is in, since scene_file_read_path returns the path unprepared.
    scene.path->prepare();
    return 1;
}

// Loads no picture, so a missing map does not stop it. The caller owns the path.
CardinalSpline* scene_read_path(const char* scenefile, SceneError& error) {
    std::FILE* file = scene_file_open(scenefile, error);
    if (file == nullptr) {
        return nullptr;
    }
    CardinalSpline* path = nullptr;
    SceneFileHead head;
    if (scene_file_read_head(file, head, error) != 0) {
        path = scene_file_read_path(file, head, error);
    }
    std::fclose(file);
    if (path != nullptr) {
        path->prepare();
    }
    return path;
}
