// The whole import, in the order of its notes: the height map, the colour
// map, the sky, then the flight planned over the heights.
#include "import/import.h"

#include <cstdio>

// Cells of each side blended into the other for --tile, and sky columns
// blended so the turning sky shows no seam.
static constexpr int map_seam_band = 24;
// On a 512-column sky this changes columns 0 to 31 and 480 to 511, each paired with its mirror
// image, and leaves the rest as scaled.
static constexpr int sky_seam_band = 32;

// On failure the message becomes the path, a colon and the decoder's reason, so the user can tell
// which of up to three pictures was refused. On success the message is left as it was.
static bool read_named(const std::string& path, SourcePicture& picture, std::string& message) {
    std::string reason;
    if (read_picture(path, picture, reason)) {
        return true;
    }
    message = path + ": " + reason;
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
    // Equal sides count for both directions, so 256 x 1024 going to 256 x 256 is plain "area
    // averaging". A picture of 1024 x 128 shrinks one way and grows the other: both flags are
    // false and the mixed wording is used. Both can't be true, since an exact match returned
    // above.
    const bool down = picture.width >= width && picture.height >= height;
    const bool up = picture.width <= width && picture.height <= height;
    const char* how =
        down ? "area averaging"
             : (up ? "linear interpolation"
                   : "area averaging where smaller, linear interpolation where larger");
    return "; scaled to " + size_text(width, height) + " from " +
           size_text(picture.width, picture.height) + " (" + how + ")";
}

static std::string picture_note(const char* role, const std::string& path,
                                const SourcePicture& picture, const std::string& extra, int width,
                                int height) {
    return std::string(role) + " \"" + path + "\": " + picture.kind + ", " +
           size_text(picture.width, picture.height) + scaling_words(picture, width, height) + extra;
}

// What the picture holds that the demo's pictures cannot: its pixels are
// taken as stored, every one opaque.
static void warn_unused(const char* role, const std::string& path, const SourcePicture& picture,
                        std::vector<std::string>& warnings) {
    if (picture.unused.empty()) {
        return;
    }
    std::string list;
    for (std::size_t i = 0; i < picture.unused.size(); ++i) {
        // The separator goes before each item but the first, with " and " before the last: three
        // items read "a, b and c", two read "a and b".
        list += i == 0 ? "" : (i + 1 == picture.unused.size() ? " and " : ", ");
        list += picture.unused[i];
    }
    warnings.push_back("the " + std::string(role) + " \"" + path + "\": its " + list +
                       (picture.unused.size() == 1 ? " is" : " are") +
                       " not used; its pixels are taken as stored, every one opaque");
}

// Rounds only once, after any blending on the plane's doubles, so the small shares near a band's
// inner edge aren't lost to byte steps.
static std::vector<std::uint8_t> plane_bytes(const Plane& plane) {
    std::vector<std::uint8_t> bytes(plane.values.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = byte_from_16(plane.values[i]);
    }
    return bytes;
}

// The second pass works on the result of the first, so cells near the corners are mixed in both
// directions. It gives the two side columns the same row weights, so it doesn't reopen the seam
// the first pass closed.
static void blend_both_seams(Plane& plane) {
    blend_seam(plane, Seam::left_right, map_seam_band);
    blend_seam(plane, Seam::top_bottom, map_seam_band);
}

namespace {

// Which edges of a scaled picture are blended into each other.
enum class Blend { none, sky_turn, map_tiles };

} // namespace

// The picture's colours at width x height, each channel scaled alone, the
// edges blended before the channels are rounded.
static std::vector<Rgb> scaled_colours(const SourcePicture& picture, int width, int height,
                                       RowEdge rows, Blend blend) {
    Plane planes[3] = {scale_channel(picture, Channel::red, width, height, rows),
                       scale_channel(picture, Channel::green, width, height, rows),
                       scale_channel(picture, Channel::blue, width, height, rows)};
    // The blending share depends only on the distance from the seam, so all three channels move in
    // the same proportion and equal channels stay equal.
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

// The map must be 256 x 256 bytes, since seam_step walks map_side cells both ways whatever the
// vector's size. Both seams are tested on their own, so one map can add two warnings.
static void warn_seams(const char* role, const std::string& path,
                       const std::vector<std::uint8_t>& map, std::vector<std::string>& warnings) {
    const struct {
        Seam seam;
        const char* edges;
    } seams[2] = {{Seam::left_right, "left and right"}, {Seam::top_bottom, "top and bottom"}};
    for (const auto& s : seams) {
        const SeamStep step = seam_step(map, s.seam);
        // With a mean step of 3.0 inside, the limit is 4 * 3.0 + 2.0 = 14.0: a step of 14.0 across
        // the seam passes, 14.5 is warned about.
        if (seam_shows(step)) {
            // snprintf stops at 511 characters, so a very long path shortens the end of the
            // warning instead of running past the buffer.
            char line[512];
            std::snprintf(line, sizeof line,
                          "the %s \"%s\": its %s edges do not meet (a mean step of %.1f "
                          "across them, %.1f between neighbours inside); the demo repeats the "
                          "map, so the seam shows: give --tile to blend the edges",
                          role, path.c_str(), s.edges, step.across, step.inside);
            warnings.push_back(line);
        }
    }
}

// Gives seam_step one comparable number per cell. Palette indices wouldn't do, because the
// distance between two indices says nothing about how far apart their colours are.
static std::vector<std::uint8_t> luminance_bytes(const std::vector<Rgb>& colours) {
    std::vector<std::uint8_t> bytes(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(luminance(colours[i].r, colours[i].g, colours[i].b));
    }
    return bytes;
}

static void make_heights(const ImportSettings& settings, const SourcePicture& picture,
                         ImportedScene& scene, std::vector<std::string>& notes,
                         std::vector<std::string>& warnings) {
    Plane plane = scale_channel(picture, Channel::luminance, map_side, map_side, RowEdge::wrap);
    if (settings.tile) {
        blend_both_seams(plane);
    }
    // The flight is planned over these bytes, so they have to be final, blending included, before
    // plan_flight runs.
    scene.heights = plane_bytes(plane);
    std::string how;
    if (is_colour(picture)) {
        how = std::string("; heights from its luminance (") + luminance_words + ")";
    }
    // Dividing by 257 maps the full 16-bit range onto bytes: 65535 becomes 255 and 32896 becomes
    // 128.
    if (picture.bits == 16) {
        how += "; 16-bit heights rounded to 8 bits (v / 257)";
    }
    notes.push_back(picture_note("height map", settings.height, picture, how, map_side, map_side));
    // With --tile the edges have just been blended, and the warning's advice to give --tile would
    // make no sense.
    if (!settings.tile) {
        warn_seams("height map", settings.height, scene.heights, warnings);
    }
}

static void make_colours(const ImportSettings& settings, const SourcePicture& picture,
                         ImportedScene& scene, std::vector<std::string>& notes,
                         std::vector<std::string>& warnings) {
    const std::vector<Rgb> colours = scaled_colours(picture, map_side, map_side, RowEdge::wrap,
                                                    settings.tile ? Blend::map_tiles : Blend::none);
    // The palette is chosen from colours already scaled and blended, so the mixed colours along
    // the seams count in it too.
    quantise(colours, scene.colour_cells, scene.colour_palette);
    // Looks each cell up in the new palette to compare it with the colour it replaced. The error
    // therefore covers the cut to 256 colours alone, not the scaling or blending.
    std::vector<Rgb> shown(colours.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i] = scene.colour_palette[scene.colour_cells[i]];
    }
    char error[96];
    std::snprintf(error, sizeof error, "; 256 colours, a mean error of %.2f per channel",
                  mean_channel_error(colours, shown));
    notes.push_back(
        picture_note("colour map", settings.colour, picture, error, map_side, map_side));
    if (!settings.tile) {
        // Measured on the colours before they were cut to the palette, so quantising noise doesn't
        // add to the steps.
        warn_seams("colour map", settings.colour, luminance_bytes(colours), warnings);
    }
}

static void make_sky_picture(const ImportSettings& settings, const SourcePicture* picture,
                             ImportedScene& scene, std::vector<std::string>& notes) {
    // A null picture means no sky was given. The generated sky uses the same seed as the flight
    // planner, so one seed settles both.
    if (picture == nullptr) {
        make_sky(settings.seed, scene.sky_pixels, scene.sky_palette);
        notes.push_back("sky: generated from seed " + std::to_string(settings.seed));
        return;
    }
    // Only the left and right edges are joined, with or without --tile; the top and bottom rows
    // are never mixed.
    const std::vector<Rgb> colours =
        scaled_colours(*picture, sky_width, sky_rows, RowEdge::clamp, Blend::sky_turn);
    quantise(colours, scene.sky_pixels, scene.sky_palette);
    notes.push_back(picture_note("sky", settings.sky, *picture, "; left and right edges blended",
                                 sky_width, sky_rows));
}

// Reads every picture before touching the result, so an unreadable file leaves it unchanged. A
// refused flight comes last, when the maps, notes and warnings are already filled in, so the
// result is complete only when this returns true. Notes and warnings are appended, never cleared:
// a result used twice would keep the earlier ones.
bool import_scene(const ImportSettings& settings, ImportResult& result, std::string& message) {
    SourcePicture height_picture;
    SourcePicture colour_picture;
    SourcePicture sky_picture;
    // The checks stop at the first failure, so the message names one file only. An empty sky path
    // skips the read and leaves sky_picture unused.
    if (!read_named(settings.height, height_picture, message) ||
        !read_named(settings.colour, colour_picture, message) ||
        (!settings.sky.empty() && !read_named(settings.sky, sky_picture, message))) {
        return false;
    }
    ImportedScene& scene = result.scene;
    warn_unused("height map", settings.height, height_picture, result.warnings);
    warn_unused("colour map", settings.colour, colour_picture, result.warnings);
    if (!settings.sky.empty()) {
        warn_unused("sky", settings.sky, sky_picture, result.warnings);
    }
    make_heights(settings, height_picture, scene, result.notes, result.warnings);
    make_colours(settings, colour_picture, scene, result.notes, result.warnings);
    make_sky_picture(settings, settings.sky.empty() ? nullptr : &sky_picture, scene, result.notes);
    std::string reason;
    // Needs the heights made above, as both the route and its clearance are worked out from them.
    if (!plan_flight(scene.heights, settings.seed, settings.duration_s, scene.path, result.flight,
                     reason)) {
        message = "no safe flight over " + settings.height + ": " + reason;
        return false;
    }
    return true;
}
