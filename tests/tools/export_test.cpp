// korvent-tool render on worker threads: the same files whatever --jobs,
// PNGs whose pixels are the raw frames widened, a progress bar on a
// terminal and nothing otherwise or with --quiet, refused --jobs values,
// and a failed write that says why. The tool runs with ThreadSanitizer in
// the tsan build (label "threads").
#include "tests/support/png_read.h"
#include "tests/support/scene_writer.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::contains;
using testsupport::frame_png_pixels;
using testsupport::read_text;
using testsupport::run_tool;
using testsupport::TempDir;
using testsupport::ToolRun;

// Runs the tool in cwd with stderr (and stdout) on a pseudo-terminal;
// returns what the terminal received.
std::string tool_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                             int& code) {
    std::vector<std::string> words = {KORVENT_TOOL};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings held by words, so words must neither grow nor change once
    // this loop has run.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    int terminal = -1;
    // forkpty makes the new pseudo-terminal the child's stdin, stdout and stderr, so the tool sees
    // a real terminal while the parent reads the other side. The argument list is built before the
    // fork, so the child has only to change directory and exec.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(cwd.c_str()) == 0) {
            execv(argv[0], argv.data());
        }
        // Reached only when chdir or execv failed. _exit leaves without running the exit handlers
        // and stdio flushes copied from the test process, and 127 cannot pass for success.
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    // The output is drained before waitpid: a child blocked on a full terminal buffer would never
    // exit, and the wait would never return.
    for (;;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) {
            break; // EIO once the child has closed its side
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    // A child ended by a signal has no exit status; -1 matches no real one.
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return seen;
}

// A raw frame's RGB565 pixels widened as the PNGs are: top bits repeated.
std::vector<std::uint8_t> widened(const std::string& raw) {
    std::vector<std::uint8_t> rgb;
    // Two bytes a pixel, low byte first. The bound i + 1 leaves out an odd last byte, and an empty
    // string gives an empty result.
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        // Where char is signed, a byte such as 0xFF would otherwise spread ones over the bits of
        // the other byte.
        const unsigned pixel = static_cast<unsigned char>(raw[i]) |
                               static_cast<unsigned>(static_cast<unsigned char>(raw[i + 1])) << 8;
        const unsigned r = pixel >> 11;
        const unsigned g = (pixel >> 5) & 63u;
        const unsigned b = pixel & 31u;
        // Repeating the top bits maps the full range onto 0 to 255: red 31 gives 248 | 7 = 255 and
        // 16 gives 128 | 4 = 132. Green has six bits, so it shifts by 2 and 4: 63 gives 252 | 3 =
        // 255.
        rgb.push_back(static_cast<std::uint8_t>(r << 3 | r >> 2));
        rgb.push_back(static_cast<std::uint8_t>(g << 2 | g >> 4));
        rgb.push_back(static_cast<std::uint8_t>(b << 3 | b >> 2));
    }
    return rgb;
}

std::string frame_name(const std::string& dir, int index, const char* extension) {
    char name[32];
    // Index 7 with "png" gives "/frame-0007.png"; the slash is part of the name, so dir comes
    // without one.
    std::snprintf(name, sizeof name, "/frame-%04d.%s", index, extension);
    return dir + name;
}

class Export : public ::testing::Test {
  protected:
    void SetUp() override { scenetest::write_three_key_scene(scene); }

    TempDir scene;
    TempDir out;
    // 2000 / 50 = 40 steps, and both ends count, so the indices run from 0 to 40.
    static constexpr int frames = 41; // 0:2000:50
};

TEST_F(Export, AnyNumberOfJobsWritesTheSameFramesAsPixelsOfTheRawFrames) {
    TempDir raw;
    ASSERT_EQ(
        run_tool({"render", "--scene", scene.path, "--format", "raw", "--jobs", "1", "0:2000:50"},
                 raw.path)
            .code,
        0);
    std::vector<std::string> first;
    // The PNGs of the first pass become the reference for the other two, byte for byte.
    for (const char* jobs : {"1", "3", "8"}) {
        TempDir dir;
        const ToolRun run =
            run_tool({"render", "--scene", scene.path, "--jobs", jobs, "0:2000:50"}, dir.path);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "") << "no progress bar when stderr is not a terminal";
        for (int i = 0; i < frames; ++i) {
            const std::string png = read_text(frame_name(dir.path, i, "png"));
            // True through the whole first pass, where the size goes from 0 to 40 at this check;
            // from the second pass on it stays at 41 and the frames are compared instead.
            if (first.size() < frames) {
                first.push_back(png);
                const std::vector<std::uint8_t> pixels =
                    frame_png_pixels(frame_name(dir.path, i, "png"));
                // Without this, an unreadable PNG and an empty raw file would both give no pixels
                // and count as equal.
                ASSERT_FALSE(pixels.empty()) << "frame " << i;
                EXPECT_TRUE(pixels == widened(read_text(frame_name(raw.path, i, "raw"))))
                    << "frame " << i;
            } else {
                EXPECT_EQ(png, first[static_cast<std::size_t>(i)])
                    << "frame " << i << ", --jobs " << jobs;
            }
        }
        // Index 41 is one past the last frame, so a range that runs too far shows up here.
        EXPECT_FALSE(std::ifstream(frame_name(dir.path, frames, "png")).good());
    }
}

TEST_F(Export, ProgressBarOnATerminalIsWipedAtTheEnd) {
    int code = -1;
    const std::string seen = tool_on_terminal(
        {"render", "--scene", scene.path, "--jobs", "2", "0:2000:50"}, out.path, code);
    EXPECT_EQ(code, 0) << seen;
    EXPECT_TRUE(contains(seen, "/41 frames")) << seen;
    EXPECT_TRUE(contains(seen, "fps")) << seen;
    EXPECT_TRUE(contains(seen, "left")) << seen;
    // The last thing on the terminal: back to the line's start, erased.
    ASSERT_GE(seen.size(), 4u);
    // The four bytes are the carriage return, ESC, "[" and "K".
    EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;
}

TEST_F(Export, QuietPrintsNothingOnATerminal) {
    int code = -1;
    const std::string seen =
        tool_on_terminal({"render", "--scene", scene.path, "--quiet", "0:2000:50"}, out.path, code);
    EXPECT_EQ(code, 0) << seen;
    EXPECT_EQ(seen, "");
    // Frame 40 exists, so the silence is not that of a run which did nothing.
    EXPECT_TRUE(std::ifstream(frame_name(out.path, frames - 1, "png")).good());
}

class BadJobs : public Export, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadJobs, AreAUsageError) {
    const ToolRun run =
        run_tool({"render", "--scene", scene.path, "--jobs", GetParam(), "0"}, out.path);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(contains(run.err, "--jobs")) << run.err;
    EXPECT_FALSE(std::ifstream(frame_name(out.path, 0, "png")).good());
}

// Whole numbers out of range, then text, a sign, a fraction and nothing at all; each has to be
// refused before frame 0 is written.
INSTANTIATE_TEST_SUITE_P(Values, BadJobs, ::testing::Values("0", "257", "x", "-1", "2.5", ""));

TEST_F(Export, AFrameThatCannotBeWrittenEndsTheRunAndSaysWhy) {
    // The fresh directory out holds no "missing", so opening any frame file there fails.
    const ToolRun run =
        run_tool({"render", "--scene", scene.path, "--out", "missing/frame-%04d.png", "0:2000:50"},
                 out.path);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "cannot write")) << run.err;
    // The name is checked only up to its number, so the test does not depend on which frame is
    // reported.
    EXPECT_TRUE(contains(run.err, "missing/frame-")) << run.err;
}

} // namespace
