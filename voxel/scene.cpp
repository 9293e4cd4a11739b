// The loaded scene and the start-up work behind demoinit. scene_load takes
// the steps of loadmaps in their order (the reading is scene_read's) and
// reports the first failure; the demo's loadmaps prints it on stderr and
// ends the process.
#include "voxel/voxel.h"

#include "demosys/demosys.h"

#include "scene/scene_read.h"
#include "voxel/demo_options.h"
#include "voxel/detail.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

bitmaptype colormapbmp;
bitmaptype heightmapbmp;
bitmaptype skymapbmp;
std::uint8_t* colormap8 = nullptr;
std::uint8_t* heightmap = nullptr;
CardinalSpline* spline = nullptr;
std::uint16_t* screen = nullptr;

static constexpr auto screen_pixels = static_cast<std::size_t>(frame_width * frame_height);

void scene_unload() {
    delete spline;
    spline = nullptr;
    bmp_free(colormapbmp);
    bmp_free(heightmapbmp);
    bmp_free(skymapbmp);
    colormap8 = nullptr;
    heightmap = nullptr;
    delete[] screen;
    screen = nullptr;
    for (auto& row : fogtable) {
        for (auto& entry : row) {
            entry = 0;
        }
    }
    xpos = start_xpos;
    ypos = start_ypos;
    zpos = start_zpos;
    drehwinkel = start_drehwinkel;
    neigung = start_neigung;
}

std::int32_t scene_load(const char* scenefile, SceneError& error) {
    scene_unload();
    scene_error_clear(error);
    // Cleared, so that pixels no frame draws are the same on every run.
    screen = new (std::nothrow) std::uint16_t[screen_pixels]();
    if (screen == nullptr) {
        scene_error_set(error, SceneProblem::no_frame_buffer,
                        "there is not enough memory for the frame buffer");
        return 0;
    }
    SceneRead scene{};
    if (scene_read(scenefile, scene, error) == 0) {
        scene_unload();
        return 0;
    }
    colormapbmp = scene.colour;
    heightmapbmp = scene.height;
    skymapbmp = scene.sky;
    spline = scene.path;
    colormap8 = colormapbmp.pixels;
    heightmap = heightmapbmp.pixels;
    makefogtable();
    // While the sky's palette is still COLORREF: the detail frame's 8 bits.
    detail_tables_build();
    bmp_make16bitpalette(skymapbmp);
    return 1;
}

std::int32_t scene_load_path(const char* scenefile, SceneError& error) {
    delete spline;
    scene_error_clear(error);
    spline = scene_read_path(scenefile, error);
    return spline != nullptr ? 1 : 0;
}

std::int32_t loadmaps(const char* scenefile) {
    SceneError error;
    if (scene_load(scenefile, error) == 1) {
        return 1;
    }
    // One line says which file and why; the host makes a missing frame
    // buffer exit 1 as well. On Windows the line reaches a console the
    // program was started from (cmd, PowerShell); a double click has none.
    const std::string hint =
        error.problem == SceneProblem::scene_file_missing ? demo_scene_hint() : "";
    std::fprintf(stderr, "korvent: %s%s\n", error.text, hint.c_str());
    if (error.problem == SceneProblem::no_frame_buffer) {
        return 0;
    }
    std::exit(1);
}
