// korvent-tool gen [--seed N] [--out DIR] [--duration SECONDS]: writes
// keys2.txt, the colour map, the height map and sky.BMP. The same options
// write the same bytes on every machine.
#include "tools/gen/gen.h"

#include "scene/scene_folder.h"
#include "tools/gen/scene.h"

#include "bmpload/bmp_write.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Member order matters: read_options fills this with a braced list in the same order, seed, out,
// duration_s, force.
struct GenOptions {
    std::uint64_t seed;
    std::string out;
    int duration_s;
    bool force;
};

constexpr std::uint64_t default_seed = 1;
constexpr int default_duration_s = 90;
// Both limits are whole seconds. With keys 1000 ms apart, make_flight_path builds duration + 1 of
// them, so 10 gives 11 keys and 600 gives 601; a positive minimum also keeps its division by keys
// - 1 away from zero.
constexpr int shortest_duration_s = 10;
constexpr int longest_duration_s = 600;

// Each name is used twice, as a file in the folder and as a line of keys2.txt, so the two must
// agree. The description in gen_command spells the names out by hand and has to be changed with
// them.
constexpr const char* colour_map_name = "colormap.bmp";
constexpr const char* height_map_name = "heightmap.bmp";

} // namespace

// The help words from the limits and defaults above, so that they cannot
// drift apart.
static const std::string seed_help = "the scene's seed, 0.." + std::to_string(UINT64_MAX) +
                                     " (default " + std::to_string(default_seed) + ")";
static const std::string duration_help =
    "the flight's length, " + std::to_string(shortest_duration_s) + ".." +
    std::to_string(longest_duration_s) + " (default " + std::to_string(default_duration_s) + ")";

// The table keeps raw pointers into seed_help and duration_help. Both strings must stay defined
// above it, since statics of one file are initialised in order, and must not be modified
// afterwards.
static const OptionSpec gen_options[] = {
    {"seed", "N", seed_help.c_str()},
    {"out", "DIR",
     "the directory written, made when missing in a\n"
     "folder that exists (default: .); one that holds\n"
     "anything is refused without --force"},
    {"duration", "SECONDS", duration_help.c_str()},
    {"force", nullptr,
     "replace DIR when it holds nothing but a scene's\nown files; anything else is never replaced"},
};

// A const at namespace scope is local to its file by default; the extern declaration in gen.h is
// what makes this one visible elsewhere.
const OptionCommand gen_command = {
    .name = "korvent-tool gen",
    .summary = "Writes a complete scene.",
    .options = gen_options,
    .option_count = std::size(gen_options),
    .description = "Writes keys2.txt, colormap.bmp, heightmap.bmp and sky.BMP into DIR. The\n"
                   "same options write the same bytes on every machine.\n",
};

// 0: the options are good; else the exit code of a usage error (reported).
static int read_options(const OptionResults& parsed, GenOptions& options) {
    // Defaults go in first, so an option that was not given keeps its value through the checks
    // below.
    options = {default_seed, option_value(parsed, "out", "."), default_duration_s,
               option_given(parsed, "force")};
    if (option_given(parsed, "seed") &&
        !option_whole_number(option_value(parsed, "seed", ""), 0, UINT64_MAX, options.seed)) {
        return options_usage_error(gen_command, "--seed needs a whole number");
    }
    // Parsed as 64 bits like the seed, then narrowed; the range check comes first, so the value is
    // at most 600 and fits an int.
    std::uint64_t duration = 0;
    if (option_given(parsed, "duration")) {
        if (!option_whole_number(option_value(parsed, "duration", ""), shortest_duration_s,
                                 longest_duration_s, duration)) {
            return options_usage_error(gen_command,
                                       "--duration needs " + std::to_string(shortest_duration_s) +
                                           ".." + std::to_string(longest_duration_s) + " seconds");
        }
        options.duration_s = static_cast<int>(duration);
    }
    if (options.out.empty()) {
        return options_usage_error(gen_command, "--out needs a directory");
    }
    return 0;
}

// An 8-bit picture (top row first) and its palette as a BMP file's bytes.
static bool picture_file(int width, int rows, std::vector<std::uint8_t>& pixels,
                         const Rgb (&palette)[256], std::vector<std::uint8_t>& bytes,
                         std::string& reason) {
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        // Packs red into the low byte, then green, then blue, leaving the top byte zero: r 1, g 2,
        // b 3 becomes 0x030201.
        colours[i] = std::uint32_t{palette[i].r} | std::uint32_t{palette[i].g} << 8 |
                     std::uint32_t{palette[i].b} << 16;
    }
    return bmp_encode(bmp_view_8bit(width, rows, pixels.data(), colours), bytes, reason);
}

// Everything is generated and encoded in memory before scene_folder_write is called. Usage errors
// return the code the option helpers give; a later failure prints its reason and returns 1.
int tool_gen(int argc, char** argv) {
    OptionResults parsed;
    int exit_code = 0;
    if (!options_parse(gen_command, argc, argv, parsed, exit_code)) {
        return exit_code;
    }
    // Holds no usable numbers until read_options has assigned it.
    GenOptions options;
    exit_code = read_options(parsed, options);
    if (exit_code != 0) {
        return exit_code;
    }
    std::string reason;
    // Refused before any work, as a user's folder would be at the end.
    if (!scene_folder_check(options.out, options.force, reason)) {
        std::fprintf(stderr, "korvent-tool gen: %s\n", reason.c_str());
        return 1;
    }

    // The terrain comes first because the colour map and the flight path are both made from it.
    // Each stage gets the seed itself, not a running random state.
    Terrain terrain;
    make_terrain(options.seed, terrain);
    std::vector<std::uint8_t> colour_cells;
    Rgb colour_palette[256];
    make_colour_map(terrain, options.seed, colour_cells, colour_palette);
    std::vector<std::uint8_t> sky_pixels;
    Rgb sky_palette[256];
    make_sky(options.seed, sky_pixels, sky_palette);
    FlightPath path;
    // Fails when the planned route is too short or when repeated lifting still leaves a key too
    // low; path may be partly filled then and is dropped.
    if (!make_flight_path(terrain.height, options.seed, options.duration_s, path, reason)) {
        std::fprintf(stderr, "korvent-tool gen: no safe flight for seed %llu: %s\n",
                     static_cast<unsigned long long>(options.seed), reason.c_str());
        return 1;
    }

    // An identity palette: a height byte of 200 is stored as index 200 and shown as grey 200, so
    // index and brightness both give the height.
    Rgb grey[256];
    for (int i = 0; i < 256; ++i) {
        std::uint8_t v = static_cast<std::uint8_t>(i);
        grey[i] = {v, v, v};
    }
    // The scene appears whole or not at all; a scene already in the folder
    // stays as it was until the new one is complete, and is then replaced whole.
    const std::string keys = encode_keys(colour_map_name, height_map_name, path);
    std::vector<std::uint8_t> colour_bmp;
    std::vector<std::uint8_t> height_bmp;
    std::vector<std::uint8_t> sky_bmp;
    // Encoding stops at the first picture that fails, so reason belongs to that one.
    if (!picture_file(map_side, map_side, colour_cells, colour_palette, colour_bmp, reason) ||
        !picture_file(map_side, map_side, terrain.height, grey, height_bmp, reason) ||
        !picture_file(sky_width, sky_rows, sky_pixels, sky_palette, sky_bmp, reason)) {
        std::fprintf(stderr, "korvent-tool gen: %s\n", reason.c_str());
        return 1;
    }
    // The list holds pointers and sizes, so the three buffers and keys must stay alive and
    // unchanged during this call.
    const bool ok = scene_folder_write(options.out, options.force,
                                       {{colour_map_name, colour_bmp.data(), colour_bmp.size()},
                                        {height_map_name, height_bmp.data(), height_bmp.size()},
                                        {"sky.BMP", sky_bmp.data(), sky_bmp.size()},
                                        {"keys2.txt", keys.data(), keys.size()}},
                                       reason);
    if (!ok) {
        std::fprintf(stderr, "korvent-tool gen: %s\n", reason.c_str());
        return 1;
    }
    // Measured again only for the summary, since make_flight_path does not hand its report back;
    // the exit code does not depend on it.
    ClearanceReport report = check_clearance(terrain.height, path, nullptr, nullptr);
    std::printf("wrote %s: %zu keys, %d ms apart (%d s); lowest clearance %.2f at %u ms\n",
                options.out.c_str(), path.keys.size(), path.spacing_ms, options.duration_s,
                static_cast<double>(report.least_margin) / 65536.0, report.worst_ms);
    return 0;
}
