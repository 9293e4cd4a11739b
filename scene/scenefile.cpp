// The scene file is scanned with fscanf and the very formats of the file's
// description, so that numbers, white space and failed scans behave as the C
// library defines them. Only where that would overflow something or give
// values that do not exist is a file refused instead.
#include "scene/scenefile.h"

#include "scene/file_reason.h"
#include "scene/path.h"

#include <cctype>
#include <cmath>
#include <string>

// The caller closes the file. A name differing only in case is looked for once the open has
// failed, and its words then replace the general message.
std::FILE* scene_file_open(const char* scenefile, SceneError& error) {
    std::FILE* file = std::fopen(scenefile, "rt");
    if (file == nullptr) {
        const std::string twin = file_case_twin_words("scene file", scenefile);
        if (!twin.empty()) {
            scene_error_set(error, SceneProblem::scene_file_missing, "%s", twin.c_str());
        } else {
            scene_error_set(error, SceneProblem::scene_file_missing,
                            "the scene file \"%s\" is missing or cannot be opened", scenefile);
        }
    }
    return file;
}

// "%s\n" with a width, so that a long name cannot overflow the buffer; a
// name that goes on past the width is refused rather than cut.
static std::int32_t scan_name(std::FILE* file, char (&name)[scene_name_max + 1], const char* what,
                              SceneError& error) {
    name[0] = '\0';
    // The 79 must stay equal to scene_name_max; the buffer's extra byte takes the terminating
    // zero. Scanning stops at white space, so a name cannot hold a space: "my map.bmp" gives "my",
    // and "map.bmp" is then taken as the next item.
    if (std::fscanf(file, "%79s", name) != 1) {
        // Tells a failed read from a plain end of file; a folder, for one, can be opened on some
        // systems and fails only here.
        if (std::ferror(file) != 0) {
            scene_error_set(error, SceneProblem::scene_file_incomplete,
                            "the scene file cannot be read");
        } else {
            scene_error_set(error, SceneProblem::scene_file_incomplete,
                            "the scene file ends before the %s file name", what);
        }
        return 0;
    }
    // Looks at the character that stopped the scan. After a name of 79 characters it is white
    // space or the end of the file; with 80, the last one is still unread and turns up here.
    const int next = std::fgetc(file);
    if (next != EOF && std::isspace(next) == 0) {
        scene_error_set(error, SceneProblem::name_too_long,
                        "the %s file name \"%.20s...\" is longer than %d characters", what, name,
                        scene_name_max);
        return 0;
    }
    if (next != EOF) {
        std::ungetc(next, file);
    }
    std::fscanf(file, " ");
    return 1;
}

// "%i\n" into a wider integer, so that a number beyond 32 bits is caught
// instead of being undefined.
static std::int32_t scan_integer(std::FILE* file, long long& value, const char* what,
                                 SceneError& error) {
    // The scan stops at the first character that cannot belong to the number and leaves it in the
    // file. A key count of "12.5" gives 12, and the spacing's scan then fails on ".5".
    if (std::fscanf(file, "%lli\n", &value) != 1) {
        scene_error_set(error, SceneProblem::scene_file_incomplete,
                        "the scene file ends, or holds something that is not a whole number, "
                        "where the %s should be",
                        what);
        return 0;
    }
    return 1;
}

// Runs on the wide value, before it is narrowed, so the cast in scene_file_read_head cannot change
// it.
static std::int32_t check_key_count(long long count, SceneError& error) {
    if (count <= 0) {
        scene_error_set(error, SceneProblem::key_count_not_positive,
                        "the key count is %lld; it must be at least 1", count);
        return 0;
    }
    if (count > scene_max_keys) {
        scene_error_set(error, SceneProblem::key_count_too_large,
                        "the key count %lld is above the limit of %d keys", count, scene_max_keys);
        return 0;
    }
    return 1;
}

// Only the range is checked: zero and negative spacings pass, 2147483648 is refused.
static std::int32_t check_spacing(long long spacing, SceneError& error) {
    if (spacing < INT32_MIN || spacing > INT32_MAX) {
        scene_error_set(error, SceneProblem::spacing_out_of_range,
                        "the key spacing %lld ms does not fit a 32-bit integer (%d to %d)", spacing,
                        INT32_MIN, INT32_MAX);
        return 0;
    }
    return 1;
}

// Both numbers are scanned before either is checked, so a file that ends after a key count of 0 is
// reported as incomplete, not for its count. On failure the names may already be filled in, but
// keycount and spacing are still 0.
std::int32_t scene_file_read_head(std::FILE* file, SceneFileHead& head, SceneError& error) {
    head = SceneFileHead{};
    long long count = 0;
    long long spacing = 0;
    if (scan_name(file, head.colourmap, "colour map", error) == 0 ||
        scan_name(file, head.heightmap, "height map", error) == 0 ||
        scan_integer(file, count, "key count", error) == 0 ||
        scan_integer(file, spacing, "key spacing", error) == 0 ||
        check_key_count(count, error) == 0 || check_spacing(spacing, error) == 0) {
        return 0;
    }
    head.keycount = static_cast<std::int32_t>(count);
    head.spacing = static_cast<std::int32_t>(spacing);
    return 1;
}

// Needed because %f accepts words such as "nan" and "inf" as numbers. The names stand in the order
// of the values in a key line, and the key number in the message counts from 0.
static std::int32_t key_values_finite(const float (&values)[path_key_values], std::int32_t key,
                                      SceneError& error) {
    static const char* const names[path_key_values] = {"an x position", "a y position",
                                                       "an altitude", "a heading", "a horizon row"};
    for (std::uint32_t k = 0; k < path_key_values; ++k) {
        if (!std::isfinite(values[k])) {
            scene_error_set(error, SceneProblem::key_value_not_finite,
                            "key %d has %s that is not a finite number (%f)", key, names[k],
                            static_cast<double>(values[k]));
            return 0;
        }
    }
    return 1;
}

// Expects the head as scene_file_read_head accepted it, with a positive keycount, and the file
// where that call left it. The caller owns the path returned; every failure after its allocation
// deletes it here.
CardinalSpline* scene_file_read_path(std::FILE* file, const SceneFileHead& head,
                                     SceneError& error) {
    const std::uint32_t count = static_cast<std::uint32_t>(head.keycount);
    CardinalSpline* path = path_new(count);
    if (path == nullptr) {
        scene_error_set(error, SceneProblem::path_not_allocated,
                        "there is not enough memory for a camera path of %d keys", head.keycount);
        return nullptr;
    }
    // One buffer for every key: after a failed scan it still holds the
    // values last read, and those go into every key from there on.
    float values[path_key_values] = {};
    // The conversion wraps a negative spacing modulo 2^32: -1 becomes 4294967295.
    const std::uint32_t spacing = static_cast<std::uint32_t>(head.spacing);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Line ends count as plain white space, so a sixth number on a line becomes the next key's
        // x. A failed scan replaces only the values before the bad word: after the key 1 2 3 4 5,
        // the line "7 8 x" gives 7 8 3 4 5. The "x" stays unread, so each later scan stops at it
        // at once and repeats that key.
        const int scanned = std::fscanf(file, "%f %f %f %f %f\n", &values[0], &values[1],
                                        &values[2], &values[3], &values[4]);
        // The first key has no earlier values to fall back on; without this test a file with no
        // keys would give a path made of zeros.
        if (i == 0 && scanned != static_cast<int>(path_key_values)) {
            delete path;
            scene_error_set(error, SceneProblem::scene_file_incomplete,
                            "the scene file ends, or holds something that is not a number, "
                            "before the first key's five values are read");
            return nullptr;
        }
        // Tested for every key, as a later line can scan without trouble and still hold "inf".
        if (key_values_finite(values, static_cast<std::int32_t>(i), error) == 0) {
            delete path;
            return nullptr;
        }
        path_add_key(*path, i, spacing, values);
    }
    // The loop does not look at how path_add_key fared; a key that could not be added shows only
    // here, as a numkeys short of count.
    if (path->numkeys != count) {
        delete path;
        scene_error_set(error, SceneProblem::path_not_allocated,
                        "there is not enough memory for the %d keys of the camera path",
                        head.keycount);
        return nullptr;
    }
    return path;
}
