// korvent-tool import --height H --colour C [--sky S] [--duration SECONDS]
// [--seed N] [--tile] [--force] --out DIR: a scene folder the demo flies,
// made from a height map and a texture of any size and colour type.
#include "tools/import/import.h"

#include "tools/tool.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The help text in import_options writes this default and the flight's default and range out as
// plain words, so a change here has to be made there by hand too.
constexpr std::uint64_t default_seed = 1;
constexpr int default_duration_s = 90;
// Cells of each side blended into the other for --tile, and sky columns
// blended so the turning sky shows no seam.
constexpr int map_seam_band = 24;
// The sky is 512 columns wide, so 32 columns on each side of the seam touch 64 of them; the 24 of
// the map band touch 48 of a map's 256.
constexpr int sky_seam_band = 32;

// The command line after read_options has checked it. An empty `sky` means that a sky is
// generated; the other three strings are non-empty once read_options returns 0.
struct ImportOptions {
    std::string height;
    std::string colour;
    std::string sky;
    std::string out;
    int duration_s = default_duration_s;
    std::uint64_t seed = default_seed;
    bool tile = false;
    bool force = false;
};

} // namespace

// read_options looks the options up by these names as strings, so renaming one here without
// renaming it there still compiles but breaks the lookup.
static const OptionSpec import_options[] = {
    {"height", "H", "the height map: a PNG or BMP picture, grey or\ncolour (its luminance)", true},
    {"colour", "C", "the colour map (texture): a PNG or BMP picture", true},
    {"sky", "S", "the sky: a PNG or BMP picture, scaled to 512 x 256\n(default: generated)"},
    {"duration", "SECONDS", "the flight's length, 30..300 (default 90)"},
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
        "appears complete or not at all.\n",
};

// 0: the options are good; else the exit code of a usage error (reported).
static int read_options(const OptionResults& parsed, ImportOptions& options) {
    // The fallback is an empty string, so an option left out and one given an empty value look the
    // same from here on.
    options.height = option_value(parsed, "height", "");
    options.colour = option_value(parsed, "colour", "");
    options.sky = option_value(parsed, "sky", "");
    options.out = option_value(parsed, "out", "");
    options.tile = option_given(parsed, "tile");
    options.force = option_given(parsed, "force");
    for (const char* needed : {"height", "colour", "out"}) {
        // Reading the first character needs no null check, because the fallback passed is "" and
        // not null. This also catches a needed option that was given but left empty.
        if (option_value(parsed, needed, "")[0] == '\0') {
            return options_usage_error(import_command, std::string("--") + needed + " is needed");
        }
    }
    // The parser fills a 64-bit number, while the duration is kept as an int; it goes through this
    // variable so that the range is checked before the narrowing.
    std::uint64_t number = 0;
    if (option_given(parsed, "duration")) {
        if (!option_whole_number(option_value(parsed, "duration", ""), shortest_flight_s,
                                 longest_flight_s, number)) {
            return options_usage_error(import_command,
                                       "--duration needs " + std::to_string(shortest_flight_s) +
                                           ".." + std::to_string(longest_flight_s) + " seconds");
        }
        // The cast cannot lose anything, as the accepted range ends at longest_flight_s, which is
        // 300.
        options.duration_s = static_cast<int>(number);
    }
    // The whole 64-bit range is accepted, 0 included, so the number can go straight into the
    // options. On failure the non-zero return ends the command before the seed is used.
    if (option_given(parsed, "seed") &&
        !option_whole_number(option_value(parsed, "seed", ""), 0, UINT64_MAX, options.seed)) {
        return options_usage_error(import_command, "--seed needs a whole number");
    }
    return 0;
}

// read_picture leaves the file name out of its reason, so it is put in front here. The failure is
// already reported when this returns false, and the caller only has to return an exit code.
static bool read_named(const std::string& path, SourcePicture& picture) {
    std::string reason;
    if (read_picture(path, picture, reason)) {
        return true;
    }
    tool_fail(import_command, path + ": " + reason);
    return false;
}

static std::string size_text(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// "scaled to 256 x 256 from 1024 x 1024 (area averaging)", or "" when the
// picture already has the size.
static std::string scaling_words(const SourcePicture& picture, int width, int height) {
    if (picture.width == width && picture.height == height) {
        return "";
    }
    // An axis that already fits counts for both directions: 256 x 1024 to 256 x 256 is `down`, 256
    // x 128 is `up`. Both can be true only for equal sizes, which returned above. 512 x 128 is
    // neither, since one axis shrinks and the other grows, and gets the mixed wording.
    const bool down = picture.width >= width && picture.height >= height;
    const bool up = picture.width <= width && picture.height <= height;
    const char* how =
        down ? "area averaging"
             : (up ? "linear interpolation"
                   : "area averaging where smaller, linear interpolation where larger");
    // The leading "; " is part of the text because say_picture prints it directly after the
    // picture's kind, with no separator of its own.
    return "; scaled to " + size_text(width, height) + " from " +
           size_text(picture.width, picture.height) + " (" + how + ")";
}

static void say_picture(const char* role, const std::string& path, const SourcePicture& picture,
                        const std::string& extra, int width, int height) {
    std::printf("%s \"%s\": %s, %s%s%s\n", role, path.c_str(), picture.kind.c_str(),
                size_text(picture.width, picture.height).c_str(),
                scaling_words(picture, width, height).c_str(), extra.c_str());
}

// Rounds to bytes as the last step: blending has to be done on the plane beforehand, while the
// values still have their fractions.
static std::vector<std::uint8_t> plane_bytes(const Plane& plane) {
    std::vector<std::uint8_t> bytes(plane.values.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = byte_from_16(plane.values[i]);
    }
    return bytes;
}

// The second pass works on the result of the first, so the cells in the corners are blended across
// both seams.
static void blend_both_seams(Plane& plane) {
    blend_seam(plane, Seam::left_right, map_seam_band);
    blend_seam(plane, Seam::top_bottom, map_seam_band);
}

// Which edges of a scaled picture are blended into each other.
enum class Blend { none, sky_turn, map_tiles };

// The picture's colours at width x height, each channel scaled alone, the
// edges blended before the channels are rounded.
static std::vector<Rgb> scaled_colours(const SourcePicture& picture, int width, int height,
                                       RowEdge rows, Blend blend) {
    Plane planes[3] = {scale_channel(picture, Channel::red, width, height, rows),
                       scale_channel(picture, Channel::green, width, height, rows),
                       scale_channel(picture, Channel::blue, width, height, rows)};
    // All three channels get the same blend with the same band, so a colour near the edge is mixed
    // as a whole and not shifted in hue by one channel.
    for (Plane& plane : planes) {
        if (blend == Blend::map_tiles) {
            blend_both_seams(plane);
        } else if (blend == Blend::sky_turn) {
            blend_seam(plane, Seam::left_right, sky_seam_band);
        }
    }
    std::vector<Rgb> colours(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {byte_from_16(planes[0].values[i]), byte_from_16(planes[1].values[i]),
                      byte_from_16(planes[2].values[i])};
    }
    return colours;
}

// Prints a warning for each seam that shows and nothing otherwise; the import goes on either way.
// The map has to be 256 x 256 bytes, as seam_step expects.
static void warn_seams(const char* role, const std::vector<std::uint8_t>& map) {
    const struct {
        Seam seam;
        const char* edges;
    } seams[2] = {{Seam::left_right, "left and right"}, {Seam::top_bottom, "top and bottom"}};
    for (const auto& s : seams) {
        const SeamStep step = seam_step(map, s.seam);
        if (seam_shows(step)) {
            std::printf("warning: the %s's %s edges do not meet (a mean step of %.1f across "
                        "them, %.1f between neighbours inside); the demo repeats the map, so "
                        "the seam shows: give --tile to blend the edges\n",
                        role, s.edges, step.across, step.inside);
        }
    }
}

static std::vector<std::uint8_t> luminance_bytes(const std::vector<Rgb>& colours) {
    std::vector<std::uint8_t> bytes(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // The weights add up to 1000, so byte channels give a byte: white is (255000 + 500) / 1000
        // = 255, and the cast drops nothing.
        bytes[i] = static_cast<std::uint8_t>(luminance(colours[i].r, colours[i].g, colours[i].b));
    }
    return bytes;
}

static void make_heights(const ImportOptions& options, const SourcePicture& picture,
                         ImportedScene& scene) {
    // Rows wrap as the columns do, because the demo repeats the map in both directions.
    Plane plane = scale_channel(picture, Channel::luminance, map_side, map_side, RowEdge::wrap);
    if (options.tile) {
        blend_both_seams(plane);
    }
    // These rounded bytes, blended if --tile was given, are what the flight is planned over and
    // what the folder receives, so the clearance is measured on the very heights written.
    scene.heights = plane_bytes(plane);
    std::string how;
    if (is_colour(picture)) {
        how = std::string("; heights from its luminance (") + luminance_words + ")";
    }
    if (picture.bits == 16) {
        // 65535 / 257 is exactly 255, so the full 16-bit range lands on the full byte range.
        how += "; 16-bit heights rounded to 8 bits (v / 257)";
    }
    say_picture("height map", options.height, picture, how, map_side, map_side);
    if (!options.tile) {
        warn_seams("height map", scene.heights);
    }
}

static void make_colours(const ImportOptions& options, const SourcePicture& picture,
                         ImportedScene& scene) {
    const std::vector<Rgb> colours = scaled_colours(picture, map_side, map_side, RowEdge::wrap,
                                                    options.tile ? Blend::map_tiles : Blend::none);
    quantise(colours, scene.colour_cells, scene.colour_palette);
    // Rebuilds the picture from its palette indices, to measure how far the 256 colours are from
    // the scaled ones.
    std::vector<Rgb> shown(colours.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i] = scene.colour_palette[scene.colour_cells[i]];
    }
    char error[96];
    std::snprintf(error, sizeof error, "; 256 colours, a mean error of %.2f per channel",
                  mean_channel_error(colours, shown));
    say_picture("colour map", options.colour, picture, error, map_side, map_side);
    if (!options.tile) {
        // The seams are judged on the colours before the palette reduction, so that its errors do
        // not count as steps between neighbours.
        warn_seams("colour map", luminance_bytes(colours));
    }
}

// A null `picture` means no --sky was given. The generated sky then uses the same seed as the
// route, so changing --seed changes both.
static void make_sky_picture(const ImportOptions& options, const SourcePicture* picture,
                             ImportedScene& scene) {
    if (picture == nullptr) {
        make_sky(options.seed, scene.sky_pixels, scene.sky_palette);
        std::printf("sky: generated from seed %llu\n",
                    static_cast<unsigned long long>(options.seed));
        return;
    }
    // Columns wrap as the sky turns, but its top and bottom rows never meet, so rows are clamped
    // and just the left and right edges are blended, with or without --tile.
    const std::vector<Rgb> colours =
        scaled_colours(*picture, sky_width, sky_rows, RowEdge::clamp, Blend::sky_turn);
    quantise(colours, scene.sky_pixels, scene.sky_palette);
    say_picture("sky", options.sky, *picture, "; left and right edges blended", sky_width,
                sky_rows);
}

// Runs the import from the arguments to the folder, stopping at the first failure. Nothing is
// written to disk before write_scene_folder at the end, so an earlier failure leaves the target as
// it was.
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
    std::string reason;
    // Asked before the pictures are decoded, so that a refused folder costs no work.
    // write_scene_folder still makes its own check, as the folder may have changed in the
    // meantime.
    if (!scene_folder_allowed(options.out, options.force, reason)) {
        return tool_fail(import_command, reason);
    }
    SourcePicture height_picture;
    SourcePicture colour_picture;
    SourcePicture sky_picture;
    // The reads stop at the first one that fails, so one bad picture is reported per run. The sky
    // is read just when a name was given.
    if (!read_named(options.height, height_picture) ||
        !read_named(options.colour, colour_picture) ||
        (!options.sky.empty() && !read_named(options.sky, sky_picture))) {
        return 1;
    }
    ImportedScene scene;
    make_heights(options, height_picture, scene);
    make_colours(options, colour_picture, scene);
    make_sky_picture(options, options.sky.empty() ? nullptr : &sky_picture, scene);
    FlightReport report;
    // Needs scene.heights, so it has to come after make_heights. It fills scene.path, which the
    // folder writer turns into the key file.
    if (!plan_flight(scene.heights, options.seed, options.duration_s, scene.path, report, reason)) {
        return tool_fail(import_command, "no safe flight over " + options.height + ": " + reason);
    }
    // The margin is 16.16 fixed point with two units to a height step, so it is divided by 2 << 16
    // = 131072: a margin of 327680 prints as 2.50. The length in seconds is a whole-number
    // division, so 89500 ms prints as 89 s.
    std::printf("flight: %zu keys, %d ms apart (%u s); at least %.2f height steps above the "
                "ground (at %u ms); turning at most %.0f heading units a second\n",
                scene.path.keys.size(), scene.path.spacing_ms, report.last_ms / 1000,
                static_cast<double>(report.least_margin) / (2 << 16), report.lowest_ms,
                report.fastest_turn);
    if (!write_scene_folder(options.out, scene, options.force, reason)) {
        return tool_fail(import_command, reason);
    }
    std::printf("wrote the scene to %s\n", options.out.c_str());
    return 0;
}
