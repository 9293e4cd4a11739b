// Scene loading as a whole: any scene file with any pictures, written into a
// private scene directory, through scene_load. A refused scene leaves nothing
// behind; an accepted one is what the renderer can draw, and is drawn at the
// input's frame times before scene_unload gives everything back.
#include "demosys/demosys.h"
#include "scene/scene_lint.h"
#include "tests/fuzz/fuzz_support.h"
#include "voxel/voxel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

static bool nothing_loaded() {
    return record_is_zero(colormapbmp) && record_is_zero(heightmapbmp) &&
           record_is_zero(skymapbmp) && colormap8 == nullptr && heightmap == nullptr &&
           spline == nullptr && screen == nullptr;
}

static std::int64_t rows_of(const bitmaptype& bmp) {
    return bmp.height < 0 ? -static_cast<std::int64_t>(bmp.height) : bmp.height;
}

// What the renderer reads without bounds tests: maps of 256 rows of 256
// bytes, a sky of at least 255 rows of 512 bytes, both palettes, one key.
static void check_drawable() {
    FUZZ_CHECK(screen != nullptr);
    FUZZ_CHECK(spline != nullptr && spline->numkeys >= 1 && spline->dim == 5);
    for (const bitmaptype* map : {&colormapbmp, &heightmapbmp}) {
        FUZZ_CHECK(map->bpp == 8 && map->width == 256 && map->pitch == 256);
        FUZZ_CHECK(rows_of(*map) == 256 && map->pixels != nullptr);
    }
    FUZZ_CHECK(colormapbmp.palette != nullptr);
    FUZZ_CHECK(colormap8 == colormapbmp.pixels && heightmap == heightmapbmp.pixels);
    FUZZ_CHECK(skymapbmp.bpp == 8 && skymapbmp.width == 512 && skymapbmp.pitch == 512);
    FUZZ_CHECK(rows_of(skymapbmp) >= 255 && skymapbmp.pixels != nullptr);
    FUZZ_CHECK(skymapbmp.palette != nullptr);
}

static std::vector<float> frame_times(const std::vector<std::string_view>& parts) {
    if (parts.size() <= scene_times_part) {
        return {0.0f, 1000.0f};
    }
    std::string_view raw = parts[scene_times_part];
    std::vector<float> times;
    for (std::size_t at = 0; at + sizeof(float) <= raw.size() && times.size() < 4;
         at += sizeof(float)) {
        float t;
        std::memcpy(&t, raw.data() + at, sizeof t);
        times.push_back(t);
    }
    return times;
}

// A frame depends only on the time and on the pixels it leaves alone, so
// drawing the same moment twice in a row must give the same buffer.
static void draw_frames(const std::vector<float>& times) {
    std::vector<std::uint16_t> first(320 * 240);
    for (float t : times) {
        ZeichneVoxel(t);
        std::memcpy(first.data(), screen, first.size() * sizeof first[0]);
        ZeichneVoxel(t);
        FUZZ_CHECK(std::memcmp(first.data(), screen, first.size() * sizeof first[0]) == 0);
    }
}

// Failures before the pictures are the scene file's own, so reading the
// scene file alone must end the same way.
static void check_path_agrees(const SceneError& error) {
    SceneError path_error;
    std::int32_t result = scene_load_path("keys2.txt", path_error);
    bool picture_problem = error.problem == SceneProblem::picture_unreadable ||
                           error.problem == SceneProblem::picture_wrong_shape;
    if (error.problem == SceneProblem::none) {
        FUZZ_CHECK(result == 1 && spline != nullptr);
    } else if (!picture_problem) {
        FUZZ_CHECK(result == 0 && spline == nullptr && path_error.problem == error.problem);
    }
}

// check's second pass over the same text: any text gives findings of one
// line each, in the order of the file, each beginning with its line.
static void check_lint(const std::vector<std::string_view>& parts) {
    const std::string text = parts.empty() ? std::string() : scene_part_file(parts[0]);
    int previous = 0;
    for (const SceneLint& lint : scene_file_lint(text)) {
        FUZZ_CHECK(lint.line >= 1 && lint.line >= previous);
        FUZZ_CHECK(lint.text.rfind("line " + std::to_string(lint.line), 0) == 0);
        FUZZ_CHECK(lint.text.find('\n') == std::string::npos);
        previous = lint.line;
    }
}

// The directory the fuzzer was started in: inputs are loaded in the scratch
// directory, as the demo loads its scene from its working directory, and the
// fuzzer's own relative paths (corpus, artifacts) are taken from here.
static std::string start_dir;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitGraphic();
    makesintab();
    std::vector<char> path(4096);
    FUZZ_CHECK(getcwd(path.data(), path.size()) != nullptr);
    start_dir = path.data();
    return 0;
}

static void load_and_draw(const std::vector<std::string_view>& parts) {
    for (std::size_t i = 0; i < scene_file_parts; ++i) {
        std::remove(scene_part_names[i]);
        if (i < parts.size() && !parts[i].empty()) {
            FUZZ_CHECK(fuzz_write_file(scene_part_names[i], scene_part_file(parts[i])));
        }
    }

    SceneError error;
    std::memset(&error, 0x5A, sizeof error);
    std::int32_t result = scene_load("keys2.txt", error);
    fuzz_input_accepted = result == 1;
    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(std::memchr(error.text, '\0', sizeof error.text) != nullptr);
    if (result == 1) {
        FUZZ_CHECK(error.problem == SceneProblem::none);
        check_drawable();
        draw_frames(frame_times(parts));
    } else {
        FUZZ_CHECK(error.problem != SceneProblem::none && error.text[0] != '\0');
        FUZZ_CHECK(nothing_loaded());
    }
    check_path_agrees(error);
    check_lint(parts);
    scene_unload();
    FUZZ_CHECK(nothing_loaded());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> parts =
        split_scene_input({reinterpret_cast<const char*>(data), size});
    FUZZ_CHECK(chdir(fuzz_scratch_dir().c_str()) == 0);
    load_and_draw(parts);
    FUZZ_CHECK(chdir(start_dir.c_str()) == 0);
    return 0;
}
