// What the three pictures must hold for the renderer, which reads them with
// fixed row lengths of its own, and the plain words for a picture that does
// not. Used by scene loading and by korvent-tool check.
#pragma once

#include "bmpload/bmpload.h"

#include <cstddef>
#include <cstdint>

enum class PictureRole : std::int32_t { colour_map, height_map, sky };

// "colour map", "height map" or "sky".
const char* picture_role_name(PictureRole role);

// What the role needs, in words: "8-bit, 256 x 256, with a palette".
const char* picture_requirement(PictureRole role);

// Whether a picture that bmp_load filled is what the renderer reads for the
// role. If not, text gets the picture's depth, size and palette and what it
// must have instead.
bool picture_fits(PictureRole role, const char* filename, const bitmaptype& picture, char* text,
                  std::size_t size);

// The words for a bmp_load result other than 1 (-1: cannot be opened; -2:
// not a BMP the loader takes, with the loader's own reason).
void picture_load_failure(PictureRole role, const char* filename, std::int32_t result, char* text,
                          std::size_t size);

// "8-bit, 256 x 256, with a palette" for a loaded picture (rows as the
// absolute height).
void picture_describe(const bitmaptype& picture, char* text, std::size_t size);
