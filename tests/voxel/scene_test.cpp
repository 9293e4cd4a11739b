// Scene loading from files: the scene file's layout rules, the refusals with
// their reasons, the order of the checks, and loadmaps ending the process.
#include "tests/support/scene_writer.h"

#include "demosys/demosys.h"
#include "voxel/voxel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using scenetest::SceneLayout;
using testsupport::TempDir;

// A spline key copied out of the renderer. The defaulted comparison is exact, floats included, so
// two layouts match only if their scans give equal numbers.
struct Key {
    std::uint32_t time;
    std::vector<float> values;
    bool operator==(const Key&) const = default;
};

// Copies the keys by value, so the result outlives the spline: Layouts compares it after
// scene_unload has set spline to null. Reads spline without a check, so a scene must be loaded
// before the call.
std::vector<Key> loaded_keys() {
    std::vector<Key> keys;
    for (std::uint32_t i = 0; i < spline->numkeys; ++i) {
        const SplineKey& key = spline->keys[i];
        keys.push_back(Key{key.time, std::vector<float>(key.values, key.values + 5)});
    }
    return keys;
}

// Fixture for loading scenes from a temporary directory. The loaded scene lives in globals that
// outlast a test, so it is taken down after each one and the next starts with nothing loaded.
class SceneFiles : public ::testing::Test {
  protected:
    void SetUp() override { scenetest::init_graphics_once(); }
    // Also runs after refused loads and after tests that have already unloaded, so scene_unload
    // has to accept being called with nothing loaded.
    void TearDown() override { scene_unload(); }

    // Writes the scene with these keys2.txt contents and loads it.
    std::int32_t load(const std::string& keys) {
        SceneLayout layout;
        layout.keys = keys;
        return load(layout);
    }

    // Writes the files first, then loads from inside dir, because keys2.txt and the pictures it
    // lists are named without a directory. inside has to stay in scope until scene_load returns.
    std::int32_t load(const SceneLayout& layout) {
        scenetest::write_scene(dir, layout);
        scenetest::WorkingDirectory inside(dir.path);
        return scene_load("keys2.txt", error);
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed
    // load the result is an empty vector, so a caller's size check fails instead of a null spline
    // being read.
    std::vector<Key> keys_of(const std::string& text) {
        EXPECT_EQ(load(text), 1) << error.text;
        return spline != nullptr ? loaded_keys() : std::vector<Key>{};
    }

    TempDir dir;
    SceneError error{};
};

// Two picture names, the key count 3, the spacing 2000, then three keys of five values: x, y,
// altitude, heading and horizon row. Negative values and the fraction 1100.5 are included so that
// sign and fraction handling show up in the comparisons.
const char* const canonical = "c.bmp\nh.bmp\n3\n2000\n"
                              "8388608 8388608 11796480 1024 80\n"
                              "9000000 8000000 12000000 1100.5 70\n"
                              "-65536 16711680 393216 -7 239\n";

struct LayoutCase {
    const char* name;
    const char* text;
};

class Layouts : public SceneFiles, public ::testing::WithParamInterface<LayoutCase> {};

// Loads the reference layout first and checks that it has three keys, so that two empty results
// cannot pass as equal. The unload in between clears the reference spline, so the second set of
// keys has to come from the second load.
TEST_P(Layouts, LoadTheSameKeysAsOneLinePerItem) {
    const std::vector<Key> expected = keys_of(canonical);
    ASSERT_EQ(expected.size(), 3u);
    scene_unload();
    EXPECT_EQ(keys_of(GetParam().text), expected);
}

// The same items as canonical with different white space and number forms. In HexSpacingExponents,
// 0x7D0 is 7 * 256 + 13 * 16 = 2000 and 8.388608e6 is 8388608, so the keys still compare equal.
INSTANTIATE_TEST_SUITE_P(
    Files, Layouts,
    ::testing::Values(
        LayoutCase{"OneLine", "c.bmp h.bmp 3 2000 8388608 8388608 11796480 1024 80 9000000 8000000 "
                              "12000000 1100.5 70 -65536 16711680 393216 -7 239"},
        LayoutCase{"OneItemPerLine", "c.bmp\nh.bmp\n3\n2000\n8388608\n8388608\n11796480\n1024\n80\n"
                                     "9000000\n8000000\n12000000\n1100.5\n70\n-65536\n16711680\n"
                                     "393216\n-7\n239\n"},
        LayoutCase{"CrLf",
                   "c.bmp\r\nh.bmp\r\n3\r\n2000\r\n8388608 8388608 11796480 1024 80\r\n"
                   "9000000 8000000 12000000 1100.5 70\r\n-65536 16711680 393216 -7 239\r\n"},
        LayoutCase{"TabsAndBlankLines", "\n\tc.bmp\t\th.bmp\n\n 3\n2000\n8388608 8388608\t11796480 "
                                        "1024 80\n\n9000000 8000000 12000000 1100.5 70 -65536 "
                                        "16711680 393216 -7 239"},
        LayoutCase{"HexSpacingExponents",
                   "c.bmp h.bmp 0x3 0x7D0 8.388608e6 8388608 11796480 1024 80 "
                   "9000000 8000000 12000000 1100.5 70 -65536 16711680 "
                   "393216 -7 239"},
        // Lines after the last key are never read.
        LayoutCase{"TrailingText", "c.bmp h.bmp 3 2000 8388608 8388608 11796480 1024 80 9000000 "
                                   "8000000 12000000 1100.5 70 -65536 16711680 393216 -7 239\n"
                                   "not a number\nnan inf 1e999\n"}),
    [](const ::testing::TestParamInfo<LayoutCase>& test) { return std::string(test.param.name); });

// A count as written in the file, and the number of keys it stands for once its base prefix is
// taken into account.
struct CountCase {
    const char* count;
    std::uint32_t keys;
};

class KeyCounts : public SceneFiles, public ::testing::WithParamInterface<CountCase> {};

// A leading 0 means octal and 0x hexadecimal, so "010" gives 8 keys, not 10. The text holds a
// single key line whatever the count; the remaining keys repeat its values, so the load still
// succeeds.
TEST_P(KeyCounts, IntegerScanTakesOctalAndHex) {
    const std::string text = std::string("c.bmp h.bmp ") + GetParam().count + " 100\n1 2 3 4 5\n";
    ASSERT_EQ(load(text), 1) << error.text;
    EXPECT_EQ(spline->numkeys, GetParam().keys);
    EXPECT_EQ(spline->maxkeys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Counts, KeyCounts,
                         ::testing::Values(CountCase{"010", 8}, CountCase{"0x10", 16},
                                           CountCase{"0X10", 16}, CountCase{"10", 10},
                                           CountCase{"+1", 1}));

TEST_F(SceneFiles, KeysFollowEachOtherAtTheSpacing) {
    ASSERT_EQ(load(canonical), 1) << error.text;
    const std::vector<Key> keys = loaded_keys();
    ASSERT_EQ(keys.size(), 3u);
    // Key i sits at i * spacing: 0, 2000 and 4000 for the spacing of 2000.
    EXPECT_EQ(keys[0].time, 0u);
    EXPECT_EQ(keys[1].time, 2000u);
    EXPECT_EQ(keys[2].time, 4000u);
    // From the last key on the camera stays there.
    for (float t : {4000.0f, 5000.0f, 1e9f}) {
        // 4000 is exactly the last key's time, the others lie past it. 1e9f is exact as a float
        // and fits in 32 signed bits, so the cast changes nothing.
        Lenkung(static_cast<std::int32_t>(t));
        EXPECT_EQ(xpos, -65536);
        EXPECT_EQ(ypos, 16711680);
        EXPECT_EQ(zpos, 393216);
        EXPECT_EQ(drehwinkel, -7);
        EXPECT_EQ(neigung, 239);
    }
}

TEST_F(SceneFiles, FourKeysWithThreeKeyLinesRepeatTheThird) {
    const std::vector<Key> keys =
        keys_of("c.bmp h.bmp 4 500\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n");
    ASSERT_EQ(keys.size(), 4u);
    // The fourth scan meets the end of the file and stores nothing, so the third key's values are
    // used again. The time still advances: 3 * 500 = 1500.
    EXPECT_EQ(keys[3], (Key{1500, {11, 12, 13, 14, 15}}));
}

TEST_F(SceneFiles, FailedScanKeepsTheValuesLastReadInEveryPosition) {
    // Key 1 stops at "x" after two values; every later scan stops there too.
    const std::vector<Key> keys =
        keys_of("c.bmp h.bmp 4 10\n1 2 3 4 5\n6 7 x 9 10\n11 12 13 14 15\n");
    ASSERT_EQ(keys.size(), 4u);
    // Key 0 left 1 2 3 4 5 behind; the second scan replaces the first two with 6 and 7, then
    // stops, so 3 4 5 remain. The "x" stays unread, which is why 11 to 15 are not reached. A first
    // key broken like this is refused instead, as FirstKeyBroken checks.
    EXPECT_EQ(keys[1], (Key{10, {6, 7, 3, 4, 5}}));
    EXPECT_EQ(keys[2], (Key{20, {6, 7, 3, 4, 5}}));
    EXPECT_EQ(keys[3], (Key{30, {6, 7, 3, 4, 5}}));
}

TEST_F(SceneFiles, SpacingZeroPutsEveryKeyAtTimeZero) {
    // A failed load would give no keys and no passes through this loop; the EXPECT inside keys_of
    // reports that case.
    for (const Key& key : keys_of("c.bmp h.bmp 3 0\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n")) {
        EXPECT_EQ(key.time, 0u);
    }
}

TEST_F(SceneFiles, NegativeSpacingWrapsAsAnUnsignedProduct) {
    const std::vector<Key> keys = keys_of("c.bmp h.bmp 2 -5\n1 2 3 4 5\n6 7 8 9 10\n");
    ASSERT_EQ(keys.size(), 2u);
    std::vector<std::uint32_t> times = {keys[0].time, keys[1].time};
    // Key 1 gets 1 * -5 taken modulo 2^32, which is 4294967296 - 5 = 4294967291. Sorting keeps the
    // check independent of the order in which the spline holds the two keys.
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (std::vector<std::uint32_t>{0u, 4294967291u}));
}

TEST_F(SceneFiles, SingleKeyHoldsTheCameraFromTheFirstFrame) {
    ASSERT_EQ(load("c.bmp h.bmp 1 1000\n100.9 -200.9 300 400 50\n"), 1) << error.text;
    // Covers the key's own time, the millisecond after it and a time far beyond the spacing of
    // 1000. Rounding down would turn -200.9 into -201, so the negative value tells truncation from
    // floor.
    for (std::int32_t t : {0, 1, 999999}) {
        Lenkung(t);
        EXPECT_EQ(xpos, 100); // truncated toward zero
        EXPECT_EQ(ypos, -200);
        EXPECT_EQ(zpos, 300);
        EXPECT_EQ(drehwinkel, 400);
        EXPECT_EQ(neigung, 50);
    }
}

TEST_F(SceneFiles, LoadedSceneIsReadyToDraw) {
    ASSERT_EQ(load(canonical), 1) << error.text;
    EXPECT_EQ(error.problem, SceneProblem::none);
    EXPECT_EQ(colormap8, colormapbmp.pixels);
    EXPECT_EQ(heightmap, heightmapbmp.pixels);
    ASSERT_NE(screen, nullptr);
    // ASSERT stops at the first pixel that is not zero; EXPECT could report up to 76800 failures.
    for (int i = 0; i < 320 * 240; ++i) {
        ASSERT_EQ(screen[i], 0) << "the frame buffer starts cleared";
    }
    // The sky's palette is RGB565 now: grey 255 is white.
    EXPECT_EQ(static_cast<const std::uint16_t*>(skymapbmp.palette)[255], 0xFFFF);
    // The fog table comes from the colour map's palette (entry 9: red 32, green 32, blue 0).
    EXPECT_EQ(fogtable[9][0], ColorCode(32, 32, 0));
    // Drawn last, because a frame written earlier would spoil the check for a cleared buffer.
    ZeichneVoxel(1000.0f);
}

// Draws a frame before unloading, so the reset is checked on a scene that has been in use.
// Pointers must be null, and the camera must be back at its start values for whatever loads next.
TEST_F(SceneFiles, UnloadGivesEverythingBack) {
    ASSERT_EQ(load(canonical), 1) << error.text;
    ZeichneVoxel(3000.0f);
    scene_unload();
    EXPECT_EQ(spline, nullptr);
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(colormap8, nullptr);
    EXPECT_EQ(heightmap, nullptr);
    EXPECT_EQ(colormapbmp.pixels, nullptr);
    EXPECT_EQ(skymapbmp.palette, nullptr);
    // LoadedSceneIsReadyToDraw checks that loading fills this same entry, so zero here means the
    // unload cleared the table too.
    EXPECT_EQ(fogtable[9][0], 0);
    EXPECT_EQ(xpos, start_xpos);
    EXPECT_EQ(ypos, start_ypos);
    EXPECT_EQ(zpos, start_zpos);
    EXPECT_EQ(drehwinkel, start_drehwinkel);
    EXPECT_EQ(neigung, start_neigung);
}

// Only keys2.txt is written, so looking for a picture would fail the load. The flight must work
// without a screen: time 2000 falls exactly on key 1, whose heading 1100.5 is truncated to 1100.
TEST_F(SceneFiles, PathAloneNeedsNoPictures) {
    scenetest::write_text(dir.file("keys2.txt"), canonical);
    scenetest::WorkingDirectory inside(dir.path);
    ASSERT_EQ(scene_load_path("keys2.txt", error), 1) << error.text;
    EXPECT_EQ(spline->numkeys, 3u);
    EXPECT_EQ(screen, nullptr);
    Lenkung(2000);
    EXPECT_EQ(xpos, 9000000);
    EXPECT_EQ(drehwinkel, 1100);
}

// ---- Refusals ------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    const char* keys;
    SceneProblem problem;
    const char* words; // part of the plain-words reason
};

class BadSceneFiles : public SceneFiles, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal must leave no half-loaded scene: the flight, the frame buffer and the three pictures
// are checked for null whichever step refused the file.
TEST_P(BadSceneFiles, AreRefusedWithTheirReasonAndNothingKept) {
    EXPECT_EQ(load(GetParam().keys), 0);
    EXPECT_EQ(error.problem, GetParam().problem);
    EXPECT_NE(std::strstr(error.text, GetParam().words), nullptr) << error.text;
    EXPECT_EQ(spline, nullptr);
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(colormapbmp.pixels, nullptr);
    EXPECT_EQ(heightmapbmp.pixels, nullptr);
    EXPECT_EQ(skymapbmp.pixels, nullptr);
}

// These strings have static storage because RefusalCase keeps just the c_str() pointers; a
// temporary's text would be gone by the time the test reads it. With 80 and 79 characters they sit
// on both sides of the name limit.
const std::string long_name(80, 'n');
const std::string longest_name(79, 'n');
const std::string long_name_keys = "c.bmp " + long_name + " 1 1 1 2 3 4 5";
const std::string longest_name_keys = longest_name + " h.bmp 1 1 1 2 3 4 5";

// Most cases break one thing in an otherwise complete file, so the reason is unambiguous.
// 4294967297 is 2^32 + 1 and would pass as 1 if cut to 32 bits; 4294967296 would become 0;
// -2147483649 is one below the smallest 32-bit integer. 1e39 is above the largest float, about
// 3.4e38, so it is read as infinity. The number in "key 1 has a horizon row" counts from 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneFiles,
    ::testing::Values(
        RefusalCase{"Empty", "", SceneProblem::scene_file_incomplete, "colour map file name"},
        RefusalCase{"OneName", "c.bmp", SceneProblem::scene_file_incomplete,
                    "height map file name"},
        RefusalCase{"NoCount", "c.bmp h.bmp", SceneProblem::scene_file_incomplete, "key count"},
        RefusalCase{"CountNotANumber", "c.bmp h.bmp many 10 1 2 3 4 5",
                    SceneProblem::scene_file_incomplete, "key count"},
        RefusalCase{"NoSpacing", "c.bmp h.bmp 2", SceneProblem::scene_file_incomplete,
                    "key spacing"},
        RefusalCase{"NoKeys", "c.bmp h.bmp 2 10", SceneProblem::scene_file_incomplete, "first key"},
        RefusalCase{"FirstKeyShort", "c.bmp h.bmp 2 10 1 2 3 4",
                    SceneProblem::scene_file_incomplete, "first key"},
        RefusalCase{"FirstKeyBroken", "c.bmp h.bmp 2 10 1 2 x 4 5",
                    SceneProblem::scene_file_incomplete, "first key"},
        RefusalCase{"CountZero", "c.bmp h.bmp 0 10 1 2 3 4 5", SceneProblem::key_count_not_positive,
                    "key count is 0"},
        RefusalCase{"CountNegative", "c.bmp h.bmp -3 10 1 2 3 4 5",
                    SceneProblem::key_count_not_positive, "key count is -3"},
        RefusalCase{"CountTooLarge", "c.bmp h.bmp 1048577 10 1 2 3 4 5",
                    SceneProblem::key_count_too_large, "1048577"},
        RefusalCase{"CountBeyond32Bits", "c.bmp h.bmp 4294967297 10 1 2 3 4 5",
                    SceneProblem::key_count_too_large, "4294967297"},
        RefusalCase{"SpacingBeyond32Bits", "c.bmp h.bmp 1 4294967296 1 2 3 4 5",
                    SceneProblem::spacing_out_of_range, "4294967296"},
        RefusalCase{"SpacingBelow32Bits", "c.bmp h.bmp 1 -2147483649 1 2 3 4 5",
                    SceneProblem::spacing_out_of_range, "-2147483649"},
        RefusalCase{"NanInFirstKey", "c.bmp h.bmp 1 10 1 nan 3 4 5",
                    SceneProblem::key_value_not_finite, "key 0 has a y position"},
        RefusalCase{"InfinityLater", "c.bmp h.bmp 3 10 1 2 3 4 5 1 2 3 4 -inf",
                    SceneProblem::key_value_not_finite, "key 1 has a horizon row"},
        RefusalCase{"OverflowToInfinity", "c.bmp h.bmp 2 10 1 2 3 4 5 1 2 1e39 4 5",
                    SceneProblem::key_value_not_finite, "altitude"},
        RefusalCase{"NameTooLong", long_name_keys.c_str(), SceneProblem::name_too_long,
                    "longer than 79"},
        // 79 characters is a name; this one names no file.
        RefusalCase{"LongestNameIsLookedUp", longest_name_keys.c_str(),
                    SceneProblem::picture_unreadable, "colour map"}),
    [](const ::testing::TestParamInfo<RefusalCase>& test) { return std::string(test.param.name); });

// Nothing is written to dir, so the scene file itself is what is missing, and the message has to
// name it.
TEST_F(SceneFiles, MissingSceneFile) {
    scenetest::WorkingDirectory inside(dir.path);
    EXPECT_EQ(scene_load("keys2.txt", error), 0);
    EXPECT_EQ(error.problem, SceneProblem::scene_file_missing);
    EXPECT_NE(std::strstr(error.text, "keys2.txt"), nullptr);
    EXPECT_EQ(screen, nullptr);
}

// ---- Pictures -------------------------------------------------------------------------

struct PictureCase {
    const char* name;
    const char* file; // which file to replace ("c.bmp", "h.bmp", "sky.BMP")
    std::int32_t width;
    std::int32_t height;  // negative: top-down
    std::uint16_t bits;   // 0: remove the file
    SceneProblem problem; // none: accepted
    const char* words;
};

class Pictures : public SceneFiles, public ::testing::WithParamInterface<PictureCase> {};

// Makes the bytes of a BMP with the given shape. The 8-bit helper takes a positive row count and a
// separate top-down flag, so -256 is passed as 256 rows and true. Other depths are laid out by
// hand, where biHeight keeps its sign.
std::vector<std::uint8_t> picture_file(std::int32_t width, std::int32_t height,
                                       std::uint16_t bits) {
    if (bits == 8) {
        // The cast keeps the low eight bits of x + y: at x 200, y 100 the sum 300 becomes 44.
        return testsupport::good_picture_8bit(
            width, height < 0 ? -height : height,
            [](std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(x + y); },
            testsupport::grey_palette(), height < 0);
    }
    testsupport::BmpFile layout;
    layout.header.biWidth = width;
    layout.header.biHeight = height;
    layout.header.biBitCount = bits;
    const std::size_t pitch = testsupport::row_pitch(width, bits);
    // A 4-bit pixel can index 2^4 = 16 colours, so the palette gets that many entries.
    if (bits == 4) {
        layout.palette.resize(16);
    }
    // The sign must go before the conversion to size_t, or a top-down height would turn into an
    // enormous row count.
    layout.file_rows.assign(static_cast<std::size_t>(height < 0 ? -height : height),
                            std::vector<std::uint8_t>(pitch, 0x11));
    return testsupport::bmp_bytes(layout);
}

// Writes a complete good scene first and then changes a single file, so a refusal can be put down
// to that file.
TEST_P(Pictures, AreTakenOnlyInTheShapeTheRendererReads) {
    const PictureCase& c = GetParam();
    scenetest::write_scene(dir, SceneLayout{});
    if (c.bits == 0) {
        std::remove(dir.file(c.file).c_str());
    } else {
        ASSERT_TRUE(
            testsupport::write_file(dir.file(c.file), picture_file(c.width, c.height, c.bits)));
    }
    scenetest::WorkingDirectory inside(dir.path);
    const std::int32_t result = scene_load("keys2.txt", error);
    EXPECT_EQ(error.problem, c.problem) << error.text;
    // The return value and the problem code have to agree: 1 goes with none, 0 with a reason.
    EXPECT_EQ(result, c.problem == SceneProblem::none ? 1 : 0);
    if (c.problem != SceneProblem::none) {
        EXPECT_NE(std::strstr(error.text, c.words), nullptr) << error.text;
        EXPECT_EQ(colormapbmp.pixels, nullptr);
        EXPECT_EQ(skymapbmp.pixels, nullptr);
    } else {
        // An accepted picture is drawn as well, so a shape at the limit, such as a sky of 255
        // rows, also goes through the renderer.
        ZeichneVoxel(0.0f);
    }
}

// unreadable covers a file that is missing or not taken as a BMP, as with the 4-bit height map;
// wrong is for a picture that was read but whose depth or size does not fit.
constexpr SceneProblem unreadable = SceneProblem::picture_unreadable;
constexpr SceneProblem wrong = SceneProblem::picture_wrong_shape;
constexpr SceneProblem fine = SceneProblem::none;

// Sizes are tried on both sides of a limit: a sky of 254 rows is refused, 255 and 600 are
// accepted. The maps must match exactly, so 255 rows or 257 columns are refused. A negative height
// changes only the row order, so -256 passes for the height map.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pictures,
    ::testing::Values(
        PictureCase{"ColourMapMissing", "c.bmp", 0, 0, 0, unreadable,
                    "colour map \"c.bmp\" is missing"},
        PictureCase{"HeightMapFourBit", "h.bmp", 256, 256, 4, unreadable,
                    "height map \"h.bmp\" is not a BMP"},
        PictureCase{"SkyMissing", "sky.BMP", 0, 0, 0, unreadable, "sky \"sky.BMP\" is missing"},
        PictureCase{
            "ColourMapSmall", "c.bmp", 128, 128, 8, wrong,
            "8-bit, 128 x 128, with a palette; it must be 8-bit, 256 x 256, with a palette"},
        PictureCase{"ColourMap24Bit", "c.bmp", 256, 256, 24, wrong,
                    "24-bit, 256 x 256, without a palette"},
        PictureCase{"HeightMapShort", "h.bmp", 256, 255, 8, wrong, "256 x 255"},
        PictureCase{"HeightMapWide", "h.bmp", 257, 256, 8, wrong, "257 x 256"},
        PictureCase{"HeightMapTopDown", "h.bmp", 256, -256, 8, fine, ""},
        PictureCase{"SkyNarrow", "sky.BMP", 511, 256, 8, wrong,
                    "it must be 8-bit, 512 wide, at least 255 rows"},
        PictureCase{"SkyTooFewRows", "sky.BMP", 512, 254, 8, wrong, "512 x 254"},
        PictureCase{"SkyFewestRows", "sky.BMP", 512, 255, 8, fine, ""},
        PictureCase{"SkyTall", "sky.BMP", 512, -600, 8, fine, ""},
        PictureCase{"Sky16Bit", "sky.BMP", 512, 256, 16, wrong, "16-bit"}),
    [](const ::testing::TestParamInfo<PictureCase>& test) { return std::string(test.param.name); });

// With several pictures missing, the message shows which was tried first. Without sky and height
// map it names the height map; once the colour map is gone too, the second load must replace the
// old message with one naming the colour map.
TEST_F(SceneFiles, ColourMapIsTriedBeforeTheHeightMapAndBothBeforeTheSky) {
    scenetest::write_scene(dir, SceneLayout{});
    std::remove(dir.file("sky.BMP").c_str());
    std::remove(dir.file("h.bmp").c_str());
    scenetest::WorkingDirectory inside(dir.path);
    EXPECT_EQ(scene_load("keys2.txt", error), 0);
    EXPECT_NE(std::strstr(error.text, "height map"), nullptr) << error.text;
    // A bare name is enough here, because the working directory is already dir.
    std::remove("c.bmp");
    EXPECT_EQ(scene_load("keys2.txt", error), 0);
    EXPECT_NE(std::strstr(error.text, "colour map"), nullptr) << error.text;
}

} // namespace
