// korvent-tool end to end on small scenes built here: its frames and camera
// lines against the same code run in this process, check's words, and the
// refusal of bad arguments.
#include "tests/support/scene_writer.h"
#include "tests/support/tool_run.h"

#include "spline/conversions.h"
#include "voxel/voxel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <png.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using scenetest::SceneLayout;
using testsupport::TempDir;

using testsupport::contains;
using testsupport::ToolRun;

std::string read_file(const std::string& path) {
    return testsupport::read_text(path);
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

ToolRun tool(const std::vector<std::string>& args, const std::string& cwd) {
    return testsupport::run_tool(args, cwd);
}

// Two picture names, the number of keys and the milliseconds between them, then one key a line in
// the order camera prints: xpos, ypos, zpos, drehwinkel, neigung. The keys stand at 0, 1000 and
// 2000 ms.
const char* const flight = "c.bmp h.bmp 3 1000\n"
                           "8388608 8388608 11796480 1024 80\n"
                           "9388608 7388608 15000000 1300 60\n"
                           "10388608 6388608 9000000 1900.5 100\n";

// Runs the tool as a separate process on a small scene and draws the same scene in this process
// for comparison. Each test gets its own fixture object, so scene and out start fresh every time.
class Tool : public ::testing::Test {
  protected:
    void SetUp() override {
        scenetest::init_graphics_once();
        SceneLayout layout;
        // Only the keys are replaced; the rest of the layout keeps its defaults.
        layout.keys = flight;
        scenetest::write_scene(scene, layout);
    }
    // The loaded scene is global to the process, so it must not outlive the test. This runs after
    // every test, also after those that loaded nothing here.
    void TearDown() override { scene_unload(); }

    // The frame buffer after drawing these times in this process, as the
    // tool's raw bytes.
    std::vector<std::string> frames_here(const std::vector<float>& times) {
        SceneError error;
        {
            // The scene names its pictures without a directory, so it is loaded from inside its
            // own. The inner block ends that before anything is drawn.
            scenetest::WorkingDirectory inside(scene.path);
            EXPECT_EQ(scene_load("keys2.txt", error), 1) << error.text;
        }
        std::vector<std::string> frames;
        for (float t : times) {
            // Every frame goes into the same global screen with no clearing here, so the times
            // have to come in the order given to the tool.
            ZeichneVoxel(t);
            // 320 * 240 pixels of two bytes each.
            std::string bytes(153600, '\0');
            for (int i = 0; i < 320 * 240; ++i) {
                // Low byte first, written by hand so that the byte order of the machine does not
                // matter.
                bytes[2 * i] = static_cast<char>(screen[i] & 0xFF);
                bytes[2 * i + 1] = static_cast<char>(screen[i] >> 8);
            }
            frames.push_back(bytes);
        }
        return frames;
    }

    TempDir scene;
    TempDir out;
};

TEST_F(Tool, RenderRawFramesAreTheFramesDrawnHereInTheSameOrder) {
    // The last key stands at 2000 ms, so 5000 also covers a time after the end of the path.
    const ToolRun run = tool({"render", "--scene", scene.path, "--format", "raw", "--out",
                              out.file("f%02d.raw"), "0", "700", "1500.5", "5000"},
                             out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> expected = frames_here({0.0f, 700.0f, 1500.5f, 5000.0f});
    for (int i = 0; i < 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.raw", i);
        const std::string bytes = read_file(out.file(name));
        EXPECT_EQ(bytes.size(), 153600u) << name;
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both 153600-byte strings on a
        // mismatch.
        EXPECT_TRUE(bytes == expected[i]) << name << " differs from the frame drawn here";
    }
    // Frames along a flight differ, so the comparison says something.
    EXPECT_NE(expected[0], expected[1]);
}

TEST_F(Tool, RenderPngHoldsTheFrameWithChannelsWidenedByBitReplication) {
    // A name without a number is fine here because there is only one time.
    const ToolRun run = tool({"render", "--scene", scene.path, "--out", "p.png", "700"}, out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    // libpng's simplified API wants the structure zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, out.file("p.png").c_str()), 0);
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 240u);
    // Set between the two calls: the first fills in the file's own format, and the second converts
    // to the one asked for here, three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(320 * 240 * 3);
    // No background colour, and a row stride of 0 for rows packed without gaps, which the index 3
    // * i below relies on.
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    const std::string raw = frames_here({700.0f})[0];
    for (int i = 0; i < 320 * 240; ++i) {
        const unsigned pixel = static_cast<unsigned char>(raw[2 * i]) |
                               static_cast<unsigned>(static_cast<unsigned char>(raw[2 * i + 1]))
                                   << 8;
        const unsigned r = pixel >> 11, g = (pixel >> 5) & 63, b = pixel & 31;
        // An assertion, so that a wrong picture stops at its first bad pixel instead of printing
        // up to 76800 messages. Green value 1 becomes 4 | 0 = 4, red value 16 becomes 128 | 4 =
        // 132.
        ASSERT_EQ(rgb[3 * i], (r << 3) | (r >> 2)) << "pixel " << i;
        ASSERT_EQ(rgb[3 * i + 1], (g << 2) | (g >> 4)) << "pixel " << i;
        ASSERT_EQ(rgb[3 * i + 2], (b << 3) | (b >> 2)) << "pixel " << i;
    }
}

TEST_F(Tool, RenderDefaultNamesAreNumberedInTheCurrentDirectory) {
    // The number in the name counts the frames and is not the time: time 10 goes to frame-0001.
    ASSERT_EQ(tool({"render", "--scene", scene.path, "0", "10"}, out.path).code, 0);
    EXPECT_TRUE(exists(out.file("frame-0000.png")));
    EXPECT_TRUE(exists(out.file("frame-0001.png")));
    // Also the joined form of the options, and an extension that follows the format.
    ASSERT_EQ(tool({"render", "--scene=" + scene.path, "--format=raw", "0"}, out.path).code, 0);
    EXPECT_EQ(read_file(out.file("frame-0000.raw")).size(), 153600u);
}

TEST_F(Tool, RangeIncludesItsEndAndPatternWithoutNumberIsRefusedForSeveralFrames) {
    // The range stands for 0, 500 and 1000, written to r0.raw, r1.raw and r2.raw; a plain %d adds
    // no zeros.
    ASSERT_EQ(
        tool({"render", "--scene", scene.path, "--format", "raw", "--out", "r%d.raw", "0:1000:500"},
             out.path)
            .code,
        0);
    const std::vector<std::string> expected = frames_here({0.0f, 500.0f, 1000.0f});
    // r2.raw is the frame at 1000, the range's end; a missing r3.raw shows that nothing follows
    // it.
    EXPECT_TRUE(read_file(out.file("r2.raw")) == expected[2]);
    EXPECT_FALSE(exists(out.file("r3.raw")));
    // Three frames into one name would overwrite each other: refused before
    // any is written.
    EXPECT_EQ(
        tool({"render", "--scene", scene.path, "--format", "raw", "--out", "one.raw", "0:1000:500"},
             out.path)
            .code,
        2);
    EXPECT_FALSE(exists(out.file("one.raw")));
}

TEST_F(Tool, CameraPrintsTheTimeAsGivenAndTheFrameCameraState) {
    // Times before the first key and after the last, one spelled with a needless ".0", and a range
    // that stands for five times by itself.
    const std::vector<std::string> times = {"0", "1500.0", "1999.99", "-3", "0:1:0.25", "99999"};
    std::vector<std::string> args = {"camera", "--scene", scene.path};
    args.insert(args.end(), times.begin(), times.end());
    const ToolRun run = tool(args, out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    {
        scenetest::WorkingDirectory inside(scene.path);
        SceneError error;
        // The whole scene, so that the camera comes from drawing the frame.
        ASSERT_EQ(scene_load("keys2.txt", error), 1);
    }
    std::ostringstream expected;
    // Six arguments become ten lines. "1500.0" keeps its spelling, while the range's times are
    // written from their computed values.
    const std::vector<std::pair<std::string, float>> shown = {
        {"0", 0.0f}, {"1500.0", 1500.0f}, {"1999.99", 1999.99f}, {"-3", -3.0f},
        {"0", 0.0f}, {"0.25", 0.25f},     {"0.5", 0.5f},         {"0.75", 0.75f},
        {"1", 1.0f}, {"99999", 99999.0f}};
    for (const auto& [text, t] : shown) {
        ZeichneVoxel(t);
        // ZeichneVoxel leaves the frame's camera in these globals, so they are read before the
        // next call overwrites them.
        expected << text << ' ' << xpos << ' ' << ypos << ' ' << zpos << ' ' << drehwinkel << ' '
                 << neigung << '\n';
    }
    // The whole output is compared, so an extra, missing or reordered line fails as well.
    EXPECT_EQ(run.out, expected.str());
}

// A range's times, as camera echoes them: how many, and the last two.
struct RangeCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    const char* range;
    std::size_t count;
    std::vector<std::string> last; // the last two times' texts
};

// Tool is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class ToolRanges : public Tool, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ToolRanges, EndWhereTheStepAsWrittenLands) {
    const RangeCase& c = GetParam();
    const ToolRun run = tool({"camera", "--scene", scene.path, c.range}, out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<std::string> times;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // The time is the text before the first space: "2000 10388608 ..." gives "2000".
        times.push_back(line.substr(0, line.find(' ')));
    }
    // Has to stop the test on a mismatch: the next line steps back two from the end, which needs
    // at least two times.
    ASSERT_EQ(times.size(), c.count) << run.out;
    EXPECT_EQ(std::vector<std::string>(times.end() - 2, times.end()), c.last);
}

// The end belongs to the range when a step lands on it or misses it by no more than the step's
// written decimals explain. 16.67 has only two: 119 steps give 1983.73 and the 120th gives 2000.4,
// so 120 times remain and 2000 is not among them. 0:20:7 stops at 14 because 21 is past 20. Long
// tails such as 0.8999999999999999 are the rounding of doubles and are expected digit for digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolRanges,
    ::testing::Values(
        // 1000 / 60 to 7 decimals: the 120th step passes 2000 by 0.000004,
        // less than its rounding can make: 2000 is the last time, as at 60
        // frames a second.
        RangeCase{"SixtyPerSecondRounded", "0:2000:16.6666667", 121, {"1983.3333373", "2000"}},
        RangeCase{"SixtyPerSecondToZero", "-1000:0:16.6666667", 61, {"-16.666664699999956", "0"}},
        RangeCase{"SixtyPerSecondInFull",
                  "0:2000:16.666666666666668",
                  121,
                  {"1983.3333333333335", "2000"}},
        // Reached from below: the times as they are.
        RangeCase{"ThirtyPerSecondFromBelow", "0:100:33.3333333", 4, {"66.6666666", "99.9999999"}},
        RangeCase{"ExactQuarters", "0:1:0.25", 5, {"0.75", "1"}},
        // Past END by a time of its own: END is not reached.
        RangeCase{"TwoDecimalsPassTheEnd",
                  "0:2000:16.67",
                  120,
                  {"1967.0600000000002", "1983.7300000000002"}},
        RangeCase{"WholeStepPassesTheEnd", "0:1000:3", 334, {"996", "999"}},
        RangeCase{"WholeStepNearTheEnd", "0:20:7", 3, {"7", "14"}},
        RangeCase{"TenthsPassTheEnd", "0:1:0.3", 4, {"0.6", "0.8999999999999999"}}),
    [](const ::testing::TestParamInfo<RangeCase>& c) { return std::string(c.param.name); });

TEST_F(Tool, CameraReadsOnlyTheSceneFile) {
    // A directory without any picture: camera has to work from the keys alone.
    TempDir keys_only;
    scenetest::write_text(keys_only.file("keys2.txt"), flight);
    const ToolRun run = tool({"camera", "--scene", keys_only.path, "2000"}, out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    // 2000 ms is exactly the third key, so its own numbers come back, with 1900.5 printed as 1900.
    EXPECT_EQ(run.out, "2000 10388608 6388608 9000000 1900 100\n");
}

TEST_F(Tool, CheckSaysTheSceneLoads) {
    const ToolRun run = tool({"check", "--scene", scene.path}, out.path);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "the demo would load this scene")) << run.out;
    // Both figures come from the first line of the keys file.
    EXPECT_TRUE(contains(run.out, "3 keys, 1000 ms apart")) << run.out;
}

std::vector<std::uint8_t> picture_24bit() {
    testsupport::BmpFile layout;
    layout.header.biWidth = 256;
    layout.header.biHeight = 256;
    layout.header.biBitCount = 24;
    // 256 pixels of three bytes make 768 a row, already a multiple of four, so the rows need no
    // padding.
    layout.file_rows.assign(256, std::vector<std::uint8_t>(768, 7));
    return testsupport::bmp_bytes(layout);
}

// One line per item, so that every problem shows at once, not only the
// first one the demo meets. (Each single fault, with its words, is a case of
// the bad-input table in tests/fuzz.)
TEST_F(Tool, CheckReportsEveryBadItem) {
    // Two faults at once, a missing colour map and a sky of the wrong kind; the keys stay good.
    std::remove(scene.file("c.bmp").c_str());
    ASSERT_TRUE(testsupport::write_file(scene.file("sky.BMP"), picture_24bit()));
    const ToolRun run = tool({"check", "--scene", scene.path}, out.path);
    EXPECT_EQ(run.code, 1);
    // The good camera path is still reported along with the two faults, and the verdict for the
    // whole scene is there too.
    for (const char* words :
         {"the colour map \"c.bmp\" is missing",
          "the sky \"sky.BMP\" is 24-bit, 256 x 256, without a palette; it must be 8-bit, 512 "
          "wide, at least 255 rows, with a palette",
          "the camera path has 3 keys", "the demo would not load this scene"}) {
        EXPECT_TRUE(contains(run.out, words)) << "missing \"" << words << "\" in:\n" << run.out;
    }
}

TEST_F(Tool, RenderOfABadSceneSaysWhyAndWritesNothing) {
    std::remove(scene.file("h.bmp").c_str());
    const ToolRun run = tool({"render", "--scene", scene.path, "0"}, out.path);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "the height map \"h.bmp\" is missing")) << run.err;
    // The scene has to be refused before an output file is created, so not even an empty one may
    // be left.
    EXPECT_FALSE(exists(out.file("frame-0000.png")));
}

TEST_F(Tool, BenchPrintsRatesForFramesAndCamera) {
    // A short measuring time keeps the test quick. The rates depend on the machine, so only their
    // labels are checked.
    const ToolRun run = tool({"bench", "--scene", scene.path, "--seconds", "0.2"}, out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "frames per second")) << run.out;
    EXPECT_TRUE(contains(run.out, "microseconds per frame")) << run.out;
    EXPECT_TRUE(contains(run.out, "ray steps per frame")) << run.out;
    EXPECT_TRUE(contains(run.out, "nanoseconds per ray step")) << run.out;
    EXPECT_TRUE(contains(run.out, "samples per second")) << run.out;
}

// A frame takes at most 256 ray steps per column, fewer where a column is
// filled to row 0 early.
TEST_F(Tool, BenchJsonHoldsTheFiguresAndAPossibleRayStepCount) {
    const ToolRun run =
        tool({"bench", "--scene", scene.path, "--seconds", "0.2", "--json"}, out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    // front() on an empty string is undefined, so an empty output has to end the test here.
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.front(), '{') << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n") << run.out;
    for (const char* key : {"\"frames_per_second\": ", "\"microseconds_per_frame\": ",
                            "\"nanoseconds_per_ray_step\": ", "\"camera_samples_per_second\": "}) {
        EXPECT_TRUE(contains(run.out, key)) << key << " in " << run.out;
    }
    // Looked up apart from the other keys because its value has known limits.
    const std::size_t at = run.out.find("\"ray_steps_per_frame\": ");
    ASSERT_NE(at, std::string::npos) << run.out;
    // 23 is the length of the key with its quotes, colon and space, so strtol starts at the first
    // digit and stops after the last.
    const long steps = std::strtol(run.out.c_str() + at + 23, nullptr, 10);
    EXPECT_GT(steps, 0);
    // 320 columns of at most 256 steps: 81920.
    EXPECT_LE(steps, 320 * 256);
}

// The help's command list with each wrapped usage line joined to the one
// before it: a continuation is indented deeper than the summary's 6 spaces.
std::string unwrapped(const std::string& text) {
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // next - i - 1 is the number of spaces after position i. At the end of the text nothing is
        // found, and the last newline is copied as it is.
        const std::size_t next = text.find_first_not_of(' ', i + 1);
        if (text[i] == '\n' && next != std::string::npos && next - i - 1 > 6) {
            joined += ' ';
            // The loop's own ++i then lands on the first character after the indent. A newline
            // with 10 spaces becomes one space, a newline with 6 stays.
            i = next - 1;
        } else {
            joined += text[i];
        }
    }
    return joined;
}

TEST_F(Tool, HelpListsEveryCommandWithItsUsage) {
    const ToolRun run = tool({"--help"}, out.path);
    EXPECT_EQ(run.code, 0);
    const std::string listed = unwrapped(run.out);
    for (const char* usage :
         {"render [--scene DIR] [--format png|raw] [--out PATTERN] [--size WxH] [--no-smooth] "
          "[--jobs N] [--quiet] TIME...",
          "camera [--scene DIR] TIME...", "check [--scene DIR]",
          "bench [--scene DIR] [--seconds S] [--json] [--size WxH] [--no-smooth] [--jobs N]",
          "gen [--seed N] [--out DIR] [--duration SECONDS] [--force]",
          "video [--scene DIR] --out FILE [--fps N] [--scale N] [--from MS] [--to MS] "
          "[--codec h264|vp9] [--crf N] [--size WxH] [--no-smooth] [--jobs N] [--quiet]"}) {
        // With the newline and two spaces before it and a newline after it, the usage has to fill
        // its line: an option added to the tool but not to this list fails here.
        EXPECT_TRUE(contains(listed, std::string("\n  ") + usage + "\n")) << usage << " in\n"
                                                                          << run.out;
    }
    // Every line fits 79 columns.
    std::size_t start = 0;
    // Measures the help as printed, not the joined text, since the width matters for the lines a
    // terminal shows.
    for (std::size_t end = run.out.find('\n'); end != std::string::npos;
         start = end + 1, end = run.out.find('\n', start)) {
        EXPECT_LE(end - start, 79u) << run.out.substr(start, end - start);
    }
}

// One refused command line. Name ends up in the test's name, so it has to be unique and made of
// letters and digits.
struct BadLine {
    const char* name;
    std::vector<std::string> args; // "SCENE" stands for the test's scene
    int code;                      // 2: a usage error, 1: a failure
};

class ToolRefuses : public Tool, public ::testing::WithParamInterface<BadLine> {};

TEST_P(ToolRefuses, WithItsExitCodeAndOneLineOnStderr) {
    // A copy, since the parameter itself is const and the placeholder is replaced in place.
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        // Searched for rather than compared, so that "--scene=SCENE" is filled in as well as a
        // bare "SCENE". Only the first one in an argument is replaced.
        const std::size_t at = arg.find("SCENE");
        if (at != std::string::npos) {
            arg.replace(at, 5, scene.path);
        }
    }
    const ToolRun run = tool(args, out.path);
    EXPECT_EQ(run.code, GetParam().code) << run.err;
    // Has to stop the test: on an empty string size() - 1 below would wrap around.
    ASSERT_FALSE(run.err.empty());
    // The first newline is also the last character, so there is exactly one line and it is
    // complete.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // rfind from position 0 can match only at the very start, so this asks whether the line begins
    // with the tool's name.
    EXPECT_EQ(run.err.rfind("korvent-tool", 0), 0u) << run.err;
    // Works both ways: a usage error has to show the usage, and a failure of a well-formed command
    // must not.
    EXPECT_EQ(contains(run.err, "; usage: korvent-tool"), GetParam().code == 2) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(exists(out.file("frame-0000.png")));
}

using Args = std::vector<std::string>;
// Code 2 is for lines wrong in themselves, code 1 for well-formed ones whose scene is not there.
// The sizes go one step outside 320 x 240 and 3840 x 2160 in each direction, and the huge width
// has 20 digits, too many for 64 bits. 0:10000000:1 would stand for 10000001 times. Options that
// make sense only together with --size are refused without it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ToolRefuses,
    ::testing::Values(
        BadLine{"NoCommand", Args{}, 2}, BadLine{"UnknownCommand", Args{"frobnicate"}, 2},
        BadLine{"UnknownTopOption", Args{"--frobnicate"}, 2},
        BadLine{"RenderWithoutTime", Args{"render", "--scene", "SCENE"}, 2},
        BadLine{"TimeNotANumber", Args{"render", "--scene", "SCENE", "abc"}, 2},
        BadLine{"TimeWithExponent", Args{"render", "--scene", "SCENE", "1e3"}, 2},
        BadLine{"TimeNan", Args{"render", "--scene", "SCENE", "nan"}, 2},
        BadLine{"TimeTwoPoints", Args{"render", "--scene", "SCENE", "12.5.1"}, 2},
        BadLine{"RangeStepZero", Args{"render", "--scene", "SCENE", "0:10:0"}, 2},
        BadLine{"RangeBackwards", Args{"render", "--scene", "SCENE", "10:0:1"}, 2},
        BadLine{"RangeWithoutStep", Args{"render", "--scene", "SCENE", "0:10"}, 2},
        BadLine{"RangeTooLong", Args{"render", "--scene", "SCENE", "0:10000000:1"}, 2},
        BadLine{"UnknownFormat", Args{"render", "--scene", "SCENE", "--format", "bmp", "0"}, 2},
        BadLine{"PatternWithS", Args{"render", "--scene", "SCENE", "--out", "a%s", "0"}, 2},
        BadLine{"PatternTwoNumbers", Args{"render", "--scene", "SCENE", "--out", "a%d%d", "0"}, 2},
        BadLine{"UnknownOption", Args{"render", "--scene", "SCENE", "--bogus", "0"}, 2},
        BadLine{"OptionTwice", Args{"render", "--scene", "SCENE", "--scene", "SCENE", "0"}, 2},
        BadLine{"OptionWithoutValue", Args{"render", "0", "--scene"}, 2},
        BadLine{"CameraWithoutTime", Args{"camera", "--scene", "SCENE"}, 2},
        BadLine{"CameraHasNoFormat", Args{"camera", "--scene", "SCENE", "--format", "raw", "0"}, 2},
        BadLine{"CheckTakesNoOperand", Args{"check", "--scene", "SCENE", "extra"}, 2},
        BadLine{"BenchZeroSeconds", Args{"bench", "--scene", "SCENE", "--seconds", "0"}, 2},
        BadLine{"BenchSecondsNotANumber", Args{"bench", "--scene=SCENE", "--seconds=x"}, 2},
        BadLine{"GenSeedNotANumber", Args{"gen", "--seed=x"}, 2},
        BadLine{"GenDurationTooShort", Args{"gen", "--duration", "9"}, 2},
        BadLine{"GenTakesNoOperand", Args{"gen", "extra"}, 2},
        BadLine{"SizeTooNarrow", Args{"render", "--scene", "SCENE", "--size", "319x240", "0"}, 2},
        BadLine{"SizeTooLow", Args{"render", "--scene", "SCENE", "--size", "320x239", "0"}, 2},
        BadLine{"SizeTooWide", Args{"render", "--scene", "SCENE", "--size", "3841x2160", "0"}, 2},
        BadLine{"SizeTooHigh", Args{"render", "--scene", "SCENE", "--size", "3840x2161", "0"}, 2},
        BadLine{"SizeZero", Args{"render", "--scene", "SCENE", "--size", "0x0", "0"}, 2},
        BadLine{"SizeHuge",
                Args{"render", "--scene", "SCENE", "--size", "99999999999999999999x1", "0"}, 2},
        BadLine{"SizeWithoutHeight", Args{"render", "--scene", "SCENE", "--size", "1920", "0"}, 2},
        BadLine{"SizeEmptyHeight", Args{"render", "--scene", "SCENE", "--size", "1920x", "0"}, 2},
        BadLine{"SizeEmptyWidth", Args{"render", "--scene", "SCENE", "--size", "x1080", "0"}, 2},
        BadLine{"SizeThreeParts", Args{"render", "--scene", "SCENE", "--size", "1920x1080x2", "0"},
                2},
        BadLine{"SizeSigned", Args{"render", "--scene", "SCENE", "--size", "+640x480", "0"}, 2},
        BadLine{"SizeCapitalX", Args{"render", "--scene", "SCENE", "--size", "640X480", "0"}, 2},
        BadLine{"SizeSpace", Args{"render", "--scene", "SCENE", "--size", "640 x480", "0"}, 2},
        BadLine{"SizeFraction", Args{"render", "--scene", "SCENE", "--size", "640.5x480", "0"}, 2},
        BadLine{"NoSmoothWithoutSize", Args{"render", "--scene", "SCENE", "--no-smooth", "0"}, 2},
        BadLine{"BenchSizeMalformed", Args{"bench", "--scene", "SCENE", "--size", "axb"}, 2},
        BadLine{"BenchJobsWithoutSize", Args{"bench", "--scene", "SCENE", "--jobs", "2"}, 2},
        BadLine{"BenchJobsZero",
                Args{"bench", "--scene", "SCENE", "--size", "640x480", "--jobs", "0"}, 2},
        BadLine{"BenchNoSmoothWithoutSize", Args{"bench", "--scene", "SCENE", "--no-smooth"}, 2},
        BadLine{"RenderMissingScene", Args{"render", "--scene", "/nonexistent/scene", "0"}, 1},
        BadLine{"CameraMissingScene", Args{"camera", "--scene=/nonexistent/scene", "0"}, 1},
        BadLine{"CheckMissingScene", Args{"check", "--scene", "/nonexistent/scene"}, 1},
        BadLine{"BenchMissingScene", Args{"bench", "--scene=/nonexistent/scene"}, 1}),
    [](const ::testing::TestParamInfo<BadLine>& line) { return std::string(line.param.name); });

TEST_F(Tool, GenWritesTheSameSceneForBothOptionFormsAndItChecks) {
    // The same seed in both option forms, written to two directories: any difference between the
    // files means that the forms are read differently or that the generator depends on more than
    // its seed.
    const ToolRun joined = tool({"gen", "--seed=7", "--out=" + out.file("joined")}, out.path);
    ASSERT_EQ(joined.code, 0) << joined.err;
    const ToolRun apart = tool({"gen", "--seed", "7", "--out", out.file("apart")}, out.path);
    ASSERT_EQ(apart.code, 0) << apart.err;
    for (const char* name : {"keys2.txt", "colormap.bmp", "heightmap.bmp", "sky.BMP"}) {
        const std::string bytes = read_file(out.file("joined/") + name);
        // Two missing files would both read as empty and pass the comparison below.
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(bytes == read_file(out.file("apart/") + name)) << name;
    }
    // The generator's output also has to pass the tool's own check, not just be repeatable.
    const ToolRun check = tool({"check", "--scene=" + out.file("joined")}, out.path);
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    EXPECT_TRUE(contains(check.out, "the demo would load this scene")) << check.out;
}

TEST_F(Tool, VersionIsOneLineWithTheProjectVersion) {
    const ToolRun run = tool({"--version"}, out.path);
    EXPECT_EQ(run.code, 0);
    // Compared whole, so neither a second line nor a missing newline gets through.
    EXPECT_EQ(run.out, std::string("korvent-tool ") + KORVENT_VERSION + "\n");
    EXPECT_TRUE(run.err.empty());
}

struct CommandHelp {
    const char* command;
    // Given without the dashes, which the test adds. A selection for each command, not always its
    // full list: render's leaves out --jobs and --quiet.
    std::vector<std::string> options; // its own, each listed as "  --name"
    std::vector<std::string> others;  // options of other commands, not listed
};

class ToolCommandHelp : public Tool, public ::testing::WithParamInterface<CommandHelp> {};

TEST_P(ToolCommandHelp, ListsThatCommandsOwnOptions) {
    const CommandHelp& c = GetParam();
    const ToolRun run = tool({c.command, "--help"}, out.path);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    // Has to open with this command's own usage; the space after the name keeps a longer command
    // name from matching.
    EXPECT_EQ(run.out.rfind(std::string("usage: korvent-tool ") + c.command + " ", 0), 0u)
        << run.out;
    for (const std::string& option : c.options) {
        // The newline and indent tie the match to the option list rather than the usage line, and
        // the space after the name keeps a longer option with the same beginning from passing.
        EXPECT_TRUE(contains(run.out, "\n  --" + option + " ")) << option << " in\n" << run.out;
    }
    for (const std::string& option : c.others) {
        // Looser than the check above on purpose: another command's option must not appear
        // anywhere in the text, the usage line included.
        EXPECT_FALSE(contains(run.out, "--" + option)) << option << " in\n" << run.out;
    }
    // --help is answered before anything after it is looked at.
    EXPECT_EQ(tool({c.command, "--help", "--bogus"}, out.path).out, run.out);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ToolCommandHelp,
    ::testing::Values(
        CommandHelp{"render", {"scene", "format", "out", "help", "version"}, {"seconds", "seed"}},
        CommandHelp{"camera", {"scene", "help"}, {"format", "out", "seconds"}},
        CommandHelp{"check", {"scene", "help"}, {"format", "seconds", "seed"}},
        CommandHelp{"bench", {"scene", "seconds", "json", "help"}, {"format", "seed"}},
        CommandHelp{"gen", {"seed", "out", "duration", "help"}, {"scene", "format"}}),
    [](const ::testing::TestParamInfo<CommandHelp>& c) {
        std::string name = c.param.command;
        // Turns "render" into "Render" for the test's name; it relies on the commands starting
        // with a lower-case ASCII letter.
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        return name;
    });

} // namespace
