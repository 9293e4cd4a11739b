// The loaded scene and the start-up work behind demoinit. scene_load takes
// the steps of loadmaps in their order and reports the first failure; the
// demo's loadmaps prints it on stderr and ends the process.
#include "voxel/voxel.h"

#include "demosys/demosys.h"

#include "voxel/detail.h"
#include "voxel/scenecheck.h"
#include "voxel/scenefile.h"

#include <cstdio>
#include <cstdlib>
#include <new>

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

static std::int32_t load_picture(PictureRole role, const char* filename, bitmaptype& picture,
                                 SceneError& error) {
    error.problem = picture_load_checked(role, filename, picture, error.text, sizeof error.text);
    return error.problem == SceneProblem::none ? 1 : 0;
}

static std::int32_t fail(std::FILE* file) {
    if (file != nullptr) {
        std::fclose(file);
    }
    scene_unload();
    return 0;
}

static void clear(SceneError& error) {
    error.problem = SceneProblem::none;
    error.text[0] = '\0';
}

std::int32_t scene_load(const char* scenefile, SceneError& error) {
    scene_unload();
    clear(error);
    // Cleared, so that pixels no frame draws are the same on every run.
    screen = new (std::nothrow) std::uint16_t[screen_pixels]();
    if (screen == nullptr) {
        scene_error_set(error, SceneProblem::no_frame_buffer,
                        "there is not enough memory for the frame buffer");
        return 0;
    }
    std::FILE* file = scene_file_open(scenefile, error);
    if (file == nullptr) {
        return fail(file);
    }
    SceneFileHead head;
    if (scene_file_read_head(file, head, error) == 0 ||
        load_picture(PictureRole::colour_map, head.colourmap, colormapbmp, error) == 0 ||
        load_picture(PictureRole::height_map, head.heightmap, heightmapbmp, error) == 0 ||
        load_picture(PictureRole::sky, sky_file_name, skymapbmp, error) == 0) {
        return fail(file);
    }
    spline = scene_file_read_path(file, head, error);
    if (spline == nullptr) {
        return fail(file);
    }
    std::fclose(file);
    spline->prepare();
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
    spline = nullptr;
    clear(error);
    std::FILE* file = scene_file_open(scenefile, error);
    if (file == nullptr) {
        return 0;
    }
    SceneFileHead head;
    if (scene_file_read_head(file, head, error) != 0) {
        spline = scene_file_read_path(file, head, error);
    }
    std::fclose(file);
    if (spline == nullptr) {
        return 0;
    }
    spline->prepare();
    return 1;
}

std::int32_t loadmaps(const char* scenefile) {
    SceneError error;
    if (scene_load(scenefile, error) == 1) {
        return 1;
    }
    // One line says which file and why; the host makes a missing frame
    // buffer exit 1 as well. On Windows the line reaches a console the
    // program was started from (cmd, PowerShell); a double click has none.
    std::fprintf(stderr, "korvent: %s\n", error.text);
    if (error.problem == SceneProblem::no_frame_buffer) {
        return 0;
    }
    std::exit(1);
}
