// The one scene-file writer against what the two writers before it wrote:
// gen --seed 7's keys2.txt and a recorded flight's (250 ms keys, lifted
// keys, negative headings), each read back by the scene reader and written
// again byte for byte; and the numbers no flight makes, as the recorder
// printed them.
#include "scene/path.h"
#include "scene/scene_text.h"
#include "scene/scenefile.h"

#include "tests/support/folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct ReadBack {
    SceneFileHead head{};
    std::vector<PathKey> keys;
};

// The keys as the demo's reader takes them, before the path sorts them.
bool read_back(const std::string& path, ReadBack& back, std::string& why) {
    SceneError error{};
    std::FILE* file = scene_file_open(path.c_str(), error);
    if (file == nullptr) {
        why = error.text;
        return false;
    }
    CardinalSpline* spline = nullptr;
    if (scene_file_read_head(file, back.head, error) == 1) {
        spline = scene_file_read_path(file, back.head, error);
    }
    std::fclose(file);
    if (spline == nullptr) {
        why = error.text;
        return false;
    }
    for (std::uint32_t i = 0; i < spline->numkeys; ++i) {
        const float* v = spline->keys[i].values;
        back.keys.push_back({v[0], v[1], v[2], v[3], v[4]});
    }
    delete spline;
    return true;
}

class WrittenBefore : public ::testing::TestWithParam<const char*> {};

TEST_P(WrittenBefore, IsWrittenAgainByteForByte) {
    const std::string path = std::string(KORVENT_SCENE_TEST_DIR) + "/" + GetParam();
    const std::string before = testsupport::read_text(path);
    ASSERT_FALSE(before.empty()) << path;
    ReadBack back;
    std::string why;
    ASSERT_TRUE(read_back(path, back, why)) << path << ": " << why;
    EXPECT_EQ(scene_file_text(back.head.colourmap, back.head.heightmap, back.keys,
                              static_cast<std::uint32_t>(back.head.spacing)),
              before);
}

INSTANTIATE_TEST_SUITE_P(Files, WrittenBefore,
                         ::testing::Values("gen_seed7_keys2.txt", "recorded_keys2.txt"));

TEST(SceneText, PrintsValuesNoFlightMakesAsTheRecorderDid) {
    const std::vector<PathKey> keys = {{0.5f, -0.0f, 3.0e38f, -852.0f, 1.0e-3f},
                                       {16777217.0f, -2147483648.0f, 123.456f, 0.1f, 96.0f}};
    EXPECT_EQ(scene_file_text("colormap.bmp", "heightmap.bmp", keys, 7),
              "colormap.bmp\nheightmap.bmp\n2\n7\n"
              "0.5 -0 300000000549775575777803994281145270272 -852 0.00100000005\n"
              "16777216 -2147483648 123.456001 0.100000001 96\n");
}

TEST(SceneText, AnEmptyPathIsTheHeadAlone) {
    EXPECT_EQ(scene_file_text("c.bmp", "h.bmp", {}, 500), "c.bmp\nh.bmp\n0\n500\n");
}

} // namespace
