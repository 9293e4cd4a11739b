// Writes the fuzz targets' seed corpora, one directory per target:
//   fuzz_make_seeds SEEDS                   pictures and scenes made with the
//                                           tests' BMP builder
//   fuzz_make_seeds --pack-scene DIR SEEDS  a scene directory (for example
//                                           one written by korvent-tool gen)
//                                           as one scene input, and its
//                                           pictures as BMP inputs
// A seed named good-* must be accepted by its target and one named bad-*
// refused; the replay test holds the targets to that (see replay_main.cpp).
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bmp_builder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;

namespace fs = std::filesystem;

static std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Creates the directory when needed and replaces a seed of the same name. A failed write ends the
// whole program, so a run that returns 0 has written each of its seeds.
static void write_seed(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    if (!fuzz_write_file((dir / name).string(), bytes)) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

// ---- Pictures ---------------------------------------------------------------

static Palette256 terrain_palette() {
    Palette256 palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        auto v = static_cast<std::uint8_t>(i);
        // Entry 200 becomes 50, 164, 200. The second value peaks at 64 + 127 = 191, so it stays
        // within a byte.
        palette[i] = PaletteEntry{static_cast<std::uint8_t>(v / 4),
                                  static_cast<std::uint8_t>(64 + v / 2), v, 0};
    }
    return palette;
}

static BmpFile colour_map() {
    return picture_8bit(
        256, 256, [](std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(x ^ y); },
        terrain_palette());
}

static BmpFile height_map() {
    return picture_8bit(
        256, 256,
        [](std::int32_t x, std::int32_t y) {
            // Each masked term is at most 127, so the sum is at most 254 and the cast loses
            // nothing: x = 50, y = 30 gives 22 + 22 = 44.
            return static_cast<std::uint8_t>(((x * 3) & 127) + ((y * 5) & 127));
        },
        grey_palette());
}

static BmpFile sky(std::int32_t rows) {
    return picture_8bit(
        512, rows,
        [](std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(y + x / 64); },
        grey_palette(), true);
}

static BmpFile small_picture(std::int32_t width, std::int32_t height, std::uint16_t bits) {
    BmpFile layout;
    layout.header.biWidth = width;
    layout.header.biHeight = height;
    layout.header.biBitCount = bits;
    std::vector<std::vector<std::uint8_t>> picture;
    std::size_t pitch = row_pitch(width, bits);
    // The header keeps the signed height while the rows are counted by its absolute value: -2
    // builds two rows, 0 builds none.
    for (std::int32_t y = 0; y < (height < 0 ? -height : height); ++y) {
        std::vector<std::uint8_t> row(pitch);
        for (std::size_t i = 0; i < pitch; ++i) {
            // Neighbouring rows differ by one in each byte, so row 2 starts 2, 9, 16, and a row
            // read from the wrong place shows different bytes.
            row[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(y));
        }
        picture.push_back(row);
    }
    set_rows_top_down(layout, picture);
    return layout;
}

// The colour count in the header and the number of entries stored are set separately, so a seed
// can make them disagree, as 300 against 256 does below. entries must not exceed the grey
// palette's size, since that many are copied from it.
static BmpFile with_palette(BmpFile layout, std::uint32_t clr_used, std::size_t entries) {
    Palette256 grey = grey_palette();
    layout.header.biClrUsed = clr_used;
    layout.palette.assign(grey.begin(), grey.begin() + static_cast<std::ptrdiff_t>(entries));
    return layout;
}

struct PictureSeed {
    const char* name;
    BmpFile layout;
};

static std::vector<PictureSeed> picture_seeds() {
    std::vector<PictureSeed> seeds;
    // Takes the layout by value, so the caller's copy is left alone and the local one is moved
    // into the list.
    auto add = [&](const char* name, BmpFile layout) {
        seeds.push_back({name, std::move(layout)});
    };
    add("good-colour-map", colour_map());
    add("good-sky-top-down", sky(256));
    add("good-8bit-4x3", with_palette(small_picture(4, 3, 8), 0, 256));
    add("good-8bit-top-down", with_palette(small_picture(5, -2, 8), 0, 256));
    add("good-8bit-16-colours", with_palette(small_picture(3, 2, 8), 16, 16));
    add("good-24bit-no-palette", small_picture(10, 2, 24));
    add("good-24bit-2-colours", with_palette(small_picture(10, 2, 24), 2, 2));
    add("good-16bit", small_picture(320, 2, 16));
    add("good-32bit", small_picture(3, 3, 32));
    add("good-width-257", with_palette(small_picture(257, 1, 8), 0, 256));
    add("bad-4bit", small_picture(4, 4, 4));
    // This seed and the next two carry neither good- nor bad- in their names: the target may
    // accept or refuse them, as long as it keeps its other promises.
    add("zero-height", with_palette(small_picture(4, 0, 8), 0, 256));
    add("more-than-256-colours", with_palette(small_picture(2, 2, 8), 300, 256));
    add("negative-width", with_palette(small_picture(-4, 2, 8), 0, 256));

    BmpFile rle = with_palette(small_picture(4, 2, 8), 0, 256);
    // Only the header changes to 1, the BMP code for 8-bit run-length encoding; the pixel bytes
    // stay as they were.
    rle.header.biCompression = 1;
    add("bad-rle", rle);
    BmpFile planes = with_palette(small_picture(4, 2, 8), 0, 256);
    planes.header.biPlanes = 2;
    add("bad-planes", planes);
    BmpFile signature = with_palette(small_picture(4, 2, 8), 0, 256);
    signature.header.bfType = 0x4142;
    add("bad-signature", signature);
    BmpFile cut_rows = with_palette(small_picture(4, 3, 8), 0, 256);
    // 54 bytes of headers, 1024 of palette, two rows of 4 bytes and one more byte: the file ends
    // at 1087, inside the third row.
    cut_rows.truncate_to = 54 + 1024 + 4 * 2 + 1;
    add("bad-ends-in-rows", cut_rows);
    BmpFile cut_palette = with_palette(small_picture(4, 3, 8), 0, 256);
    // Leaves 100 of the 1024 palette bytes, which is 25 whole entries of four bytes.
    cut_palette.truncate_to = 54 + 100;
    add("bad-ends-in-palette", cut_palette);
    BmpFile cut_header = with_palette(small_picture(4, 3, 8), 0, 256);
    // The 14-byte file header is complete, but the 40-byte info header after it stops after 16
    // bytes.
    cut_header.truncate_to = 30;
    add("bad-ends-in-header", cut_header);
    BmpFile huge = with_palette(small_picture(4, 1, 8), 0, 256);
    // Patched in after the one row is built; passing this height to small_picture would make it
    // build over two billion rows.
    huge.header.biHeight = 0x7FFFFFFF;
    add("bad-huge-height", huge);
    BmpFile wide = small_picture(1, 1, 32);
    // At four bytes a pixel one row would take about 8.6 billion bytes, more than 32-bit
    // arithmetic can hold. The file itself has a single pixel.
    wide.header.biWidth = 0x7FFFFFFF;
    add("bad-huge-width", wide);
    return seeds;
}

// ---- Scenes -----------------------------------------------------------------

static std::string frame_times(std::initializer_list<float> times) {
    std::string bytes;
    for (float t : times) {
        char raw[sizeof t];
        // Copies the float's bytes in the host's order; the scene target reads them back with the
        // same kind of copy.
        std::memcpy(raw, &t, sizeof t);
        bytes.append(raw, sizeof raw);
    }
    return bytes;
}

// Two picture names, the key count 3, one more number, then five values for each key, which
// matches the spline dimension the target checks. 8388608 is 128 * 65536 and 11796480 is 180 *
// 65536.
static const char* const good_keys = "c.bmp\nh.bmp\n3\n2000\n"
                                     "8388608 8388608 11796480 1024 80\n"
                                     "9388608 8388608 12796480 1100 90\n"
                                     "9388608 9388608 11796480 1200 70\n";

// The flags default to true, so a seed that gives just a name and keys gets all three pictures. A
// false flag leaves the part empty, which the target treats as a missing file.
struct SceneSeed {
    const char* name;
    std::string keys;
    bool with_colour_map = true;
    bool with_height_map = true;
    bool with_sky = true;
};

// The pictures in their short form: headers and palette, the pixels filled in.
static std::string short_picture(const BmpFile& layout) {
    // With 256 palette entries 1078 bytes are kept, next to the full file's size. The pixel values
    // computed by the map functions above are therefore dropped, and the target sees the filler
    // pattern in their place.
    return scene_padded_part(as_text(bmp_bytes(layout)), 54 + 4 * layout.palette.size());
}

static std::string scene_input(const SceneSeed& seed) {
    // The order of the pushes is the format: keys, colour map, height map, sky, times. A picture
    // left out must still push an empty part, or the later ones would move to the wrong file
    // names.
    std::vector<std::string> parts{seed.keys};
    parts.push_back(seed.with_colour_map ? short_picture(colour_map()) : "");
    parts.push_back(seed.with_height_map ? short_picture(height_map()) : "");
    parts.push_back(seed.with_sky ? short_picture(sky(256)) : "");
    // Four is the most the target reads; a fifth time would be ignored.
    parts.push_back(frame_times({0.0f, 1000.0f, 4000.0f, 1e9f}));
    return join_scene_input(parts);
}

static std::vector<SceneSeed> scene_seeds() {
    // The accepted seeds vary the notation: everything on one line with a hexadecimal count, CRLF
    // line ends, and a list that announces four keys but holds one. nan-and-inf has no good- or
    // bad- prefix, so either outcome passes.
    return {
        {"good-three-keys", good_keys},
        {"good-one-line", "c.bmp h.bmp 0x2 500 8388608 8388608 11796480 1024 80 "
                          "0 0 0 0 0"},
        {"good-one-key", "c.bmp\r\nh.bmp\r\n1\r\n0\r\n8388608 8388608 11796480 -1 239\r\n"},
        {"good-short-key-list", "c.bmp h.bmp 4 100\n1 2 3 4 5\n"},
        {"bad-no-keys", "c.bmp h.bmp 0 100\n"},
        {"bad-negative-keys", "c.bmp h.bmp -3 100\n1 2 3 4 5\n"},
        {"bad-not-a-number", "c.bmp h.bmp three 100\n1 2 3 4 5\n"},
        {"bad-empty", ""},
        {"nan-and-inf", "c.bmp h.bmp 2 100\nnan inf -inf 1e39 -1e39\n1 2 3 4 5\n"},
        {"bad-missing-sky", good_keys, true, true, false},
        {"bad-missing-height-map", good_keys, true, false, true},
    };
}

static void make_builder_seeds(const fs::path& seeds) {
    for (const PictureSeed& seed : picture_seeds()) {
        // The subdirectory names bmp_load and scene are also the ones pack_scene writes to, so
        // both modes can fill the same SEEDS tree.
        write_seed(seeds / "bmp_load", seed.name, as_text(bmp_bytes(seed.layout)));
    }
    for (const SceneSeed& seed : scene_seeds()) {
        write_seed(seeds / "scene", seed.name, scene_input(seed));
    }
}

// ---- A scene directory as seeds -----------------------------------------------

static bool read_whole(const fs::path& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    // Only a file that cannot be opened counts as a failure; an empty one gives an empty string
    // and true.
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The scene file with its two picture names replaced by the input's fixed
// names; everything after them stays as it is.
static bool pack_scene(const fs::path& dir, const fs::path& seeds) {
    std::string keys;
    if (!read_whole(dir / "keys2.txt", keys)) {
        std::fprintf(stderr, "no keys2.txt in %s\n", dir.c_str());
        return false;
    }
    std::istringstream scan(keys);
    std::string colour_name;
    std::string height_name;
    scan >> colour_name >> height_name;
    // tellg stands just after the second name, so the rest begins with the white space that
    // separates it from the key count: for "a.bmp b.bmp 3" it is " 3". If the name ends the file,
    // the stream has hit its end and tellg would give -1, hence the good() test.
    std::string rest = scan.good() ? keys.substr(static_cast<std::size_t>(scan.tellg())) : "";
    std::vector<std::string> parts{"c.bmp\nh.bmp" + rest};
    // Same order as scene_part_names from index 1 on. The pictures are read under the names the
    // scene file gives, before anything is written, so a missing one leaves no partial seeds.
    for (const std::string& name : {colour_name, height_name, std::string("sky.BMP")}) {
        std::string picture;
        if (!read_whole(dir / name, picture)) {
            std::fprintf(stderr, "cannot read %s in %s\n", name.c_str(), dir.c_str());
            return false;
        }
        // Stored whole, not in the short form, so the real pixels are kept and the same bytes can
        // serve as picture seeds below.
        parts.push_back(picture);
    }
    parts.push_back(frame_times({0.0f, 2500.0f, 60000.0f, 3.5e9f}));

    // The path is made absolute and normalised first, so "x/../default" gives good-pack-default.
    // The good- prefix obliges the target to accept the packed scene.
    std::string stem = "good-pack-" + fs::absolute(dir).lexically_normal().filename().string();
    write_seed(seeds / "scene", stem, join_scene_input(parts));
    // Part 0 is the scene file and part 4 the frame times, so only 1 to 3 are pictures; the
    // results have names such as good-pack-default-c.bmp.
    for (std::size_t i = 1; i <= 3; ++i) {
        write_seed(seeds / "bmp_load", stem + "-" + scene_part_names[i], parts[i]);
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc == 2) {
        make_builder_seeds(argv[1]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--pack-scene") == 0) {
        return pack_scene(argv[2], argv[3]) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: fuzz_make_seeds SEEDS\n"
                         "       fuzz_make_seeds --pack-scene SCENE_DIR SEEDS\n");
    // Wrong usage returns 2, apart from the 1 that stands for a scene that could not be read or a
    // seed that could not be written.
    return 2;
}
