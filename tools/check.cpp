// korvent-tool check: whether the demo would load a scene and, item by item,
// what is wrong with it. The verdict comes from the very scene loading the
// demo runs; the item lines look at each file on its own so that every
// problem shows at once, not only the first one the demo meets. A picture
// that loads and fits may still be laid out otherwise than the loader reads
// it; that gets a warning, which leaves the verdict as it is.
#include "tools/tool.h"

#include "bmpload/bmpload.h"
#include "demosys/demosys.h"
#include "platform/win32.h"
#include "scene/names.h"
#include "scene/scene_lint.h"
#include "scene/scenecheck.h"
#include "scene/scenefile.h"
#include "voxel/voxel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// ---- Files the demo would load but misread ---------------------------------

namespace {

// The loader reads a 40-byte info header whatever the file says, takes the
// palette from right behind it and the pixels from right behind the palette.
// These are the header fields that tell whether a file is laid out so.
struct MisreadFields {
    std::uint32_t pixel_offset; // bfOffBits
    std::uint32_t header_size;  // biSize
    std::uint32_t colours_used; // biClrUsed
    std::uint32_t read_offset;  // where the loader reads the pixels from
};

} // namespace

// The headers the loader reads: the 14-byte file header and a 40-byte info
// header.
static constexpr std::uint32_t info_header_bytes = sizeof(BITMAPINFOHEADER);
static constexpr std::uint32_t headers_bytes = bmp_headers_bytes;

static const char* const mend_text =
    "mend it with korvent-tool import, or write it with ImageMagick's -compress none BMP3:, or "
    "export it from GIMP with \"Do not write colour space information\"";

static bool read_misread_fields(const char* filename, MisreadFields& fields) {
    unsigned char header[headers_bytes];
    std::FILE* file = std::fopen(filename, "rb");
    if (file == nullptr) {
        return false;
    }
    const bool complete = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!complete) {
        return false;
    }
    const BmpLayout layout = bmp_layout(header);
    fields.pixel_offset = layout.pixel_offset;
    fields.header_size = layout.header_size;
    fields.colours_used = layout.colours_used;
    // The loader reads all entries, though it keeps at most 256.
    fields.read_offset = headers_bytes + 4 * layout.palette_entries;
    return true;
}

// The highest palette index the pixels use; -1 without pixels.
static int highest_index(const bitmaptype& picture) {
    int highest = -1;
    const std::int64_t rows = picture.height < 0 ? -std::int64_t{picture.height} : picture.height;
    for (std::int64_t y = 0; y < rows && picture.pixels != nullptr; ++y) {
        const std::uint8_t* row = picture.pixels + y * picture.pitch;
        for (std::int32_t x = 0; x < picture.width; ++x) {
            highest = std::max(highest, static_cast<int>(row[x]));
        }
    }
    return highest;
}

[[gnu::format(printf, 1, 2)]] static std::string format_text(const char* format, ...) {
    char text[768];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Warnings for a picture that loads and fits but would not look as meant.
static void warn_misread(PictureRole role, const char* filename, const bitmaptype& picture) {
    MisreadFields fields{};
    if (!read_misread_fields(filename, fields)) {
        return;
    }
    const char* name = picture_role_name(role);
    if (fields.header_size != info_header_bytes) {
        tool_warn(format_text(
            "the %s \"%s\" has a %u-byte info header, but the demo reads 40 "
            "bytes and takes the palette and pixels from right behind them, so it would "
            "show this picture wrongly: %s",
            name, filename, fields.header_size, mend_text));
    } else if (fields.pixel_offset != fields.read_offset && fields.pixel_offset >= headers_bytes) {
        // (An offset inside the headers is a field left unset, not a
        // layout: the pixels can only follow the palette.)
        tool_warn(
            format_text("the %s \"%s\" says its pixels begin at byte %u, but the demo reads "
                        "them from byte %u, right behind the header and palette, so it would show "
                        "this picture shifted: %s",
                        name, filename, fields.pixel_offset, fields.read_offset, mend_text));
    }
    // The height map's bytes are heights; its palette is never read.
    const int highest = role == PictureRole::height_map ? -1 : highest_index(picture);
    if (picture.bpp == 8 && fields.colours_used > 0 &&
        static_cast<std::uint32_t>(highest) >= fields.colours_used && highest >= 0) {
        tool_warn(format_text("the %s \"%s\" defines %u palette colours, but its pixels use "
                              "indices up to %d, which the demo shows black: %s",
                              name, filename, fields.colours_used, highest, mend_text));
    }
}

static void report_picture(PictureRole role, const char* filename) {
    char text[512];
    bitmaptype picture{};
    const bool fits =
        picture_load_checked(role, filename, picture, text, sizeof text) == SceneProblem::none;
    if (fits) {
        char found[128];
        picture_describe(picture, found, sizeof found);
        std::snprintf(text, sizeof text, "the %s \"%s\" is %s: it fits", picture_role_name(role),
                      filename, found);
    }
    std::printf("%s\n", text);
    if (fits) {
        warn_misread(role, filename, picture);
    }
    bmp_free(picture);
}

static void report_path(std::FILE* file, const SceneFileHead& head) {
    SceneError error;
    CardinalSpline* path = scene_file_read_path(file, head, error);
    if (path == nullptr) {
        std::printf("%s\n", error.text);
        return;
    }
    const std::uint32_t last =
        static_cast<std::uint32_t>(head.keycount - 1) * static_cast<std::uint32_t>(head.spacing);
    std::printf("the camera path has %d %s, %d ms apart; the last key is at %u ms\n", head.keycount,
                head.keycount == 1 ? "key" : "keys", head.spacing, last);
    delete path;
}

// Opens the scene file and reads its head, saying what it found. The file
// when the head names the two maps, else null (and the file closed).
static std::FILE* report_head(SceneFileHead& head) {
    SceneError error;
    std::FILE* file = scene_file_open(scene_file_name, error);
    if (file == nullptr) {
        std::printf("%s\n", error.text);
        return nullptr;
    }
    if (scene_file_read_head(file, head, error) == 0) {
        std::printf("the scene file \"%s\": %s\n", scene_file_name, error.text);
        std::fclose(file);
        return nullptr;
    }
    std::printf("the scene file \"%s\" names the colour map \"%s\" and the height map \"%s\"\n",
                scene_file_name, head.colourmap, head.heightmap);
    return file;
}

// What the scene file's text does to the flight where it reads otherwise
// than it looks (scene/scene_lint.h). The demo loads such a file all the
// same, so these are warnings and the verdict stays.
static void warn_scene_text() {
    std::ifstream file(scene_file_name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    for (const SceneLint& lint : scene_file_lint(text)) {
        tool_warn(std::string(scene_file_name) + " " + lint.text);
    }
}

// The sky is reported whatever the scene file holds; the maps and the path
// only when its head names them.
static void report_scene_file() {
    SceneFileHead head;
    std::FILE* file = report_head(head);
    if (file != nullptr) {
        report_picture(PictureRole::colour_map, head.colourmap);
        report_picture(PictureRole::height_map, head.heightmap);
    }
    report_picture(PictureRole::sky, sky_file_name);
    if (file != nullptr) {
        report_path(file, head);
        std::fclose(file);
        warn_scene_text();
    }
}

static const OptionSpec check_options[] = {scene_option};

const OptionCommand check_command = {
    .name = "korvent-tool check",
    .summary = "Says whether the demo would load the scene and, if not, what is wrong.",
    .options = check_options,
    .option_count = std::size(check_options),
    .description = "Reports each file, each picture's depth, size and palette against what it\n"
                   "must have, and the key list. Exit code 0 when the demo would load the scene,\n"
                   "1 when not.\n",
};

int tool_check(int argc, char** argv) {
    OptionResults options;
    int exit_code = 0;
    if (!options_parse(check_command, argc, argv, options, exit_code)) {
        return exit_code;
    }
    std::string entered;
    std::string reason;
    if (!enter_scene_dir(option_value(options, "scene", ""), entered, reason)) {
        return tool_fail(check_command, reason);
    }
    InitGraphic();
    std::printf("scene directory \"%s\"\n", entered.c_str());
    report_scene_file();
    SceneError error;
    const bool loads = scene_load(scene_file_name, error) == 1;
    scene_unload();
    if (loads) {
        std::printf("the demo would load this scene\n");
    } else {
        std::printf("the demo would not load this scene: %s\n", error.text);
    }
    const int written = options_output_done(check_command.name);
    return loads ? written : 1;
}
