// korvent-tool's detail frames: not smooth at 320 x 240 the files hold the
// exact frames (reduced to RGB565) along the bundled flight; a PNG holds the
// raw file's pixels at its size; bench --size reports the detail figures.
#include "tests/support/bmp_builder.h"
#include "tests/support/png_read.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::ToolRun;

// Times in milliseconds, kept as text because they go straight onto the command line. A frame's
// number in its file name is the index of its time in this list.
const std::vector<std::string> times = {"0",     "6250.25", "18999.75", "31250.5",
                                        "50000", "68750.5", "77777",    "90000"};

// Gives the name the tool makes from a pattern such as e%02d.raw: stem "e" and index 3 give
// e03.raw.
std::string frame_name(const char* stem, std::size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%02zu.raw", stem, i);
    return name;
}

// Renders the same times twice, once without --size and once at 320x240 without smoothing, and
// compares the frames pixel by pixel. The first form stores two bytes a pixel and the second
// three, so the second is reduced before the comparison.
TEST(DetailTool, NotSmoothAt320x240WritesTheExactFrames) {
    TempDir out;
    std::vector<std::string> exact = {"render", "--scene", KORVENT_DEFAULT_SCENE, "--format",
                                      "raw",    "--out",   out.file("e%02d.raw")};
    std::vector<std::string> detail = {
        "render", "--scene", KORVENT_DEFAULT_SCENE, "--size", "320x240", "--no-smooth", "--format",
        "raw",    "--out",   out.file("d%02d.raw")};
    exact.insert(exact.end(), times.begin(), times.end());
    detail.insert(detail.end(), times.begin(), times.end());
    ASSERT_EQ(testsupport::run_tool(exact, out.path).code, 0);
    const ToolRun run = testsupport::run_tool(detail, out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::string e = testsupport::read_text(out.file(frame_name("e", i)));
        const std::string d = testsupport::read_text(out.file(frame_name("d", i)));
        // The sizes are asserted before the loop because it indexes both strings without further
        // checks.
        ASSERT_EQ(e.size(), 320u * 240u * 2u);
        ASSERT_EQ(d.size(), 320u * 240u * 3u);
        int differing = 0;
        for (std::size_t p = 0; p < 320u * 240u; ++p) {
            // A plain char may be signed, so each byte passes through unsigned char first;
            // otherwise 0xFF could widen to a huge value.
            const auto r = static_cast<unsigned>(static_cast<unsigned char>(d[3 * p]));
            const auto g = static_cast<unsigned>(static_cast<unsigned char>(d[3 * p + 1]));
            const auto b = static_cast<unsigned>(static_cast<unsigned char>(d[3 * p + 2]));
            // Keeps the top 5, 6 and 5 bits. Red 200, green 100 and blue 50 become 25, 25 and 6,
            // which pack to 0xCB26.
            const unsigned reduced = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
            // The low byte comes first in the file, so 0xCB26 is stored as 0x26, 0xCB.
            const unsigned pixel = static_cast<unsigned char>(e[2 * p]) |
                                   static_cast<unsigned>(static_cast<unsigned char>(e[2 * p + 1]))
                                       << 8;
            // Counting gives one failure with a total for a bad frame, instead of up to 76800
            // messages.
            differing += reduced != pixel ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << "at " << times[i] << " ms";
    }
}

TEST(DetailTool, PngHoldsTheRawFramesPixelsAtItsSize) {
    TempDir out;
    const ToolRun png = testsupport::run_tool({"render", "--scene", KORVENT_DEFAULT_SCENE, "--size",
                                               "1280x720", "--out", out.file("f.png"), "43750.8"},
                                              out.path);
    ASSERT_EQ(png.code, 0) << png.err;
    const ToolRun raw =
        testsupport::run_tool({"render", "--scene", KORVENT_DEFAULT_SCENE, "--size", "1280x720",
                               "--format", "raw", "--out", out.file("f.raw"), "43750.8"},
                              out.path);
    ASSERT_EQ(raw.code, 0) << raw.err;
    const std::vector<std::uint8_t> pixels = testsupport::png_pixels(out.file("f.png"), 1280, 720);
    const std::string bytes = testsupport::read_text(out.file("f.raw"));
    ASSERT_EQ(pixels.size(), 1280u * 720u * 3u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two buffers of 2764800 bytes.
    EXPECT_TRUE(std::string(pixels.begin(), pixels.end()) == bytes);
}

TEST(DetailTool, BenchWithSizeGivesTheDetailFigures) {
    TempDir out;
    const ToolRun run =
        testsupport::run_tool({"bench", "--scene", KORVENT_DEFAULT_SCENE, "--size", "640x480",
                               "--jobs", "2", "--seconds", "0.3", "--json"},
                              out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    // Settings are matched with their values, and smoothing is expected to be on since --no-smooth
    // was not passed. Measured figures differ from run to run, so just their names are looked for.
    for (const char* key : {"\"detail_width\": 640", "\"detail_height\": 480", "\"detail_jobs\": 2",
                            "\"detail_smooth\": true", "\"detail_frames_per_second\": ",
                            "\"detail_nanoseconds_per_pixel\": ", "\"detail_to_exact_time\": "}) {
        EXPECT_NE(run.out.find(key), std::string::npos) << key << " in " << run.out;
    }
}

} // namespace
