// korvent-tool import end to end, on pictures written here as terrain tools
// and paint programs write them: the scene folder it makes checks, holds the
// source's heights and colours, a 512-wide sky and a flight that keeps clear
// of the ground; broken input and an existing folder are refused with
// nothing left behind.
#include "landscapes.h"
#include "tests/support/import_tool_run.h"
#include "tests/support/png_writer.h"

#include "bmpload/bmpload.h"
#include "gen/random.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <sstream>

namespace {

using importtest::contains;
using importtest::folder_names;
using importtest::PngPicture;
using importtest::run_tool;
using testsupport::read_text;
using testsupport::TempDir;

// A photograph-like texture: soft regions of colour with grain.
int texture(int x, int y, int c) {
    // Dividing by 3 and 2 lays a 768 x 512 picture over 256 x 256 units of the noise, so one map
    // cell takes in 3 x 2 source pixels. The salt 51 + c gives the three channels separate fields.
    const double u = x / 3.0;
    const double v = y / 2.0;
    const double region = torus_fbm(51 + static_cast<std::uint64_t>(c), u, v, 4, 4, 0.5);
    // x * 3 + c is a different number for each column and channel, so red, green and blue do not
    // share their grain. The clamp below holds the sum to what 8 bits can store.
    const double grain =
        hash_unit(52, static_cast<std::uint64_t>(x * 3 + c), static_cast<std::uint64_t>(y));
    return std::clamp(static_cast<int>(120 + 160 * region + 30 * (grain - 0.5)), 0, 255);
}

// Fades from a base colour toward 255, with a ripple of 0 to 12 that repeats every 13 columns. As
// 1024 is no multiple of 13, column 0 adds 0 and column 1023 adds 1023 * 7 % 13 = 11, so the
// picture's sides do not meet by themselves. The clamp takes effect near the bottom: red at y =
// 299 is 90 + 164, and a ripple of 12 would make it 266.
int sky_sample(int x, int y, int c) {
    const int base[3] = {90, 140, 230};
    return std::clamp(base[c] + y * (255 - base[c]) / 300 + (x * 7 % 13), 0, 255);
}

bool write_png(const std::string& path, int width, int height, int colour_type, int depth,
               std::function<int(int, int, int)> sample) {
    PngPicture layout;
    layout.width = width;
    layout.height = height;
    layout.colour_type = colour_type;
    layout.bit_depth = depth;
    layout.sample = std::move(sample);
    return importtest::write_bytes(path, importtest::png_bytes(layout));
}

// Owns the three bitmaps and frees them when the test ends, also when a failed ASSERT returns
// early. The {} initialisers matter because a load that stops halfway leaves the later bitmaps
// untouched, and the destructor still passes them to bmp_free.
struct LoadedScene {
    bitmaptype colour{};
    bitmaptype height{};
    bitmaptype sky{};
    FlightPath path;
    ~LoadedScene() {
        bmp_free(colour);
        bmp_free(height);
        bmp_free(sky);
    }
};

// The scene as the demo reads it: the keys by the same scan formats.
bool load_scene(const std::string& dir, LoadedScene& scene) {
    std::FILE* keys = std::fopen((dir + "/keys2.txt").c_str(), "r");
    if (keys == nullptr) {
        return false;
    }
    char colour[80] = "";
    char height[80] = "";
    int count = 0;
    int spacing = 0;
    const bool head = std::fscanf(keys, "%79s %79s %i %i", colour, height, &count, &spacing) == 4;
    // A key that does not parse is not added, so the vector ends up shorter than count and the
    // comparison in the return fails. The same comparison refuses a negative count, for which the
    // loop never runs.
    for (int i = 0; head && i < count; ++i) {
        PathKey k{};
        if (std::fscanf(keys, "%f %f %f %f %f", &k.x, &k.y, &k.z, &k.heading, &k.horizon) == 5) {
            scene.path.keys.push_back(k);
        }
    }
    std::fclose(keys);
    scene.path.spacing_ms = spacing;
    // The names of the colour and height maps come from the keys file, while the sky's name is
    // fixed, its capital extension included. Loading stops at the first failure.
    return head && static_cast<int>(scene.path.keys.size()) == count &&
           bmp_load((dir + "/" + colour).c_str(), scene.colour) == 1 &&
           bmp_load((dir + "/" + height).c_str(), scene.height) == 1 &&
           bmp_load((dir + "/sky.BMP").c_str(), scene.sky) == 1;
}

// Unpacks red from the lowest byte, then green, then blue: 0x00332211 gives 0x11, 0x22 and 0x33.
// The index must lie within the picture's palette.
Rgb palette_colour(const bitmaptype& picture, int index) {
    const std::uint32_t entry = static_cast<const std::uint32_t*>(picture.palette)[index];
    return {static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(entry >> 8),
            static_cast<std::uint8_t>(entry >> 16)};
}

} // namespace

// Judges one import three ways: by the tool's own check, by comparing map pixels with means worked
// out from the sample functions, and by flying the path over the loaded heights.
TEST(ImportTool, PngsFromOtherToolsBecomeASceneTheDemoLoadsAndFlies) {
    TempDir dir;
    const importtest::Landscape mountains = importtest::landscapes()[0]; // 16-bit, 1024 x 1024
    ASSERT_TRUE(write_png(dir.file("heights.png"), mountains.width, mountains.height,
                          mountains.colour_type, mountains.bit_depth, mountains.sample));
    ASSERT_TRUE(write_png(dir.file("texture.png"), 768, 512, PNG_COLOR_TYPE_RGB, 8, texture));
    ASSERT_TRUE(write_png(dir.file("sky.png"), 1024, 300, PNG_COLOR_TYPE_RGB, 8, sky_sample));
    const importtest::ToolRun run =
        run_tool({"import", "--height", "heights.png", "--color", "texture.png", "--sky", "sky.png",
                  "--duration", "45", "--seed", "3", "--tile", "--out", "scene"},
                 dir.path);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(contains(run.out,
                         "16-bit grey PNG, 1024 x 1024; scaled to 256 x 256 from 1024 x "
                         "1024 (area averaging); 16-bit heights rounded to 8 bits (v / 257)"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "scaled to 256 x 256 from 768 x 512")) << run.out;
    EXPECT_TRUE(contains(run.out, "scaled to 512 x 256 from 1024 x 300")) << run.out;

    const importtest::ToolRun check = run_tool({"check", "--scene", "scene"}, dir.path);
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_TRUE(contains(check.out, "the demo would load this scene"));
    EXPECT_FALSE(contains(check.out, "warning")) << check.out;

    LoadedScene scene;
    ASSERT_TRUE(load_scene(dir.file("scene"), scene));
    // Heights: each cell the mean of its 4 x 4 source pixels, rounded to 8
    // bits, within 1 (the blend of --tile reaches 24 cells in from each
    // edge, so only the inside is compared).
    int worst = 0;
    for (int y = 24; y < 232; ++y) {
        for (int x = 24; x < 232; ++x) {
            double sum = 0.0;
            for (int dy = 0; dy < 4; ++dy) {
                for (int dx = 0; dx < 4; ++dx) {
                    sum += mountains.sample(4 * x + dx, 4 * y + dy, 0);
                }
            }
            // The samples are 16-bit, and 65535 / 255 = 257. A cell whose 16 pixels sum to 526336
            // has a mean of 32896, which the division turns into 128; adding 0.5 before floor
            // rounds to the nearest.
            const int want = static_cast<int>(std::floor(sum / 16.0 / 257.0 + 0.5));
            worst = std::max(worst, std::abs(scene.height.pixels[y * 256 + x] - want));
        }
    }
    EXPECT_LE(worst, 1);
    // Colours: the palette colours shown, against the 3 x 2 means of the
    // source, within a mean of 8 per channel.
    double error = 0.0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 24; x < 232; ++x) {
            const Rgb shown = palette_colour(scene.colour, scene.colour.pixels[y * 256 + x]);
            const int got[3] = {shown.r, shown.g, shown.b};
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 3; ++dx) {
                        sum += texture(3 * x + dx, 2 * y + dy, c);
                    }
                }
                error += std::fabs(got[c] - sum / 6.0);
            }
        }
    }
    // The divisor repeats the loop bounds: 256 rows, 208 columns (24 to 231) and 3 channels.
    // Change one with the other, or the limit of 8 loses its meaning.
    const double mean_error = error / (256.0 * 208.0 * 3.0);
    std::printf("  colour map: mean error %.2f per channel against the scaled source\n",
                mean_error);
    EXPECT_LE(mean_error, 8.0);
    EXPECT_EQ(scene.sky.width, 512);
    EXPECT_EQ(std::abs(scene.sky.height), 256);
    // The sky turns: its last and first columns meet.
    double seam = 0.0;
    // Merely halving the source's width would average the ripple of the first two columns to 3.5
    // (0 and 7) and that of the last two to 7.5 (4 and 11). That leaves a step of about 4 where
    // nothing is clamped, above the limit of 3, so the import has to bring the sides together to
    // pass.
    for (int y = 0; y < 256; ++y) {
        const Rgb a = palette_colour(scene.sky, scene.sky.pixels[y * 512]);
        const Rgb b = palette_colour(scene.sky, scene.sky.pixels[y * 512 + 511]);
        seam += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
    EXPECT_LE(seam / (256.0 * 3.0), 3.0);

    std::vector<std::uint8_t> heights(scene.height.pixels, scene.height.pixels + map_cell_count);
    const importtest::Measured flown = importtest::measure_flight(heights, scene.path);
    EXPECT_EQ(flown.last_ms, 45000u);
    // measure_flight counts one height level as 1 << 17, so this asks for at least two levels
    // between the camera and the highest ground it looks at.
    EXPECT_GE(flown.least_margin, 2 * (2 << 16));
    // A half turn is 2048 heading units, so 1500 a second is about 132 degrees.
    EXPECT_LE(flown.fastest_turn, 1500.0);
}

TEST(ImportTool, BrokenInputIsRefusedInOneLineAndLeavesNothing) {
    TempDir dir;
    ASSERT_TRUE(write_png(dir.file("texture.png"), 64, 64, PNG_COLOR_TYPE_RGB, 8, texture));
    PngPicture layout;
    layout.colour_type = PNG_COLOR_TYPE_GRAY;
    layout.bit_depth = 16;
    layout.sample = [](int x, int y, int) { return (x * 613 + y * 419) & 0xFFFF; };
    std::vector<std::uint8_t> bytes = importtest::png_bytes(layout);
    // The signature and header survive the cut, so the file is still taken for a PNG and refused
    // as truncated.
    bytes.resize(bytes.size() * 2 / 3);
    ASSERT_TRUE(importtest::write_bytes(dir.file("cut.png"), bytes));
    ASSERT_TRUE(importtest::write_bytes(dir.file("notes.png"), {'h', 'i', '\n'}));
    ASSERT_TRUE(write_png(dir.file("tiny.png"), 8, 8, PNG_COLOR_TYPE_GRAY, 8,
                          [](int, int, int) { return 0; }));
    std::filesystem::create_directory(dir.file("heights"));
    // Taken after the last input is written, so a scene folder or a leftover from the tool shows
    // up as a difference in the loop below.
    const std::vector<std::string> before = folder_names(dir.path);
    // Where both pictures are bad, as with cut.png and Texture.png, only the height map is
    // reported, which keeps stderr to one line. notes.png shows that the contents decide and not
    // the extension.
    const struct {
        const char* height;
        const char* colour;
        const char* says; // the whole of stderr
    } cases[] = {
        {"cut.png", "texture.png",
         "korvent-tool import: cut.png: truncated (the file ends before the picture is "
         "complete)\n"},
        {"texture.png", "notes.png", "korvent-tool import: notes.png: not a PNG or BMP\n"},
        {"tiny.png", "texture.png",
         "korvent-tool import: tiny.png: too small: 8 x 8, needs at least 16 x 16\n"},
        {"missing.png", "texture.png", "korvent-tool import: missing.png: no such file\n"},
        {"heights", "texture.png", "korvent-tool import: heights: is a folder\n"},
        {"cut.png", "Texture.png",
         "korvent-tool import: cut.png: truncated (the file ends before the picture is "
         "complete)\n"},
        {"texture.png", "Texture.png",
         "korvent-tool import: Texture.png: no such file (\"texture.png\" is there, which "
         "differs only in case)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const importtest::ToolRun run = run_tool(
            {"import", "--height", c.height, "--colour", c.colour, "--out", "scene"}, dir.path);
        // 1 is a refused import; mistakes on the command line give 2, as the last test checks.
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, c.says);
        EXPECT_EQ(folder_names(dir.path), before);
    }
}

TEST(ImportTool, AnExistingFolderIsRefusedUnlessForcedAndSeamsAreWarnedAbout) {
    TempDir dir;
    // Gentle slopes that do not meet at the edges: a seam the demo shows.
    ASSERT_TRUE(write_png(dir.file("slope.png"), 256, 256, PNG_COLOR_TYPE_GRAY, 8,
                          [](int x, int y, int) { return 40 + x / 4 + y / 8; }));
    ASSERT_TRUE(write_png(dir.file("texture.png"), 256, 256, PNG_COLOR_TYPE_RGB, 8, texture));
    // Without --tile both pairs of edges have to be warned about: the slope rises by 63 from left
    // to right (255 / 4) and by 31 from top to bottom (255 / 8).
    const std::vector<std::string> args = {"import",      "--height", "slope.png", "--colour",
                                           "texture.png", "--out",    "scene"};
    importtest::ToolRun run = run_tool(args, dir.path);
    ASSERT_EQ(run.code, 0) << run.err;
    // The warnings on stderr, one line each naming the file; stdout keeps
    // what was made.
    EXPECT_FALSE(contains(run.out, "warning")) << run.out;
    const std::string warning = "korvent-tool: warning: the height map \"slope.png\": its ";
    const std::string tail = "; the demo repeats the map, so the seam shows: give --tile to "
                             "blend the edges";
    std::istringstream lines(run.err);
    std::vector<std::string> edges;
    for (std::string line; std::getline(lines, line);) {
        // rfind at position 0 tests for a prefix, so a warning about the colour map would fail
        // here.
        ASSERT_EQ(line.rfind(warning, 0), 0u) << line;
        // Without this check a shorter line would make the subtraction below wrap round and substr
        // throw.
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        edges.push_back(line.substr(warning.size(), line.find(" edges") - warning.size()));
    }
    EXPECT_EQ(edges, (std::vector<std::string>{"left and right", "top and bottom"})) << run.err;
    ASSERT_TRUE(importtest::write_bytes(dir.file("scene/notes.txt"), {'k', 'e', 'e', 'p'}));
    std::ifstream old_keys(dir.file("scene/keys2.txt"));
    const std::string keys((std::istreambuf_iterator<char>(old_keys)),
                           std::istreambuf_iterator<char>());

    // A folder holding a file it did not write is refused, forced or not.
    std::vector<std::string> forced = args;
    // --tile removes the seam warnings, which lets the last run demand an empty stderr, and the
    // new seed and blended heights should give a flight other than the first.
    forced.insert(forced.end(), {"--force", "--tile", "--seed", "9"});
    for (const std::vector<std::string>& refused : {args, forced}) {
        run = run_tool(refused, dir.path);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "korvent-tool import: will not replace \"scene\": it holds "
                           "\"notes.txt\", which this program did not write\n");
        EXPECT_EQ(read_text(dir.file("scene/keys2.txt")), keys);
        EXPECT_EQ(read_text(dir.file("scene/notes.txt")), "keep");
    }

    // Its own scene: refused without --force, replaced whole with it.
    std::filesystem::remove(dir.file("scene/notes.txt"));
    run = run_tool(args, dir.path);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "korvent-tool import: the folder \"scene\" exists; --force replaces it\n");
    run = run_tool(forced, dir.path);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder_names(dir.file("scene")),
              (std::vector<std::string>{"colormap.bmp", "heightmap.bmp", "keys2.txt", "sky.BMP"}));
    EXPECT_NE(read_text(dir.file("scene/keys2.txt")), keys);
}

TEST(ImportTool, WhatThePicturesHoldThatIsNotUsedIsWarnedAbout) {
    TempDir dir;
    ASSERT_TRUE(write_png(dir.file("heights.png"), 256, 256, PNG_COLOR_TYPE_GRAY_ALPHA, 8,
                          [](int x, int y, int c) { return c == 1 ? x : (x * 3 + y) & 255; }));
    ASSERT_TRUE(write_png(dir.file("texture.png"), 256, 256, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                          [](int x, int y, int c) { return c == 3 ? y : texture(x, y, c); }));
    const importtest::ToolRun run = run_tool({"import", "--height", "heights.png", "--colour",
                                              "texture.png", "--tile", "--out", "scene"},
                                             dir.path);
    ASSERT_EQ(run.code, 0) << run.err;
    // The whole of stderr is compared, so --tile is needed above to keep seam warnings out.
    EXPECT_EQ(run.err, "korvent-tool: warning: the height map \"heights.png\": its alpha channel "
                       "is not used; its pixels are taken as stored, every one opaque\n"
                       "korvent-tool: warning: the colour map \"texture.png\": its alpha channel "
                       "is not used; its pixels are taken as stored, every one opaque\n");
    const importtest::ToolRun help = run_tool({"import", "--help"}, dir.path);
    EXPECT_TRUE(contains(help.out, "alpha, transparency and gamma")) << help.out;
}

// The pictures named here do not exist, so a code of 2 rather than 1 shows that the arguments are
// judged before a missing file is reported. The cases are a missing --out, a missing --height, a
// duration too short and one too long, a negative seed, and a value given to a plain switch.
TEST(ImportTool, CommandLineMistakesAreUsageErrors) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"import", "--height", "h.png", "--colour", "c.png"},
        {"import", "--colour", "c.png", "--out", "o"},
        {"import", "--height", "h.png", "--colour", "c.png", "--out", "o", "--duration", "9"},
        {"import", "--height", "h.png", "--colour", "c.png", "--out", "o", "--duration", "601"},
        {"import", "--height", "h.png", "--colour", "c.png", "--out", "o", "--seed", "-1"},
        {"import", "--height", "h.png", "--colour", "c.png", "--out", "o", "--tile=yes"},
    };
    for (const auto& args : cases) {
        const importtest::ToolRun run = run_tool(args, dir.path);
        EXPECT_EQ(run.code, 2) << args.back() << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "usage: korvent-tool import")) << run.err;
    }
    // Checked once after the loop: no case may leave anything behind, not even those that name an
    // output folder.
    EXPECT_TRUE(folder_names(dir.path).empty());
}
