// Writing the scene folder as gen writes its own, through the one scene
// folder writer (scene/scene_folder.h): whole or not at all, an existing DIR
// replaced whole only with --force and only when it holds a scene's own
// files.
#include "import/folder.h"

#include "gen/gen.h"

// The files are gen's, under gen's names, so that gen and import make a
// folder the same way from the same maps.
bool write_scene_folder(const std::string& dir, const ImportedScene& scene, bool replace,
                        std::string& reason) {
    GeneratedScene files;
    return gen_encode_files(scene.colour_cells, scene.colour_palette, scene.heights,
                            scene.sky_pixels, scene.sky_palette, scene.path, files, reason) &&
           gen_write_scene(dir, replace, files, reason);
}
