// What the three pictures must hold for the renderer, which reads them with
// fixed row lengths of its own, and the plain words for a picture that does
// not. Used by scene loading and by korvent-tool check.
#pragma once

#include "bmpload/bmpload.h"
#include "scene/names.h"
#include "scene/scene_error.h"

#include <cstddef>
#include <cstdint>

enum class PictureRole : std::int32_t { colour_map, height_map, sky };

// "colour map", "height map" or "sky".
const char* picture_role_name(PictureRole role);

// Loads the picture with bmp_load and checks it is what the renderer reads
// for the role: none when it is; picture_unreadable (bmp_load did not return
// 1) or picture_wrong_shape otherwise, with text saying what is wrong (the
// loader's own reason, or the picture's depth, size and palette against what
// it must have). The caller frees the picture in every case.
SceneProblem picture_load_checked(PictureRole role, const char* filename, bitmaptype& picture,
                                  char* text, std::size_t size);

// "8-bit, 256 x 256, with a palette" for a loaded picture (rows as the
// absolute height).
void picture_describe(const bitmaptype& picture, char* text, std::size_t size);
