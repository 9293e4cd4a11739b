// korvent-tool import: a scene folder from the pictures people have. The
// pieces are free functions over plain records, called in this order by the
// import command (import.cpp) and one by one by the tests:
//   read_picture -> scale_channel -> blend_seam / seam_report -> to bytes
//   -> quantise (colour map, sky) -> plan_flight -> write_scene_folder.
// Everything runs on the calling thread; nothing keeps state between calls.
#pragma once

#include "demosys/options.h"
#include "tools/gen/scene.h"

#include <cstdint>
#include <string>
#include <vector>

// Entry of the import subcommand; argv[0] is "import". Returns the exit code.
int tool_import(int argc, char** argv);
// Its option table and words for --help.
extern const OptionCommand import_command;

// ---- Reading pictures (picture.cpp, png.cpp) -------------------------------------

// A decoded picture, top row first. Each pixel holds `channels` samples of
// `bits` bits (8 or 16): 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; 16-bit
// samples are stored big-endian as PNG stores them. Alpha is never used.
struct SourcePicture {
    int width = 0;
    int height = 0;
    int channels = 0;
    int bits = 0;
    std::vector<std::uint8_t> data;
    std::string kind; // in words, e.g. "16-bit grey PNG"
};

// Sides a picture may have, and the most memory its decoded samples may
// take: smaller is no landscape; larger is more than a 256-cell map is
// worth. An 8193 x 8193 16-bit terrain export fits.
constexpr int least_picture_side = 16;
constexpr int most_picture_side = 16384;
constexpr std::int64_t most_picture_bytes = std::int64_t{1} << 30;

// False with "too small: ..." or "too large: ..." when a picture of this
// size, `sample_bytes` bytes per pixel once decoded, is refused.
bool picture_size_fits(std::int64_t width, std::int64_t height, std::int64_t sample_bytes,
                       std::string& reason);

// Reads a PNG (through libpng: grey, grey + alpha, palette, RGB, RGBA, 1 to
// 16 bits) or a BMP (through bmp_load, whatever its header size; 8-bit
// palette, 16-bit 5-5-5, 24- and 32-bit). False with the reason in a few
// words ("not a PNG or BMP", "truncated", "too small: 8 x 8, needs at least
// 16 x 16", ...), the file name not included.
bool read_picture(const std::string& path, SourcePicture& picture, std::string& reason);

// The PNG decoder alone, on a file's bytes.
bool decode_png(const std::vector<std::uint8_t>& bytes, SourcePicture& picture,
                std::string& reason);

// Sample `channel` (0..channels-1) of pixel (x, y) on the 16-bit scale
// 0..65535: 8-bit samples are widened by x 257, so 255 becomes 65535.
int sample16(const SourcePicture& picture, int x, int y, int channel);

// Red, green and blue of a pixel on the 16-bit scale; grey gives three equal
// values.
void rgb16(const SourcePicture& picture, int x, int y, int rgb[3]);

// Luminance of red, green and blue on any one scale: (299 R + 587 G +
// 114 B) / 1000 rounded, the Rec. 601 weights in whole numbers, so that grey
// stays exactly the grey it was.
inline std::int64_t luminance(std::int64_t red, std::int64_t green, std::int64_t blue) {
    return (299 * red + 587 * green + 114 * blue + 500) / 1000;
}
inline constexpr const char* luminance_words = "0.299 R + 0.587 G + 0.114 B";

// A pixel's luminance on the 16-bit scale, whatever the colour type.
int luminance16(const SourcePicture& picture, int x, int y);

bool is_colour(const SourcePicture& picture);

// ---- Scaling (scale.cpp) -----------------------------------------------------------

// One channel of a picture as doubles, top row first, index y * width + x.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<double> values;
};

enum class Channel { luminance, red, green, blue };
enum class RowEdge { wrap, clamp }; // how rows beyond the top and bottom are read

// The channel at width x height (16-bit scale). Each axis on its own: a
// larger picture by area averaging (each output cell the mean of the source
// area it covers, partial pixels by their share), a smaller one by linear
// interpolation between pixel centres, columns wrapping around (maps tile,
// the sky turns), rows wrapping or clamped; an axis of the same size is
// copied.
Plane scale_channel(const SourcePicture& picture, Channel channel, int width, int height,
                    RowEdge rows);

// A 16-bit-scale value to a byte, nearest (v / 257 rounded), within 0..255.
std::uint8_t byte_from_16(double value);

// ---- Edges (edges.cpp) -------------------------------------------------------------

enum class Seam { left_right, top_bottom };

// Blends the `band` columns (or rows) on each side of the seam with their
// mirror images across it, half and half at the seam fading to none at the
// band's inner edge, so that the picture's last and first columns (rows)
// meet smoothly when it repeats.
void blend_seam(Plane& plane, Seam seam, int band);

// How visible a seam of a 256 x 256 byte map is: the mean step between the
// two edge columns (rows) against the mean step between neighbours inside.
struct SeamStep {
    double across; // mean |last - first| along the seam
    double inside; // mean |neighbour difference| everywhere else
};
SeamStep seam_step(const std::vector<std::uint8_t>& map, Seam seam);
// A seam shows when its step stands out from the steps inside.
bool seam_shows(const SeamStep& step);

// ---- Colours (quantise.cpp) --------------------------------------------------------

// Up to 256 colours for the pixels, chosen by median cut (each time the box
// of colours with the largest squared error split along its widest axis
// where the two halves' error is least) and refined by k-means; every pixel
// is then given its nearest palette colour. A picture of at most 256
// colours keeps them exactly. Unused palette entries are black.
void quantise(const std::vector<Rgb>& pixels, std::vector<std::uint8_t>& indices, Rgb palette[256]);

// Mean of |a - b| over every channel of every pixel (same sizes).
double mean_channel_error(const std::vector<Rgb>& a, const std::vector<Rgb>& b);

// ---- The flight (flight.cpp) -------------------------------------------------------

// The safety rules of every scene the tools write.
constexpr std::int32_t least_clearance = 2 * (2 << 16); // 2 height steps, 16.16
constexpr double most_turn_per_second = 1500.0;         // heading units
constexpr int shortest_flight_s = 30;
constexpr int longest_flight_s = 300;

// The path flown as the demo flies it, every millisecond from 0 to the last
// key through CardinalSpline, against the terrain under the camera and just
// ahead of it (terrain_near_camera).
struct FlightReport {
    std::int64_t least_margin; // camera altitude over that terrain, 16.16
    std::uint32_t lowest_ms;   // when
    double fastest_turn;       // heading units per second, from ms to ms
    std::uint32_t sharpest_ms; // when
    std::uint32_t last_ms;     // the flight's length
};
FlightReport fly_path(const std::vector<std::uint8_t>& height, const FlightPath& path);

// The generator's route planner over the imported heights, then flown and
// held to the rules above. False with a reason when no such path was found.
bool plan_flight(const std::vector<std::uint8_t>& height, std::uint64_t seed, int duration_s,
                 FlightPath& path, FlightReport& report, std::string& reason);

// ---- The scene folder (folder.cpp) --------------------------------------------------

// The finished scene: 256 x 256 maps and a 512 x 256 sky, palette indices
// (heights for the height map) top row first.
struct ImportedScene {
    std::vector<std::uint8_t> colour_cells;
    Rgb colour_palette[256];
    std::vector<std::uint8_t> heights;
    std::vector<std::uint8_t> sky_pixels;
    Rgb sky_palette[256];
    FlightPath path;
};

constexpr const char* imported_colour_name = "colormap.bmp";
constexpr const char* imported_height_name = "heightmap.bmp";

// Writes keys2.txt, the two maps and sky.BMP as the folder `dir`, all of
// them or none, through the one scene folder writer (scene/scene_folder.h):
// an existing `dir` that holds anything is refused unless `replace`, and then
// replaced whole only when it holds nothing but a scene's own files.
bool write_scene_folder(const std::string& dir, const ImportedScene& scene, bool replace,
                        std::string& reason);

// The test of write_scene_folder alone, for the command to refuse a folder
// before it does any work.
bool scene_folder_allowed(const std::string& dir, bool replace, std::string& reason);
