// korvent-tool import --height H --colour C [--sky S] [--duration SECONDS]
// [--seed N] [--tile] [--force] --out DIR: a scene folder the demo flies,
// made from a height map and a texture of any size and colour type. The
// scene is the import library's (import/import.h); this reads the options,
// prints what the import says and writes the folder.
#include "tools/tool.h"

#include "import/import.h"
#include "scene/scene_folder.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

namespace {

// What the import is asked for, and what only the command decides.
struct ImportOptions {
    ImportSettings settings;
    std::string out;
    bool force = false;
};

} // namespace

static const OptionSpec import_options[] = {
    {"height", "H", "the height map: a PNG or BMP picture, grey or\ncolour (its luminance)", true},
    {"colour", "C", "the colour map (texture): a PNG or BMP picture", true, "color"},
    {"sky", "S", "the sky: a PNG or BMP picture, scaled to 512 x 256\n(default: generated)"},
    duration_option,
    {"seed", "N", "the seed of the route and of a generated sky\n(default 1)"},
    {"tile", nullptr, "blend the maps' opposite edges so the repeating map\nshows no seam"},
    {"force", nullptr,
     "replace DIR when it holds nothing but a scene's\nown files; anything else is never replaced"},
    {"out", "DIR", "the scene folder to make", true},
};

const OptionCommand import_command = {
    .name = "korvent-tool import",
    .summary = "Makes a scene folder from a height map and a texture.",
    .options = import_options,
    .option_count = std::size(import_options),
    .description =
        "Writes keys2.txt, colormap.bmp, heightmap.bmp and sky.BMP into the new folder\n"
        "DIR: the pictures scaled to 256 x 256 (area averaging) where they are not, the\n"
        "texture reduced to 256 colours, 16-bit heights rounded to 8 bits, and a camera\n"
        "path planned over the heights that keeps clear of the ground. The folder\n"
        "appears complete or not at all.\n"
        "The demo's pictures have no alpha, transparency and gamma: the pixels are\n"
        "taken as stored, every one opaque, and a warning names each picture that\n"
        "has them.\n",
};

// 0: the options are good; else the exit code of a usage error (reported).
static int read_options(const OptionResults& parsed, ImportOptions& options) {
    options.settings.height = option_value(parsed, "height", "");
    options.settings.colour = option_value(parsed, "colour", "");
    options.settings.sky = option_value(parsed, "sky", "");
    options.out = option_value(parsed, "out", "");
    options.settings.tile = option_given(parsed, "tile");
    options.force = option_given(parsed, "force");
    for (const char* needed : {"height", "colour", "out"}) {
        if (option_value(parsed, needed, "")[0] == '\0') {
            return options_usage_error(import_command, std::string("--") + needed + " is needed");
        }
    }
    if (const int usage = read_duration(import_command, parsed, options.settings.duration_s);
        usage != 0) {
        return usage;
    }
    if (option_given(parsed, "seed") && !option_whole_number(option_value(parsed, "seed", ""), 0,
                                                             UINT64_MAX, options.settings.seed)) {
        return options_usage_error(import_command, "--seed needs a whole number");
    }
    return 0;
}

int tool_import(int argc, char** argv) {
    OptionResults parsed;
    int exit_code = 0;
    if (!options_parse(import_command, argc, argv, parsed, exit_code)) {
        return exit_code;
    }
    ImportOptions options;
    exit_code = read_options(parsed, options);
    if (exit_code != 0) {
        return exit_code;
    }
    // The folder is refused before any work, by the test write_scene_folder
    // makes.
    std::string reason;
    if (!scene_folder_check(options.out, options.force, reason)) {
        return tool_fail(import_command, reason);
    }
    ImportResult result;
    const bool made = import_scene(options.settings, result, reason);
    for (const std::string& note : result.notes) {
        std::printf("%s\n", note.c_str());
    }
    for (const std::string& warning : result.warnings) {
        tool_warn(warning);
    }
    if (!made) {
        return tool_fail(import_command, reason);
    }
    const ImportedScene& scene = result.scene;
    const FlightReport& report = result.flight;
    std::printf("flight: %zu keys, %d ms apart (%u s); at least %.2f height steps above the "
                "ground (at %u ms); turning at most %.0f heading units a second\n",
                scene.path.keys.size(), scene.path.spacing_ms, report.last_ms / 1000,
                margin_height_steps(report.least_margin), report.lowest_ms, report.fastest_turn);
    if (!write_scene_folder(options.out, scene, options.force, reason)) {
        return tool_fail(import_command, reason);
    }
    std::printf("wrote the scene to %s\n", options.out.c_str());
    return 0;
}
