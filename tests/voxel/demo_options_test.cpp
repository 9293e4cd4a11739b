// The demo's command line: words as Windows splits them, then a table of
// option cases with the settings, exit codes and messages each one gives.
#include "voxel/demo_options.h"

#include "demosys/demosys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

// Compares the whole word list per line, so a lost, extra or wrongly joined word fails. A blank
// line gives no words, while a pair of quotes with nothing between gives one empty word.
TEST(DemoCommandLine, SplitsWordsAsWindowsDoes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // The literals are escaped once more for C++: "a\\\\b" is a, two backslashes and b, and both
    // backslashes must come out. In the row with three backslashes before a quote, the first two
    // make one backslash and the third makes the quote literal.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"--scale 3", {"--scale", "3"}},
        {"  --scale\t3  --vsync ", {"--scale", "3", "--vsync"}},
        {"--scene \"My Scenes/one\"", {"--scene", "My Scenes/one"}},
        {"--scene=\"a b\"c", {"--scene=a bc"}},
        {"\"\"", {""}},
        {"a\\\\b", {"a\\\\b"}},           // backslashes not before a quote stay
        {"\"a\\\"b\"", {"a\"b"}},         // \" inside quotes: a literal quote
        {"\"a\\\\\" b", {"a\\", "b"}},    // \\" : one backslash, the quote closes
        {"a\\\\\\\"b", {"a\\\"b"}},       // \\\" : one backslash and a quote
        {"\"open ended", {"open ended"}}, // an unclosed quote runs to the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(demo_command_line_words(c.line), c.words) << c.line;
    }
    // A null line counts as an empty one.
    EXPECT_TRUE(demo_command_line_words(nullptr).empty());
}

namespace {

// Runs demo_options_read with stdout and stderr captured, from a scratch
// folder that holds a "scene" folder; restores the working folder.
struct Read {
    // What demo_options_read returned: true to go on with the program, false to end with
    // exit_code.
    bool run;
    std::int32_t exit_code;
    std::string out;
    std::string err;
    std::string folder; // the working folder afterwards, relative to the scratch one
};

// Reads from the start, because the captured writes left the file position, shared with the
// duplicated descriptor, at the end.
std::string slurp(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[512];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

// The Demo settings are globals and keep their values after the return, so callers check them
// before the next call. The scratch folder is gone by then; results about it are kept as text.
Read read_options(const char* line) {
    const fs::path before = fs::current_path();
    // The process id keeps test processes running at the same time out of each other's folder.
    // Calls within one process reuse the name, which works because each call removes the folder at
    // its end.
    const fs::path scratch =
        fs::temp_directory_path() / ("korvent-options-" + std::to_string(getpid()));
    fs::create_directories(scratch / "scene");
    fs::current_path(scratch);
    // Text still buffered from earlier output would otherwise be written into the capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int saved_out = dup(1), saved_err = dup(2);
    // Redirects the descriptors rather than the streams, so stdout and stderr stay the same
    // objects for the code under test.
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    Read result{};
    result.run = demo_options_read(line, result.exit_code);
    // Must come before the descriptors are restored, or buffered output would go to the real
    // stdout and be missing from the result.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    result.out = slurp(out);
    result.err = slurp(err);
    std::fclose(out);
    std::fclose(err);
    // Taken while the scratch folder is still the base: "." if the working folder did not change,
    // "scene" after --scene scene.
    result.folder = fs::relative(fs::current_path(), scratch).string();
    // Leaves the scratch folder before it is deleted; otherwise the next call's current_path()
    // could fail on a folder that no longer exists.
    fs::current_path(before);
    fs::remove_all(scratch);
    return result;
}

// Ends each usage error on the same line as its message, and opens the --help text.
const std::string usage =
    "usage: korvent [--scene DIR] [--scale N] [--fullscreen] [--vsync] "
    "[--no-vsync] [--show-fps] [--detail] [--free] [--record DIR] [--key-spacing S] "
    "[--force]\n";

} // namespace

// The framework's settings as the options set them; whether the frame is
// fitted is the host's to say when it makes the window.
TEST(DemoOptions, RunTheFlightWithTheSettingsAsked) {
    struct Case {
        const char* line;
        std::int32_t scale;
        bool fullscreen, vsync, show_fps;
        const char* folder;
        // Defaulted so that rows without --detail can leave it out.
        bool detail = false;
    };
    // A scale of 0 stands for no --scale given. The rows share the global settings, so order
    // matters: after the row that sets scale 2, fullscreen, vsync and the frame rate display, the
    // plain --vsync row expects the other three back at their defaults. "04" is read as 4.
    const Case cases[] = {
        {"", 0, false, false, false, "."},
        {"--scale 3", 3, false, false, false, "."},
        {"--scale=1", 1, false, false, false, "."},
        {"--scale 16", 16, false, false, false, "."},
        {"--fullscreen", 0, true, false, false, "."},
        {"--fullscreen --scale 2 --vsync --show-fps", 2, true, true, true, "."},
        {"--vsync", 0, false, true, false, "."},
        {"--no-vsync", 0, false, false, false, "."},
        {"--no-vsync --scale 3", 3, false, false, false, "."},
        {"--show-fps --scene scene", 0, false, false, true, "scene"},
        {"--scene=scene --scale 04", 4, false, false, false, "scene"},
        {"--detail --scale 3", 3, false, false, false, ".", true},
        {"--free --detail --fullscreen", 0, true, false, false, ".", true},
    };
    for (const Case& c : cases) {
        const Read read = read_options(c.line);
        EXPECT_TRUE(read.run) << c.line << ": " << read.err;
        EXPECT_EQ(read.out + read.err, "") << c.line;
        EXPECT_EQ(DemoScale, c.scale) << c.line;
        EXPECT_EQ(DemoFullscreen, c.fullscreen) << c.line;
        EXPECT_EQ(DemoVsync, c.vsync) << c.line;
        EXPECT_EQ(DemoShowFps, c.show_fps) << c.line;
        EXPECT_EQ(DemoDetail, c.detail) << c.line;
        EXPECT_EQ(read.folder, c.folder) << c.line;
    }
}

// Exit code 2 goes with a faulty command line and the usage text; 1 goes with a scene folder that
// cannot be entered, where the system's reason is given instead.
TEST(DemoOptions, EndAtOnceWithTheExitCodeAndOneLine) {
    struct Case {
        const char* line;
        std::int32_t exit_code;
        std::string err; // the whole of stderr
    };
    // "--scale" alone lacks a value, but "--scale=" has an empty one and gets the range message.
    // "-2" is likewise taken as the value of --scale, not as another option.
    const Case cases[] = {
        {"--bogus", 2, "korvent: unknown option \"--bogus\"; " + usage},
        {"-x", 2, "korvent: unexpected argument \"-x\"; " + usage},
        {"extra", 2, "korvent: unexpected argument \"extra\"; " + usage},
        {"--scale", 2, "korvent: the option --scale needs a value (N); " + usage},
        {"--scale 0", 2, "korvent: --scale needs a whole number from 1 to 16, not \"0\"; " + usage},
        {"--scale 17", 2,
         "korvent: --scale needs a whole number from 1 to 16, not \"17\"; " + usage},
        {"--scale -2", 2,
         "korvent: --scale needs a whole number from 1 to 16, not \"-2\"; " + usage},
        {"--scale 2.5", 2,
         "korvent: --scale needs a whole number from 1 to 16, not \"2.5\"; " + usage},
        {"--scale=", 2, "korvent: --scale needs a whole number from 1 to 16, not \"\"; " + usage},
        {"--scale 2 --scale 3", 2, "korvent: the option --scale is given twice; " + usage},
        {"--vsync=yes", 2, "korvent: the option --vsync takes no value; " + usage},
        {"--vsync --no-vsync", 2, "korvent: --vsync and --no-vsync exclude each other; " + usage},
        {"--scene missing", 1,
         "korvent: cannot enter the scene folder \"missing\": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const Read read = read_options(c.line);
        EXPECT_FALSE(read.run) << c.line;
        EXPECT_EQ(read.exit_code, c.exit_code) << c.line;
        EXPECT_EQ(read.err, c.err) << c.line;
        EXPECT_EQ(read.out, "") << c.line;
        // A refused line must leave the working folder as it was.
        EXPECT_EQ(read.folder, ".") << c.line;
    }
}

TEST(DemoOptions, HelpAndVersionPrintAndEndWithZero) {
    const Read help = read_options("--help");
    EXPECT_FALSE(help.run);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 can match only at the start, so this checks that the help begins with
    // the usage line.
    EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
    for (const char* option :
         {"--scene DIR", "--scale N", "--fullscreen", "--vsync", "--no-vsync", "--show-fps",
          "--detail", "--free", "Tab", "--record DIR", "--key-spacing S", "--force", "Page Up / R",
          "Alt+Enter", "Exit status"}) {
        // Looks for the text anywhere, so the help can be reordered or reworded around these
        // names.
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const Read version = read_options("--version");
    EXPECT_FALSE(version.run);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string("korvent ") + korvent_version() + "\n");
}

TEST(DemoOptions, FreeFlightAndItsRecording) {
    struct Case {
        const char* line;
        bool free;
        const char* record; // relative to the scratch folder; "" for none
        std::uint32_t spacing;
        bool force;
    };
    // The spacing is 500 when not given, and 60000 is the largest accepted; 60001 is refused
    // further down.
    const Case cases[] = {
        {"", false, "", 500, false},
        {"--free", true, "", 500, false},
        {"--free --record out", true, "out", 500, false},
        {"--free --record=out --key-spacing 250 --force", true, "out", 250, true},
        // Relative to where the program started, not to the scene folder.
        {"--scene scene --free --record out", true, "out", 500, false},
        {"--free --record out --key-spacing 60000", true, "out", 60000, false},
    };
    for (const Case& c : cases) {
        // Must build the same folder name as read_options. Links in the temporary folder's path
        // are resolved because the working folder may be reported with them resolved, and the
        // recording path is compared as text.
        const fs::path scratch = fs::weakly_canonical(fs::temp_directory_path()) /
                                 ("korvent-options-" + std::to_string(getpid()));
        const Read read = read_options(c.line);
        EXPECT_TRUE(read.run) << c.line << ": " << read.err;
        EXPECT_EQ(DemoFreeFlight, c.free) << c.line;
        // With --scene scene and --record out the expected path is out directly in the scratch
        // folder, not scene/out.
        EXPECT_EQ(DemoRecordDir, *c.record == '\0' ? "" : (scratch / c.record).string()) << c.line;
        EXPECT_EQ(DemoKeySpacing, c.spacing) << c.line;
        EXPECT_EQ(DemoRecordForce, c.force) << c.line;
    }

    struct Refusal {
        const char* line;
        std::string err;
    };
    // The first unmet need is the one reported: --force alone lacks both --free and --record, and
    // the message names --free.
    const Refusal refusals[] = {
        {"--record out", "korvent: --record needs --free; " + usage},
        {"--force", "korvent: --force needs --free; " + usage},
        {"--free --force", "korvent: --force needs --record; " + usage},
        {"--free --key-spacing 100", "korvent: --key-spacing needs --record; " + usage},
        {"--free --record out --key-spacing 0",
         "korvent: --key-spacing needs a whole number of milliseconds from 1 to 60000, not "
         "\"0\"; " +
             usage},
        {"--free --record out --key-spacing 60001",
         "korvent: --key-spacing needs a whole number of milliseconds from 1 to 60000, not "
         "\"60001\"; " +
             usage},
        {"--free --record=", "korvent: --record needs a folder, not \"\"; " + usage},
    };
    for (const Refusal& r : refusals) {
        const Read read = read_options(r.line);
        EXPECT_FALSE(read.run) << r.line;
        EXPECT_EQ(read.exit_code, 2) << r.line;
        EXPECT_EQ(read.err, r.err) << r.line;
    }
}
