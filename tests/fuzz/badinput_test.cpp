// Broken scenes against the programs a user runs on them: korvent-tool check
// and korvent-tool render (and the demo itself where it is built). Each case
// starts from a good scene made here and breaks one thing. A broken scene
// must end with exit code 1, on an orderly path (no signal, no sanitizer
// report), name the fault it found, and write nothing: no frame file and
// nothing in the scene directory. The few odd scenes that are still good
// must load and draw.
#include "scene/picture_shapes.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace fs = std::filesystem;

namespace {

// ---- The good scene every case starts from ------------------------------------

BmpFile map_picture(std::int32_t width, std::int32_t height, std::uint16_t bits) {
    BmpFile layout;
    layout.header.biWidth = width;
    layout.header.biHeight = height;
    layout.header.biBitCount = bits;
    if (bits == 8) {
        Palette256 grey = grey_palette();
        layout.palette.assign(grey.begin(), grey.end());
    }
    std::vector<std::vector<std::uint8_t>> picture;
    std::size_t pitch = row_pitch(width, bits);
    for (std::int32_t y = 0; y < (height < 0 ? -height : height); ++y) {
        std::vector<std::uint8_t> row(pitch);
        for (std::size_t x = 0; x < pitch; ++x) {
            row[x] = static_cast<std::uint8_t>((x * 3 + static_cast<std::size_t>(y) * 5) & 127);
        }
        picture.push_back(row);
    }
    set_rows_top_down(layout, picture);
    return layout;
}

BmpFile good_map() {
    return map_picture(map_side, map_side, 8);
}
BmpFile good_sky() {
    return map_picture(sky_width, sky_min_rows + 1, 8);
}

const char* const good_keys = "c.bmp\nh.bmp\n3\n2000\n"
                              "8388608 8388608 11796480 1024 80\n"
                              "9388608 8388608 12796480 1100 90\n"
                              "9388608 9388608 11796480 1200 70\n";

struct Scene {
    fs::path dir;

    void write_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        ASSERT_TRUE(write_file((dir / name).string(), bytes));
    }
    void write(const std::string& name, const BmpFile& layout) const {
        write_bytes(name, bmp_bytes(layout));
    }
    void keys(const std::string& text) const {
        write_bytes("keys2.txt", {text.begin(), text.end()});
    }
    void remove(const std::string& name) const { fs::remove(dir / name); }
    void rename(const std::string& from, const std::string& to) const {
        fs::rename(dir / from, dir / to);
    }
    // A directory in the file's place: it opens, but cannot be read.
    void make_directory(const std::string& name) const {
        remove(name);
        fs::create_directory(dir / name);
    }
};

void write_good_scene(const Scene& scene) {
    scene.write("c.bmp", good_map());
    scene.write("h.bmp", good_map());
    scene.write("sky.BMP", good_sky());
    scene.keys(good_keys);
}

std::vector<std::uint8_t> cut(const BmpFile& layout, std::size_t size) {
    return truncated(bmp_bytes(layout), size);
}

BmpFile with_header(BmpFile layout, const std::function<void(BmpHeader&)>& change) {
    change(layout.header);
    return layout;
}

std::string keys_with_count(const std::string& count) {
    return "c.bmp h.bmp " + count + " 2000\n8388608 8388608 11796480 1024 80\n";
}

std::string keys_with_first_key(const std::string& key) {
    return "c.bmp h.bmp 2 2000\n" + key + "\n1 2 3 4 5\n";
}

// ---- The cases --------------------------------------------------------------------

struct BadScene {
    const char* name;
    std::function<void(const Scene&)> breakit;
    // Part of the reason check and render must give; empty for a good scene.
    const char* reason;
};

bool is_broken(const BadScene& scene) {
    return scene.reason[0] != '\0';
}

// Names the case in test output instead of its bytes.
void PrintTo(const BadScene& scene, std::ostream* out) {
    *out << scene.name;
}

std::string case_name(const ::testing::TestParamInfo<BadScene>& param) {
    return param.param.name;
}

const std::string long_name(80, 'n');
const std::string very_long_name(5000, 'n');

const BadScene bad_scenes[] = {
    // Missing or unreadable files.
    {"SceneFileMissing", [](const Scene& s) { s.remove("keys2.txt"); },
     "the scene file \"keys2.txt\" is missing or cannot be opened"},
    {"SceneFileNamedInAnotherCase", [](const Scene& s) { s.rename("keys2.txt", "Keys2.txt"); },
     "the scene file \"keys2.txt\" is missing; the folder holds \"Keys2.txt\", which differs "
     "only in case: rename it \"keys2.txt\""},
    {"SceneFileIsADirectory", [](const Scene& s) { s.make_directory("keys2.txt"); },
     "the scene file cannot be read"},
    {"ColourMapMissing", [](const Scene& s) { s.remove("c.bmp"); },
     "the colour map \"c.bmp\" is missing"},
    {"HeightMapIsADirectory", [](const Scene& s) { s.make_directory("h.bmp"); },
     "the height map \"h.bmp\" is a folder, not a BMP picture"},
    {"SkyMissing", [](const Scene& s) { s.remove("sky.BMP"); }, "the sky \"sky.BMP\" is missing"},
    {"SkyNamedInAnotherCase", [](const Scene& s) { s.rename("sky.BMP", "sky.bmp"); },
     "the sky \"sky.BMP\" is missing; the folder holds \"sky.bmp\", which differs only in "
     "case: rename it \"sky.BMP\""},
    // Truncated and malformed pictures.
    {"ColourMapEndsInHeader", [](const Scene& s) { s.write_bytes("c.bmp", cut(good_map(), 30)); },
     "ends inside the info header"},
    {"ColourMapEndsInPalette",
     [](const Scene& s) { s.write_bytes("c.bmp", cut(good_map(), 54 + 512)); },
     "ends inside the palette"},
    {"HeightMapEndsInRows",
     [](const Scene& s) { s.write_bytes("h.bmp", cut(good_map(), 54 + 1024 + 256 * 100 + 7)); },
     "ends inside the pixel rows"},
    {"SkyEmptyFile", [](const Scene& s) { s.write_bytes("sky.BMP", {}); },
     "ends inside the file header"},
    {"ColourMapNotBm",
     [](const Scene& s) {
         s.write("c.bmp", with_header(good_map(), [](BmpHeader& h) { h.bfType = 0x5089; }));
     },
     "no \"BM\" signature"},
    {"HeightMap4Bit", [](const Scene& s) { s.write("h.bmp", map_picture(256, 256, 4)); },
     "4 bits per pixel; needs 8 or more"},
    {"SkyRunLengthEncoded",
     [](const Scene& s) {
         s.write("sky.BMP", with_header(good_sky(), [](BmpHeader& h) { h.biCompression = 1; }));
     },
     "compressed (biCompression 1)"},
    {"ColourMapTwoPlanes",
     [](const Scene& s) {
         s.write("c.bmp", with_header(good_map(), [](BmpHeader& h) { h.biPlanes = 2; }));
     },
     "2 planes; needs 1"},
    {"HeightMapClaimsHugeHeight",
     [](const Scene& s) {
         s.write("h.bmp", with_header(good_map(), [](BmpHeader& h) { h.biHeight = 0x7FFFFFFF; }));
     },
     "the limit is 256 MiB"},
    {"HeightMapClaimsMostNegativeHeight",
     [](const Scene& s) {
         s.write("h.bmp", with_header(good_map(), [](BmpHeader& h) { h.biHeight = INT32_MIN; }));
     },
     "the limit is 256 MiB"},
    {"ColourMapNegativeWidth",
     [](const Scene& s) {
         s.write("c.bmp", with_header(good_map(), [](BmpHeader& h) { h.biWidth = -256; }));
     },
     "width -256; needs 1 or more"},
    {"SkyMoreThan256Colours",
     [](const Scene& s) {
         s.write("sky.BMP",
                 with_header(good_sky(), [](BmpHeader& h) { h.biClrUsed = 0xFFFFFFFF; }));
     },
     "ends inside the palette entries beyond 256"},
    // Pictures of the wrong size or depth, or without a palette.
    {"ColourMap128Square", [](const Scene& s) { s.write("c.bmp", map_picture(128, 128, 8)); },
     "the colour map \"c.bmp\" is 8-bit, 128 x 128, with a palette; it must be 8-bit, 256 x 256"},
    {"HeightMap255Rows", [](const Scene& s) { s.write("h.bmp", map_picture(256, 255, 8)); },
     "the height map \"h.bmp\" is 8-bit, 256 x 255"},
    {"HeightMap24Bit", [](const Scene& s) { s.write("h.bmp", map_picture(256, 256, 24)); },
     "the height map \"h.bmp\" is 24-bit, 256 x 256, without a palette"},
    {"ColourMap16BitNoPalette", [](const Scene& s) { s.write("c.bmp", map_picture(256, 256, 16)); },
     "the colour map \"c.bmp\" is 16-bit, 256 x 256, without a palette"},
    {"Sky511Wide", [](const Scene& s) { s.write("sky.BMP", map_picture(511, 256, 8)); },
     "the sky \"sky.BMP\" is 8-bit, 511 x 256"},
    {"Sky254Rows", [](const Scene& s) { s.write("sky.BMP", map_picture(512, 254, 8)); },
     "the sky \"sky.BMP\" is 8-bit, 512 x 254"},
    {"Sky24BitNoPalette", [](const Scene& s) { s.write("sky.BMP", map_picture(512, 256, 24)); },
     "the sky \"sky.BMP\" is 24-bit, 512 x 256, without a palette"},
    // A broken scene file: missing items and non-numbers.
    {"SceneFileEmpty", [](const Scene& s) { s.keys(""); }, "ends before the colour map file name"},
    {"SceneFileOnlyOneName", [](const Scene& s) { s.keys("c.bmp\n"); },
     "ends before the height map file name"},
    {"NoKeyCount", [](const Scene& s) { s.keys("c.bmp h.bmp\n"); },
     "where the key count should be"},
    {"KeyCountNotANumber", [](const Scene& s) { s.keys(keys_with_count("many")); },
     "where the key count should be"},
    {"SpacingNotANumber", [](const Scene& s) { s.keys("c.bmp h.bmp 1 soon\n1 2 3 4 5\n"); },
     "where the key spacing should be"},
    {"NoKeyValues", [](const Scene& s) { s.keys("c.bmp h.bmp 3 2000\n"); },
     "before the first key's five values are read"},
    {"FirstKeyIncomplete", [](const Scene& s) { s.keys("c.bmp h.bmp 2 2000\n1 2 3\n"); },
     "before the first key's five values are read"},
    {"FirstKeyNotANumber", [](const Scene& s) { s.keys(keys_with_first_key("1 2 high 4 5")); },
     "before the first key's five values are read"},
    {"SceneFileBinary",
     [](const Scene& s) {
         s.write_bytes("keys2.txt", {0, 1, 2, 0xFF, 0, 'B', 'M'});
     },
     "ends before the height map file name"},
    // Key counts of 0, negative or huge.
    {"KeyCountZero", [](const Scene& s) { s.keys(keys_with_count("0")); },
     "the key count is 0; it must be at least 1"},
    {"KeyCountNegative", [](const Scene& s) { s.keys(keys_with_count("-5")); },
     "the key count is -5; it must be at least 1"},
    {"KeyCountAboveLimit", [](const Scene& s) { s.keys(keys_with_count("1048577")); },
     "the key count 1048577 is above the limit of 1048576 keys"},
    {"KeyCountBeyond32Bits", [](const Scene& s) { s.keys(keys_with_count("0x100000001")); },
     "the key count 4294967297 is above the limit"},
    {"KeyCountBeyond64Bits",
     [](const Scene& s) { s.keys(keys_with_count("99999999999999999999999")); },
     "is above the limit of 1048576 keys"},
    {"SpacingBeyond32Bits", [](const Scene& s) { s.keys("c.bmp h.bmp 1 4294967296\n1 2 3 4 5\n"); },
     "the key spacing 4294967296 ms does not fit a 32-bit integer"},
    // Over-long names.
    {"ColourMapName80Characters",
     [](const Scene& s) {
         s.write(long_name, good_map());
         s.keys(long_name + " h.bmp 1 0 1 2 3 4 5\n");
     },
     "the colour map file name \"nnnnnnnnnnnnnnnnnnnn...\" is longer than 79 characters"},
    {"HeightMapName5000Characters",
     [](const Scene& s) { s.keys("c.bmp " + very_long_name + " 1 0 1 2 3 4 5\n"); },
     "the height map file name \"nnnnnnnnnnnnnnnnnnnn...\" is longer than 79 characters"},
    // NaN and infinite values.
    {"KeyValueNan", [](const Scene& s) { s.keys(keys_with_first_key("1 2 nan 4 5")); },
     "key 0 has an altitude that is not a finite number (nan)"},
    {"KeyValueInfinite", [](const Scene& s) { s.keys(keys_with_first_key("1 2 3 -inf 5")); },
     "key 0 has a heading that is not a finite number (-inf)"},
    {"KeyValueBeyondFloat",
     [](const Scene& s) { s.keys("c.bmp h.bmp 2 2000\n1 2 3 4 5\n1e39 2 3 4 5\n"); },
     "key 1 has an x position that is not a finite number (inf)"},
    // Odd but good: these load and draw.
    {"GoodKeyListShort", [](const Scene& s) { s.keys("c.bmp h.bmp 4 100\n1 2 3 4 5\n"); }, ""},
    {"GoodAllOnOneLineHexCount",
     [](const Scene& s) { s.keys("c.bmp h.bmp 0x2 010 1 2 3 4 5 6 7 8 9 10"); }, ""},
    {"GoodCrlfLineEnds",
     [](const Scene& s) { s.keys("c.bmp\r\nh.bmp\r\n1\r\n0\r\n1 2 3 4 5\r\n"); }, ""},
    {"GoodName79Characters",
     [](const Scene& s) {
         std::string name(79, 'm');
         s.write(name, good_map());
         s.keys("c.bmp " + name + " 1 0 1 2 3 4 5\n");
     },
     ""},
    {"GoodLargestKeyCount",
     [](const Scene& s) { s.keys("c.bmp h.bmp 1048576 1 8388608 8388608 11796480 1024 80\n"); },
     ""},
    {"GoodNanAfterTheLastKey",
     [](const Scene& s) { s.keys("c.bmp h.bmp 1 0 1 2 3 4 5 nan nan nan nan nan\n"); }, ""},
};

// ---- Running a program ------------------------------------------------------------

struct ProgramRun {
    bool exited = false; // ended by exit, not by a signal or the hang guard
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A sanitizer's own exit code is 1 by default, the very code a refusal
// gives; so the child's sanitizers exit with 86 instead.
std::string with_sanitizer_exit(const char* variable) {
    const char* given = std::getenv(variable);
    return std::string(given != nullptr ? given : "") + ":exitcode=86";
}

// Runs argv in directory cwd with stdout and stderr caught. A program that
// has not ended after two minutes is taken for hung and killed.
ProgramRun run_program(const std::vector<std::string>& argv, const fs::path& cwd,
                       const fs::path& logs) {
    const fs::path out = logs / "stdout";
    const fs::path err = logs / "stderr";
    std::string asan = with_sanitizer_exit("ASAN_OPTIONS");
    std::string ubsan = with_sanitizer_exit("UBSAN_OPTIONS");
    std::string lsan = with_sanitizer_exit("LSAN_OPTIONS");
    pid_t child = fork();
    if (child == 0) {
        if (chdir(cwd.c_str()) != 0 || freopen(out.c_str(), "w", stdout) == nullptr ||
            freopen(err.c_str(), "w", stderr) == nullptr) {
            _exit(127);
        }
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        setenv("UBSAN_OPTIONS", ubsan.c_str(), 1);
        setenv("LSAN_OPTIONS", lsan.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    ProgramRun run;
    int status = 0;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            run.err = "(hung: killed after two minutes)\n";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.exited = WIFEXITED(status);
    run.exit_code = run.exited ? WEXITSTATUS(status) : -1;
    run.out = read_text(out);
    run.err += read_text(err);
    if (WIFSIGNALED(status)) {
        run.err += "(ended by signal " + std::to_string(WTERMSIG(status)) + ")\n";
    }
    return run;
}

bool has_sanitizer_report(const ProgramRun& run) {
    for (const char* mark : {"Sanitizer", "runtime error:"}) {
        if (run.err.find(mark) != std::string::npos || run.out.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.insert(entry.path().lexically_relative(dir).string() + "@" +
                     std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    }
    return names;
}

// The line of check's output that gives its verdict.
std::string verdict_line(const std::string& out) {
    std::size_t at = out.find("the demo would");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// ---- The test -------------------------------------------------------------------------

class BadInput : public ::testing::TestWithParam<BadScene> {
  protected:
    void SetUp() override {
        scene.dir = root.path + "/scene";
        fs::create_directories(scene.dir);
        fs::create_directories(frames);
        write_good_scene(scene);
        GetParam().breakit(scene);
        scene_before = listing(scene.dir);
        all_before = listing(root.path);
    }

    bool broken() const { return is_broken(GetParam()); }

    // The outcome every program must show: no fault, the right exit code,
    // the scene directory as it was and, for a broken scene, no file written
    // anywhere under the test's directory (the working directory included).
    void expect_orderly(const ProgramRun& run, const char* program) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(run.exited) << run.err;
        EXPECT_FALSE(has_sanitizer_report(run)) << run.err;
        EXPECT_EQ(run.exit_code, broken() ? 1 : 0) << run.out << run.err;
        EXPECT_EQ(listing(scene.dir), scene_before) << "the scene directory was written to";
        if (broken()) {
            EXPECT_EQ(listing(root.path), all_before) << "a broken scene gave files";
        }
    }

    TempDir root;
    TempDir log_dir; // apart, so that the programs' caught output is no file of theirs
    Scene scene;
    fs::path frames = root.path + "/frames";
    fs::path logs = log_dir.path;
    std::set<std::string> scene_before;
    std::set<std::string> all_before;
};

TEST_P(BadInput, CheckNamesTheFault) {
    ProgramRun run =
        run_program({KORVENT_TOOL, "check", "--scene", scene.dir.string()}, root.path, logs);
    expect_orderly(run, "korvent-tool check");
    std::string verdict = verdict_line(run.out);
    // Kept in the test report (--gtest_output=xml) for the documentation.
    RecordProperty("check_says", run.out);
    if (broken()) {
        EXPECT_NE(verdict.find("the demo would not load this scene: "), std::string::npos)
            << run.out;
        EXPECT_NE(verdict.find(GetParam().reason), std::string::npos) << run.out;
        // The item lines above the verdict name it too, each item on its own.
        const std::string items = run.out.substr(0, run.out.find("the demo would"));
        EXPECT_NE(items.find(GetParam().reason), std::string::npos) << run.out;
    } else {
        EXPECT_EQ(verdict, "the demo would load this scene") << run.out;
    }
}

TEST_P(BadInput, RenderRefusesAndWritesNothing) {
    ProgramRun run = run_program({KORVENT_TOOL, "render", "--scene", scene.dir.string(), "--out",
                                  (frames / "frame-%d.png").string(), "0", "1000", "1000000000"},
                                 root.path, logs);
    expect_orderly(run, "korvent-tool render");
    if (broken()) {
        EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, BadInput, ::testing::ValuesIn(bad_scenes), case_name);

#ifdef KORVENT_DEMO
// The demo reads its scene from the working directory and, when the scene is
// broken, ends before it opens a window with one line on stderr: the same
// reason check and render give. (A good scene would open the window and fly
// until a key press; the end-to-end tests fly those.)
using BrokenSceneDemo = BadInput;

TEST_P(BrokenSceneDemo, EndsWithCodeOneAndTheReason) {
    ProgramRun run = run_program({KORVENT_DEMO}, scene.dir, logs);
    expect_orderly(run, "korvent");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("korvent: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

std::vector<BadScene> broken_scenes() {
    std::vector<BadScene> broken;
    for (const BadScene& scene : bad_scenes) {
        if (is_broken(scene)) {
            broken.push_back(scene);
        }
    }
    return broken;
}

INSTANTIATE_TEST_SUITE_P(Scenes, BrokenSceneDemo, ::testing::ValuesIn(broken_scenes()), case_name);
#endif

} // namespace
