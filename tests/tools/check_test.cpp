// korvent-tool check on pictures the demo loads but misreads: a longer info
// header, pixels that do not begin where the demo reads them, palette
// indices beyond the colours the file defines. Each is a warning that says
// how to mend the file; the verdict and the exit code stay as they were.
#include "tests/support/import_tool_run.h"
#include "tests/support/png_writer.h"

#include "tests/support/scene_writer.h"

#include <gtest/gtest.h>

namespace {

using importtest::contains;
using importtest::run_tool;
using testsupport::BmpFile;
using testsupport::TempDir;

// The pattern wraps at 256, so x = 10, y = 90 gives 280 & 255 = 24. At the sizes used here the
// first row alone runs through all the indices 0 to 255, which the short palette cases rely on.
BmpFile map_picture(std::int32_t width, std::int32_t height) {
    return testsupport::picture_8bit(
        width, height,
        [](std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>((x + 3 * y) & 255); },
        testsupport::grey_palette());
}

// The pixels at bfOffBits with a gap before them, as some writers leave.
std::vector<std::uint8_t> with_gap(const BmpFile& layout, std::uint32_t gap) {
    BmpFile moved = layout;
    // 1078 is 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes. A gap
    // of 64 therefore declares 1142, the number the expected warning quotes.
    moved.header.bfOffBits = 1078 + gap;
    std::vector<std::uint8_t> bytes = testsupport::bmp_bytes(moved);
    // The zeros go in between the palette and the pixels, so the pixels really do begin at the
    // declared offset and a reader that starts at 1078 meets the gap first.
    bytes.insert(bytes.begin() + 1078, gap, 0);
    return bytes;
}

std::vector<std::uint8_t> unset_offset(BmpFile layout) {
    layout.header.bfOffBits = 0;
    return testsupport::bmp_bytes(layout);
}

// 16 colours defined, pixels using indices up to 255.
std::vector<std::uint8_t> short_palette(BmpFile layout) {
    // The declared count and the stored table shrink together, so the file defines exactly 16
    // colours while its pixels keep their larger indices.
    layout.header.biClrUsed = 16;
    layout.palette.resize(16);
    return testsupport::bmp_bytes(layout);
}

// Pieces of the advice on how to mend a picture. The picture test looks for all three in each
// warning line, whichever slip caused it.
const char* const mends[] = {"korvent-tool import",
                             "-compress none BMP3:", "\"Do not write colour space information\""};

} // namespace

// Each case takes the default scene, replaces one picture with the case's bytes and runs the check
// command on the result. A warning must not change the verdict: the exit code is 0 unless the sky
// was removed, whatever the number of warnings. An empty warnings list means that stderr has to
// stay empty.
TEST(CheckWarnings, PicturesTheDemoWouldMisreadAreWarnedAboutAndTheVerdictKept) {
    const struct {
        const char* name;
        const char* file;
        std::vector<std::uint8_t> bytes;
        bool remove_sky;
        std::vector<std::string> warnings; // each a part of one warning line
    } cases[] = {
        {"a colour map with a 124-byte header",
         "c.bmp",
         importtest::bmp_with_header(map_picture(256, 256), 124),
         false,
         {"korvent-tool: warning: the colour map \"c.bmp\" has a 124-byte info header, but the "
          "demo reads 40 "
          "bytes"}},
        {"a sky with a 108-byte header",
         "sky.BMP",
         importtest::bmp_with_header(map_picture(512, 256), 108),
         false,
         {"korvent-tool: warning: the sky \"sky.BMP\" has a 108-byte info header"}},
        {"a height map with a 124-byte header",
         "h.bmp",
         importtest::bmp_with_header(map_picture(256, 256), 124),
         false,
         {"korvent-tool: warning: the height map \"h.bmp\" has a 124-byte info header"}},
        {"pixels behind a gap",
         "c.bmp",
         with_gap(map_picture(256, 256), 64),
         false,
         {"korvent-tool: warning: the colour map \"c.bmp\" says its pixels begin at byte 1142, but "
          "the demo "
          "reads them from byte 1078"}},
        {"a colour map with 16 colours and indices up to 255",
         "c.bmp",
         short_palette(map_picture(256, 256)),
         false,
         {"korvent-tool: warning: the colour map \"c.bmp\" defines 16 palette colours, but its "
          "pixels use "
          "indices up to 255, which the demo shows black"}},
        {"a height map with 16 colours: its bytes are heights",
         "h.bmp",
         short_palette(map_picture(256, 256)),
         false,
         {}},
        {"a good scene", "c.bmp", testsupport::bmp_bytes(map_picture(256, 256)), false, {}},
        {"an offset left unset", "c.bmp", unset_offset(map_picture(256, 256)), false, {}},
        {"a palette shorter than the offset says",
         "c.bmp",
         [] {
             BmpFile layout = map_picture(256, 256);
             // Declares 54 + 64 = 118, as if the palette had 16 entries, while the table keeps its
             // 256. This is the opposite of the gap case: the declared offset lies before byte
             // 1078 instead of behind it.
             layout.header.bfOffBits = 54 + 4 * 16;
             return testsupport::bmp_bytes(layout);
         }(),
         false,
         {"says its pixels begin at byte 118, but the demo reads them from byte 1078"}},
        {"a 124-byte header in a scene that does not load",
         "c.bmp",
         importtest::bmp_with_header(map_picture(256, 256), 124),
         true,
         {"has a 124-byte info header"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        scenetest::write_scene(dir, scenetest::SceneLayout{});
        // Has to follow write_scene, which would otherwise put the default picture back over the
        // case's file.
        ASSERT_TRUE(importtest::write_bytes(dir.file(c.file), c.bytes));
        // Without its sky the scene does not load, which shows that the header warning is still
        // given when the verdict is a refusal.
        if (c.remove_sky) {
            std::remove(dir.file("sky.BMP").c_str());
        }
        const importtest::ToolRun run = run_tool({"check", "--scene", dir.path}, dir.path);
        EXPECT_EQ(run.code, c.remove_sky ? 1 : 0) << run.out;
        // Neither text contains the other, because of the "not" in the middle, so the wrong
        // verdict cannot match by accident.
        EXPECT_TRUE(contains(run.out, c.remove_sky ? "the demo would not load this scene"
                                                   : "the demo would load this scene"))
            << run.out;
        // Warnings go to stderr, one line each; stdout keeps the report.
        EXPECT_FALSE(contains(run.out, "warning")) << run.out;
        std::size_t lines = 0;
        for (std::size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1) {
            ++lines;
            const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
            // Searching backwards from position 0 can match at the very start alone, so this is a
            // test for the prefix.
            EXPECT_EQ(line.rfind("korvent-tool: warning: ", 0), 0u) << line;
            for (const char* mend : mends) {
                EXPECT_TRUE(contains(line, mend)) << line;
            }
        }
        // The count catches warnings nobody expected, and the loop below catches missing ones;
        // neither check would be enough alone.
        EXPECT_EQ(lines, c.warnings.size()) << run.err;
        for (const std::string& warning : c.warnings) {
            EXPECT_TRUE(contains(run.err, warning)) << run.err;
        }
    }
}

// Slips in keys2.txt that the demo reads on past: each is one warning on
// stderr naming the file, the line and the word, and the verdict on stdout
// stays the demo's.
TEST(CheckWarnings, SlipsInTheKeysAreWarnedWithTheirLineAndTheVerdictKept) {
    const std::string head = "c.bmp h.bmp\n4\n1000\n";
    const std::string key = "8388608 8388608 11796480 1024 80\n";
    const struct {
        const char* name;
        std::string keys;
        int code;
        std::string err;
    } cases[] = {
        {"a clean file", head + key + key + key + key, 0, ""},
        {"O for 0 in key 2", head + key + key + "8388608 8388608 1179648O 1024 80\n" + key, 0,
         "korvent-tool: warning: keys2.txt line 6: \"1179648O\" is not a number: key 2 and every "
         "later key keep the values last read (the camera stops at 2 s)\n"},
        {"a stray number in key 1",
         head + key + "8388608 8388608 11796480 1024 80 80\n" + key + key, 0,
         "korvent-tool: warning: keys2.txt line 5 holds 6 numbers, a key has 5: every later key "
         "is shifted by one number\n"
         "korvent-tool: warning: keys2.txt line 7: \"80\" comes after the last of the 4 keys the "
         "file counts: the demo does not read it\n"},
        {"a typo in the first key", head + "8388608 8388608 1,5 1024 80\n" + key + key + key, 1,
         "korvent-tool: warning: keys2.txt line 4: \"1,5\" is not a number: the first key is "
         "incomplete, so the demo refuses the file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        scenetest::SceneLayout layout;
        layout.keys = c.keys;
        scenetest::write_scene(dir, layout);
        const importtest::ToolRun run = run_tool({"check", "--scene", dir.path}, dir.path);
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_TRUE(contains(run.out, c.code == 0 ? "the demo would load this scene\n"
                                                  : "the demo would not load this scene"))
            << run.out;
        // The whole of stderr is compared, so the wording, the order of the warnings and the final
        // newline all count, and the clean file must print nothing.
        EXPECT_EQ(run.err, c.err);
    }
}
