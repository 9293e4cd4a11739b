// The second pass over a scene file's text that korvent-tool check warns
// with: a table of slips in a file of 30 keys, 500 ms apart, one key a line
// (key i on line 5 + i), each with the whole lines it must give; and the
// same slips as the demo's reader takes them, to show that each finding
// says what the loading really does.
#include "scene/scene_lint.h"

#include "scene/path.h"
#include "scene/scenefile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Key i: "100+i 200+i 300 400 5"; all keys differ in their first two values.
Lines key_lines(int keys) {
    Lines lines;
    for (int i = 0; i < keys; ++i) {
        lines.push_back(std::to_string(100 + i) + " " + std::to_string(200 + i) + " 300 400 5");
    }
    return lines;
}

std::string file_text(const std::string& count, const Lines& keys, const char* end = "\n") {
    std::string text = std::string("c.bmp") + end + "h.bmp" + end + count + end + "500" + end;
    for (const std::string& line : keys) {
        text += line + end;
    }
    return text;
}

// Replaces word `word` (0-based) of line `line` (0-based among the keys).
std::function<void(Lines&)> set_word(int line, int word, std::string to) {
    return [=](Lines& keys) {
        std::string& text = keys[static_cast<std::size_t>(line)];
        std::size_t at = 0;
        for (int w = 0; w < word; ++w) {
            at = text.find(' ', at) + 1;
        }
        const std::size_t end = text.find(' ', at);
        text.replace(at, end == std::string::npos ? std::string::npos : end - at, to);
    };
}

struct Slip {
    const char* name;
    std::string count;
    std::function<void(Lines&)> edit; // null: the file as written
    std::vector<std::string> findings;
};

std::vector<Slip> slips() {
    return {
        {"a clean file", "30", nullptr, {}},
        {"O for 0 inside key 26",
         "30",
         set_word(26, 2, "3O0"),
         {"line 31: \"3O0\" is not a number: key 26 and every later key keep the values last read "
          "(the camera stops at 13 s)"}},
        {"O for 0 at the start of key 26",
         "30",
         set_word(26, 0, "O.5"),
         {"line 31: \"O.5\" is not a number: key 26 and every later key keep the values last read "
          "(the camera stops at 12.5 s)"}},
        {"a typo in the first key",
         "30",
         set_word(0, 1, "2OO"),
         {"line 5: \"2OO\" is not a number: the first key is incomplete, so the demo refuses the "
          "file"}},
        {"a decimal comma in the last key",
         "30",
         set_word(29, 3, "4,5"),
         {"line 34: \"4,5\" is not a number: key 29 and every later key keep the values last "
          "read"}},
        {"a stray extra number",
         "30",
         [](Lines& keys) { keys[5] += " 7"; },
         {"line 10 holds 6 numbers, a key has 5: every later key is shifted by one number",
          "line 34: \"5\" comes after the last of the 30 keys the file counts: the demo does not "
          "read it"}},
        {"a number left out",
         "30",
         [](Lines& keys) { keys[5] = "105 205 300 400"; },
         {"line 10 holds 4 numbers, a key has 5: every later key is shifted by one number",
          "line 34: the file ends after 149 of the 150 key numbers: key 29 and every later key "
          "keep the values last read"}},
        {"a key count too small",
         "28",
         nullptr,
         {"line 33: \"128\" and the 9 words after it come after the last of the 28 keys the file "
          "counts: the demo does not read them"}},
        {"a key count too large",
         "32",
         nullptr,
         {"line 34: the file ends after 150 of the 160 key numbers: key 30 and every later key "
          "keep the values last read (the camera stops at 14.5 s)"}},
        {"an octal key count",
         "030",
         nullptr,
         {"line 3: the key count \"030\" begins with 0, so it is read as octal: 24",
          "line 29: \"124\" and the 29 words after it come after the last of the 24 keys the file "
          "counts: the demo does not read them"}},
        {"a key count that is no number",
         "3O",
         nullptr,
         {"line 3: the key count \"3O\" is not a whole number"}},
    };
}

std::vector<std::string> lint_texts(const std::string& text) {
    std::vector<std::string> texts;
    for (const SceneLint& lint : scene_file_lint(text)) {
        texts.push_back(lint.text);
        EXPECT_EQ(lint.text.rfind("line " + std::to_string(lint.line), 0), 0u) << lint.text;
    }
    return texts;
}

// The keys as the demo's reader adds them; empty when it refuses the file.
std::vector<PathKey> demo_keys(const std::string& text) {
    std::vector<PathKey> keys;
    std::FILE* file = std::tmpfile();
    std::fputs(text.c_str(), file);
    std::rewind(file);
    SceneError error{};
    SceneFileHead head{};
    if (scene_file_read_head(file, head, error) == 1) {
        CardinalSpline* path = scene_file_read_path(file, head, error);
        for (std::uint32_t i = 0; path != nullptr && i < path->numkeys; ++i) {
            const float* v = path->keys[i].values;
            keys.push_back({v[0], v[1], v[2], v[3], v[4]});
        }
        delete path;
    }
    std::fclose(file);
    return keys;
}

} // namespace

TEST(SceneLint, EachSlipGivesItsLinesWhole) {
    for (const Slip& slip : slips()) {
        SCOPED_TRACE(slip.name);
        Lines keys = key_lines(30);
        if (slip.edit) {
            slip.edit(keys);
        }
        EXPECT_EQ(lint_texts(file_text(slip.count, keys)), slip.findings);
    }
}

TEST(SceneLint, LineEndsAndFreeLayoutsAreNoSlip) {
    const Lines keys = key_lines(30);
    EXPECT_EQ(lint_texts(file_text("30", keys, "\r\n")), std::vector<std::string>{});
    std::string one_line = "c.bmp h.bmp 30 500";
    for (const std::string& key : keys) {
        one_line += " " + key;
    }
    EXPECT_EQ(lint_texts(one_line), std::vector<std::string>{});
    // Without lines to go by, only what the scan itself meets is told.
    EXPECT_EQ(lint_texts(one_line + " 9"),
              std::vector<std::string>{"line 1: \"9\" comes after the last of the 30 keys the "
                                       "file counts: the demo does not read it"});
    // A head the loading refuses is its to report.
    EXPECT_EQ(lint_texts("c.bmp h.bmp"), std::vector<std::string>{});
}

// What the findings claim, against the reader: from the key named on, every
// key holds the values of that key; the one before it differs.
TEST(SceneLint, TheFrozenKeysAreTheOnesTheDemoFreezes) {
    struct Frozen {
        const char* name;
        std::function<void(Lines&)> edit;
        std::uint32_t first_same; // the first key equal to every later one
    } cases[] = {
        {"inside key 26", set_word(26, 2, "3O0"), 26},
        {"at the start of key 26", set_word(26, 0, "O.5"), 25},
        {"a number taken in part", set_word(26, 0, "12x"), 26},
    };
    for (const Frozen& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines = key_lines(30);
        c.edit(lines);
        const std::vector<PathKey> keys = demo_keys(file_text("30", lines));
        ASSERT_EQ(keys.size(), 30u);
        for (std::size_t i = c.first_same; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].x, keys[c.first_same].x) << i;
            EXPECT_EQ(keys[i].y, keys[c.first_same].y) << i;
        }
        const PathKey& before = keys[c.first_same - 1];
        EXPECT_TRUE(before.x != keys[c.first_same].x || before.y != keys[c.first_same].y);
    }
    Lines typo_first = key_lines(30);
    set_word(0, 1, "2OO")(typo_first);
    EXPECT_TRUE(demo_keys(file_text("30", typo_first)).empty());
}
