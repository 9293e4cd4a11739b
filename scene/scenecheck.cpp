// The renderer indexes the maps and the sky with row lengths of its own
// (scene/picture_shapes.h) and reads the colour map's and the sky's
// palettes; a picture of any other shape would be read out of bounds, so it
// is refused before the first frame.
#include "scene/scenecheck.h"

#include "scene/file_reason.h"
#include "scene/picture_shapes.h"

#include <cstdio>
#include <string>

namespace {

struct PictureNeeds {
    const char* name;
    std::int32_t width;
    std::int64_t min_rows;
    std::int64_t max_rows;
    bool palette;
};

} // namespace

static const PictureNeeds& needs_of(PictureRole role) {
    static const PictureNeeds needs[] = {
        {"colour map", map_side, map_side, map_side, true},
        {"height map", map_side, map_side, map_side, false},
        {"sky", sky_width, sky_min_rows, INT64_MAX, true},
    };
    return needs[static_cast<std::int32_t>(role)];
}

const char* picture_role_name(PictureRole role) {
    return needs_of(role).name;
}

static std::int64_t row_count(const bitmaptype& picture) {
    const std::int64_t height = picture.height;
    return height < 0 ? -height : height;
}

void picture_describe(const bitmaptype& picture, char* text, std::size_t size) {
    std::snprintf(text, size, "%d-bit, %d x %lld, %s", picture.bpp, picture.width,
                  static_cast<long long>(row_count(picture)),
                  picture.palette != nullptr ? "with a palette" : "without a palette");
}

// "8-bit, 256 x 256, with a palette", "8-bit, 512 wide, at least 255 rows".
static void requirement_text(const PictureNeeds& needs, char* text, std::size_t size) {
    const char* palette = needs.palette ? ", with a palette" : "";
    if (needs.min_rows == needs.max_rows) {
        std::snprintf(text, size, "8-bit, %d x %lld%s", needs.width,
                      static_cast<long long>(needs.min_rows), palette);
    } else {
        std::snprintf(text, size, "8-bit, %d wide, at least %lld rows%s", needs.width,
                      static_cast<long long>(needs.min_rows), palette);
    }
}

static bool picture_fits(PictureRole role, const char* filename, const bitmaptype& picture,
                         char* text, std::size_t size) {
    const PictureNeeds& needs = needs_of(role);
    const std::int64_t rows = row_count(picture);
    // The pitch follows from width and depth; tested all the same because
    // the renderer relies on it, not on the width.
    const bool fits = picture.bpp == 8 && picture.width == needs.width &&
                      picture.pitch == needs.width && rows >= needs.min_rows &&
                      rows <= needs.max_rows && picture.pixels != nullptr &&
                      (!needs.palette || picture.palette != nullptr);
    if (!fits) {
        char found[128];
        picture_describe(picture, found, sizeof found);
        char requirement[128];
        requirement_text(needs, requirement, sizeof requirement);
        std::snprintf(text, size, "the %s \"%s\" is %s; it must be %s", needs.name, filename, found,
                      requirement);
    }
    return fits;
}

// Why the file did not open, in plain words: missing (and a name beside it
// that differs only in case), a folder, or the system's reason. False when
// it is a file that opens, so the loader's own reason counts.
static bool open_failure(const char* name, const char* filename, char* text, std::size_t size) {
    const std::string twin = file_case_twin_words(name, filename);
    if (!twin.empty()) {
        std::snprintf(text, size, "%s", twin.c_str());
        return true;
    }
    const std::string reason = file_open_reason(filename);
    if (reason.empty()) {
        return false;
    }
    if (reason == "no such file") {
        std::snprintf(text, size, "the %s \"%s\" is missing", name, filename);
    } else if (reason == "is a folder") {
        std::snprintf(text, size, "the %s \"%s\" is a folder, not a BMP picture", name, filename);
    } else {
        std::snprintf(text, size, "the %s \"%s\" cannot be opened: %s", name, filename,
                      reason.c_str());
    }
    return true;
}

// -1: cannot be opened; -2: not a BMP the loader takes, with its own reason
// (a folder opens on some systems and fails at the first read).
static void picture_load_failure(PictureRole role, const char* filename, std::int32_t result,
                                 char* text, std::size_t size) {
    const char* name = needs_of(role).name;
    if (open_failure(name, filename, text, size)) {
        return;
    }
    if (result == -1) {
        std::snprintf(text, size, "the %s \"%s\" cannot be opened", name, filename);
        return;
    }
    const char* reason = bmp_failure_text();
    std::snprintf(text, size, "the %s \"%s\" is not a BMP picture that can be loaded%s%s", name,
                  filename, reason[0] != '\0' ? ": " : "", reason);
}

SceneProblem picture_load_checked(PictureRole role, const char* filename, bitmaptype& picture,
                                  char* text, std::size_t size) {
    const std::int32_t result = bmp_load(filename, picture);
    if (result != 1) {
        picture_load_failure(role, filename, result, text, size);
        return SceneProblem::picture_unreadable;
    }
    if (!picture_fits(role, filename, picture, text, size)) {
        return SceneProblem::picture_wrong_shape;
    }
    return SceneProblem::none;
}
