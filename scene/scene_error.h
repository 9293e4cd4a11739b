// What can be wrong with a scene when it is read, and the plain words for
// it. Filled by the scene's readers (scene/scenefile.h, scene/scenecheck.h,
// scene/scene_read.h) and by the demo's loading (voxel/voxel.h).
#pragma once

#include <cstdint>

enum class SceneProblem : std::int32_t {
    none,
    no_frame_buffer,       // the frame buffer could not be taken
    scene_file_missing,    // the scene file cannot be opened
    scene_file_incomplete, // ended or held a non-number before the first key was read
    name_too_long,         // a picture name longer than 79 characters
    key_count_not_positive,
    key_count_too_large,  // above scene_max_keys
    spacing_out_of_range, // the key spacing does not fit 32 bits
    key_value_not_finite, // NaN or infinite
    path_not_allocated,   // no memory for the camera path or its keys
    picture_unreadable,   // bmp_load did not return 1
    picture_wrong_shape,  // loaded, but not what the renderer reads
};

// What went wrong, in plain words for people (one line, no newline).
struct SceneError {
    SceneProblem problem;
    char text[512];
};

// The most keys a scene may have; a larger count is refused as too large.
inline constexpr std::int32_t scene_max_keys = 1048576;

// Fills error with a problem and its words (printf-style).
[[gnu::format(printf, 3, 4)]] void scene_error_set(SceneError& error, SceneProblem problem,
                                                   const char* format, ...);

// No problem and no words.
void scene_error_clear(SceneError& error);
