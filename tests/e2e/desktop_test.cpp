// The program's options under a private X server: --scale 2 shows exactly
// the tool's frame, each pixel a 2 x 2 block; --fullscreen fills the screen
// with the frame at the largest whole factor, centred on black; Alt+Enter
// switches to full screen and back without ending the flight; --vsync keeps
// the program well under half a core; --show-fps puts the frame rate in the
// title; --detail shows the tool's detail frame of the client area's size,
// also after Alt+Enter; the failures end with their codes and one line.
#include "tests/support/processes.h"
#include "tests/support/xsession.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string title = "Korvent Demo";
constexpr int screen_width = 1024, screen_height = 768; // the harness's Xvfb screen

// A scene of one key: the camera never moves, so every frame the program
// draws is the one korvent-tool renders.
std::string make_still_scene(const std::string& at) {
    fs::create_directories(at);
    for (const char* name : {"colormap.bmp", "heightmap.bmp", "sky.BMP"}) {
        fs::copy_file(fs::path(KORVENT_SCENE_DIR) / name, fs::path(at) / name,
                      fs::copy_options::overwrite_existing);
    }
    std::ofstream(at + "/keys2.txt") << "colormap.bmp\nheightmap.bmp\n1\n1000\n"
                                     << "8388608 8388608 15000000 1500 90\n";
    return at;
}

// The tool's frame of the scene at 0 ms, RGB565.
std::vector<std::uint16_t> tool_frame(const std::string& scene) {
    const std::string raw = scene + "/frame.raw";
    const std::string command = std::string(KORVENT_TOOL) + " render --scene '" + scene +
                                "' --format raw --out '" + raw + "' 0";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = e2e::read_file(raw);
    std::vector<std::uint16_t> frame(320 * 240, 0);
    if (bytes.size() != 320 * 240 * 2) {
        ADD_FAILURE() << "the raw frame has " << bytes.size() << " bytes";
        return frame;
    }
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                              static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    }
    return frame;
}

// The tool's detail frame of the scene at 0 ms, width x height, 0xRRGGBB.
std::vector<std::uint32_t> tool_detail_frame(const std::string& scene, int width, int height) {
    const std::string raw = scene + "/detail.raw";
    const std::string command = std::string(KORVENT_TOOL) + " render --scene '" + scene +
                                "' --size " + std::to_string(width) + "x" + std::to_string(height) +
                                " --format raw --out '" + raw + "' 0";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = e2e::read_file(raw);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint32_t> frame(pixels, 0);
    if (bytes.size() != pixels * 3) {
        ADD_FAILURE() << "the raw detail frame has " << bytes.size() << " bytes";
        return frame;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        frame[i] = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[3 * i])) << 16 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[3 * i + 1])) << 8 |
                   static_cast<std::uint8_t>(bytes[3 * i + 2]);
    }
    return frame;
}

// How many screen pixels differ from the frame, shown unscaled at the top
// left of a screenshot of its size.
std::size_t detail_misses(const e2e::Screenshot& shot, const std::vector<std::uint32_t>& frame) {
    std::size_t misses = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            misses += (shot.at(x, y) & 0xFFFFFFu) !=
                      frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) +
                            static_cast<std::size_t>(x)];
        }
    }
    return misses;
}

// A screen pixel (0xRRGGBB) in RGB565: the top bits of each channel, which
// every way of widening the frame's channels to 8 bits keeps.
std::uint16_t rgb565(std::uint32_t rgb) {
    return static_cast<std::uint16_t>(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 |
                                      ((rgb >> 3) & 0x1F));
}

// How many screen pixels differ from the frame scaled by factor and placed
// at (left, top), and how many outside it are not black.
struct Comparison {
    std::size_t frame_misses = 0;
    std::size_t border_lit = 0;
    std::string first_miss;
};

Comparison compare(const e2e::Screenshot& shot, const std::vector<std::uint16_t>& frame, int factor,
                   int left, int top) {
    Comparison c;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const int fx = (x - left) / factor, fy = (y - top) / factor;
            const bool inside = x >= left && y >= top && fx < 320 && fy < 240;
            if (inside) {
                const std::uint16_t want = frame[static_cast<std::size_t>(fy * 320 + fx)];
                const std::uint16_t got = rgb565(shot.at(x, y));
                if (got != want && c.frame_misses == 0) {
                    c.first_miss = "(" + std::to_string(x) + ", " + std::to_string(y) +
                                   "): " + std::to_string(got) + " instead of " +
                                   std::to_string(want);
                }
                c.frame_misses += got != want;
            } else {
                c.border_lit += shot.at(x, y) != 0;
            }
        }
    }
    return c;
}

// User and system processor time of a process so far, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::start_x(&x)) << "no X server (Xvfb) could be started";
        scratch = ::testing::TempDir() + "korvent-desktop-" + std::to_string(getpid());
        fs::create_directories(scratch);
        output = scratch + "/output";
    }

    void TearDown() override {
        e2e::stop(demo);
        e2e::stop_x(&x);
        fs::remove_all(scratch);
    }

    void launch(std::vector<std::string> args, const std::string& directory = KORVENT_SCENE_DIR,
                std::vector<std::pair<std::string, std::string>> env = {}) {
        e2e::Launch l;
        l.argv = {KORVENT_PROGRAM};
        l.argv.insert(l.argv.end(), args.begin(), args.end());
        l.directory = directory;
        l.env = {{"DISPLAY", x.display}, {"SDL_VIDEODRIVER", ""}};
        l.env.insert(l.env.end(), env.begin(), env.end());
        l.outputFile = output;
        demo = e2e::start(l);
        ASSERT_GT(demo, 0);
    }

    unsigned long wait_for_window(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (unsigned long w = e2e::find_window(x, title)) {
                return w;
            }
            if (e2e::wait_exit(demo, 0).has_value()) {
                return 0;
            }
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }

    // The first screenshot of the given size whose frame area matches, or
    // the last one taken within the time. The window is looked up afresh
    // each time: SDL may make it anew for its renderer.
    e2e::Screenshot shot_of(int width, int height, const std::vector<std::uint16_t>& frame,
                            int factor, int left, int top) {
        const auto deadline = Clock::now() + 5s;
        e2e::Screenshot shot;
        while (Clock::now() < deadline) {
            shot = e2e::screenshot(x, e2e::find_window(x, title));
            if (shot.width == width && shot.height == height &&
                compare(shot, frame, factor, left, top).frame_misses == 0) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return shot;
    }

    void press(const std::string& key) {
        ASSERT_EQ(e2e::run_xdotool(x, {"key", key}, 5000), 0) << "xdotool key " << key;
    }

    void end_with_key() {
        press("space");
        std::optional<int> code = e2e::wait_exit(demo, 1500);
        ASSERT_TRUE(code.has_value()) << "still running after the key press";
        EXPECT_EQ(*code, 0) << e2e::read_file(output);
        demo = -1;
    }

    // Runs the program to its end (it must end by itself) and gives its exit
    // code and output.
    std::pair<int, std::string> run_to_end(std::vector<std::string> args,
                                           const std::string& directory,
                                           std::vector<std::pair<std::string, std::string>> env) {
        launch(std::move(args), directory, std::move(env));
        std::optional<int> code = e2e::wait_exit(demo, 10000);
        EXPECT_TRUE(code.has_value()) << "still running";
        e2e::stop(demo);
        demo = -1;
        return {code.value_or(-1), e2e::read_file(output)};
    }

    e2e::XSession x;
    pid_t demo = -1;
    std::string scratch;
    std::string output;
};

} // namespace

// The scene's folder has a blank and a quote in its name: the argument
// reaches the program whole.
TEST_F(Desktop, Scale2ShowsTheToolsFrameEachPixelATwoByTwoBlock) {
    const std::string scene = make_still_scene(scratch + "/a \"still\" scene");
    const std::vector<std::uint16_t> frame = tool_frame(scene);
    launch({"--scale", "2", "--scene", scene});
    const unsigned long window = wait_for_window(10s);
    ASSERT_NE(window, 0u) << e2e::read_file(output);
    const e2e::Screenshot shot = shot_of(640, 480, frame, 2, 0, 0);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    const Comparison c = compare(shot, frame, 2, 0, 0);
    EXPECT_EQ(c.frame_misses, 0u) << c.first_miss;
    end_with_key();
}

TEST_F(Desktop, FullscreenShowsTheFrameAtTheLargestWholeFactorCentredOnBlack) {
    const std::string scene = make_still_scene(scratch + "/still");
    const std::vector<std::uint16_t> frame = tool_frame(scene);
    launch({"--fullscreen", "--scene=" + scene});
    const unsigned long window = wait_for_window(10s);
    ASSERT_NE(window, 0u) << e2e::read_file(output);
    // 1024 x 768: a factor of 3 (960 x 720), 32 columns and 24 rows of black
    // at each side.
    const e2e::Screenshot shot = shot_of(screen_width, screen_height, frame, 3, 32, 24);
    ASSERT_EQ(shot.width, screen_width);
    ASSERT_EQ(shot.height, screen_height);
    const Comparison c = compare(shot, frame, 3, 32, 24);
    EXPECT_EQ(c.frame_misses, 0u) << c.first_miss;
    EXPECT_EQ(c.border_lit, 0u);
    end_with_key();
}

TEST_F(Desktop, AltEnterSwitchesToFullScreenAndBackAndAKeyThenEndsWithZero) {
    const std::string scene = make_still_scene(scratch + "/still");
    const std::vector<std::uint16_t> frame = tool_frame(scene);
    launch({"--scale", "1", "--scene", scene});
    const unsigned long window = wait_for_window(10s);
    ASSERT_NE(window, 0u) << e2e::read_file(output);
    EXPECT_EQ(shot_of(320, 240, frame, 1, 0, 0).width, 320);

    press("alt+Return");
    e2e::Screenshot full = shot_of(screen_width, screen_height, frame, 3, 32, 24);
    EXPECT_EQ(full.width, screen_width);
    EXPECT_EQ(full.height, screen_height);
    EXPECT_EQ(compare(full, frame, 3, 32, 24).border_lit, 0u);
    EXPECT_FALSE(e2e::wait_exit(demo, 0).has_value()) << "Alt+Enter ended the flight";

    press("alt+Return");
    e2e::Screenshot back = shot_of(320, 240, frame, 1, 0, 0);
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.height, 240);
    EXPECT_EQ(compare(back, frame, 1, 0, 0).frame_misses, 0u);
    EXPECT_FALSE(e2e::wait_exit(demo, 300).has_value()) << "Alt+Enter ended the flight";
    end_with_key();
}

TEST_F(Desktop, DetailShowsTheToolsDetailFrameAtTheClientSizeAlsoAfterAltEnter) {
    const std::string scene = make_still_scene(scratch + "/still");
    const std::vector<std::uint32_t> windowed = tool_detail_frame(scene, 640, 480);
    const std::vector<std::uint32_t> full = tool_detail_frame(scene, screen_width, screen_height);
    launch({"--detail", "--scale", "2", "--scene", scene});
    const unsigned long window = wait_for_window(10s);
    ASSERT_NE(window, 0u) << e2e::read_file(output);
    struct Step {
        const char* name;
        int width, height;
        const std::vector<std::uint32_t>& frame;
    };
    const Step steps[] = {{"--scale 2", 640, 480, windowed},
                          {"Alt+Enter", screen_width, screen_height, full},
                          {"Alt+Enter again", 640, 480, windowed}};
    for (const Step& step : steps) {
        if (&step != &steps[0]) {
            press("alt+Return");
        }
        const auto deadline = Clock::now() + 5s;
        e2e::Screenshot shot;
        std::size_t misses = 0;
        do {
            std::this_thread::sleep_for(20ms);
            shot = e2e::screenshot(x, e2e::find_window(x, title));
            misses = shot.width == step.width && shot.height == step.height
                         ? detail_misses(shot, step.frame)
                         : step.frame.size();
        } while (misses != 0 && Clock::now() < deadline);
        EXPECT_EQ(shot.width, step.width) << step.name;
        EXPECT_EQ(shot.height, step.height) << step.name;
        EXPECT_EQ(misses, 0u) << step.name;
    }
    end_with_key();
}

// Processor time of the whole program (all its threads) over three seconds
// of flight, as a share of one core.
double core_share(pid_t program) {
    std::this_thread::sleep_for(1s); // past the start-up
    const double before = cpu_seconds(program);
    const auto start = Clock::now();
    std::this_thread::sleep_for(3s);
    const double used = cpu_seconds(program) - before;
    return used / std::chrono::duration<double>(Clock::now() - start).count();
}

// Without a graphics card (Xvfb) SDL draws with Mesa's software OpenGL, whose
// cost grows with the window; the fixed window keeps that small, so what is
// measured is the program's own pace.
TEST_F(Desktop, VsyncKeepsTheProgramWellUnderHalfACore) {
#ifdef KORVENT_SANITIZED
    GTEST_SKIP() << "a sanitized program's processor time says nothing about its pace";
#endif
    launch({"--vsync"});
    ASSERT_NE(wait_for_window(10s), 0u) << e2e::read_file(output);
    const double paced = core_share(demo);
    end_with_key();
    launch({});
    ASSERT_NE(wait_for_window(10s), 0u) << e2e::read_file(output);
    const double unpaced = core_share(demo);
    end_with_key();
    std::printf("processor time: %.1f %% of one core with --vsync, %.1f %% without\n", paced * 100,
                unpaced * 100);
    // A loaded machine only takes processor time away from the program, so
    // the paced share holds as it is; the unpaced flight, the baseline, gets
    // what the render thread can have (a whole core on an idle machine, less
    // on a loaded one), and pacing must take well under half of that.
    EXPECT_LT(paced, 0.3);
    EXPECT_LT(paced, unpaced / 2);
}

TEST_F(Desktop, ShowFpsPutsTheFrameRateInTheTitleOnceASecond) {
    launch({"--show-fps", "--vsync"});
    unsigned long window = wait_for_window(10s);
    ASSERT_NE(window, 0u) << e2e::read_file(output);
    const auto deadline = Clock::now() + 5s;
    std::string name;
    while (Clock::now() < deadline && name.find(" fps") == std::string::npos) {
        std::this_thread::sleep_for(100ms);
        // The title is the one to look for until it changes.
        unsigned long now = e2e::find_window(x, title);
        name = e2e::title_of(x, now != 0 ? now : window);
        window = now != 0 ? now : window;
    }
    int fps = 0;
    ASSERT_EQ(std::sscanf(name.c_str(), "Korvent Demo - %d fps", &fps), 1) << name;
    EXPECT_GT(fps, 5) << name;
    EXPECT_LT(fps, 200) << name; // paced to the display
    end_with_key();
}

TEST_F(Desktop, FailuresEndWithTheirCodeAndOneLine) {
    const std::string empty = scratch + "/empty";
    fs::create_directories(empty);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string directory;
        std::vector<std::pair<std::string, std::string>> env;
        int code;
        std::string line; // what stderr starts with
    };
    const Case cases[] = {
        {"no scene",
         {},
         empty,
         {},
         1,
         // and then where it looked and the way out (e2e.EndToEnd has the whole line)
         "korvent: the scene file \"keys2.txt\" is missing or cannot be opened; looked in \""},
        {"no scene folder",
         {"--scene", "nowhere"},
         empty,
         {},
         1,
         "korvent: cannot enter the scene folder \"nowhere\": No such file or directory\n"},
        {"no display",
         {},
         KORVENT_SCENE_DIR,
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
         1,
         "korvent: cannot open a window"},
        {"bad option, no display needed",
         {"--scale", "x"},
         KORVENT_SCENE_DIR,
         {{"DISPLAY", ""}},
         2,
         "korvent: --scale needs a whole number from 1 to 16, not \"x\"; usage: korvent "},
        {"help, no display needed",
         {"--help"},
         KORVENT_SCENE_DIR,
         {{"DISPLAY", ""}},
         0,
         "usage: korvent [--scene DIR]"},
        {"version", {"--version"}, KORVENT_SCENE_DIR, {{"DISPLAY", ""}}, 0, "korvent 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [code, said] = run_to_end(c.args, c.directory, c.env);
        EXPECT_EQ(code, c.code);
        // Ours is the one line that starts with the program's name (the
        // display libraries SDL tries may say things of their own).
        EXPECT_TRUE(said.rfind(c.line, 0) == 0 || said.find("\n" + c.line) != std::string::npos)
            << said;
        std::size_t ours = 0;
        for (std::size_t at = said.find("korvent: "); at != std::string::npos;
             at = said.find("korvent: ", at + 1)) {
            ours += at == 0 || said[at - 1] == '\n';
        }
        EXPECT_LE(ours, 1u) << said;
        EXPECT_EQ(e2e::find_window(x, title), 0u);
    }
}
