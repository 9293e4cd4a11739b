// The Windows programs under Wine, driven from Linux: korvent.exe on a
// private X server as a user and a window manager would drive it, and
// korvent-tool.exe against the Linux korvent-tool, which is the reference
// for every frame and camera value.
//
// Run by the windows build's ctest (label e2e), with
//   KORVENT_EXE         korvent.exe
//   KORVENT_TOOL_EXE    korvent-tool.exe
//   KORVENT_LINUX_TOOL  the Linux korvent-tool
//   KORVENT_SCENE_DIR   the bundled scene
//   KORVENT_ZIP         the release zip
//   KORVENT_CYCLES      start/key cycles (default 20; the soak runs 100)
//   KORVENT_WINE_WITHOUT_RANDOMIZATION  1 when ctest starts the driver (and
//                       so Wine) without address randomization, setarch -R
// and Wine's own settings (WINEPREFIX...) in the environment.
#include "tests/support/png_read.h"
#include "tests/support/processes.h"
#include "tests/support/xsession.h"

#include <gtest/gtest.h>
#include <sys/personality.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
// Last: its macros (None, Bool, Status...) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using testsupport::frame_png_pixels;

const std::string title = "Korvent Demo";
constexpr int frame_width = 320;
constexpr int frame_height = 240;
constexpr std::size_t frame_bytes = frame_width * frame_height * 2;

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

long long since(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A directory of its own for one test, removed at the end.
struct Scratch {
    fs::path path;
    Scratch() {
        path =
            fs::temp_directory_path() / ("korvent-wine-" + std::to_string(getpid()) + "-" +
                                         std::to_string(Clock::now().time_since_epoch().count()));
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Runs a program to its end; its exit code (or nothing after the deadline)
// and everything it wrote.
struct Ran {
    std::optional<int> code;
    std::string output;
};

Ran run(const std::vector<std::string>& argv, const fs::path& outputFile, int timeoutMs = 60000) {
    e2e::Launch l;
    l.argv = argv;
    l.outputFile = outputFile.string();
    const pid_t child = e2e::start(l);
    Ran ran;
    if (child <= 0) {
        return ran;
    }
    ran.code = e2e::wait_exit(child, timeoutMs);
    e2e::stop(child);
    ran.output = e2e::read_file(l.outputFile);
    return ran;
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wine gives a Unix path as Z: followed by the path, with backslashes.
std::string windows_path(const fs::path& path) {
    std::string text = "Z:" + fs::absolute(path).string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// ---- How Wine is started ------------------------------------------------------

// The Wine processes the driver starts inherit its settings: without address
// randomization, so that the loader's heap never lands on a page Windows
// keeps at a fixed address, which ends a start at once, now and then.
TEST(WineLaunch, WineStartsWithoutAddressRandomization) {
    if (setting("KORVENT_WINE_WITHOUT_RANDOMIZATION") != "1") {
        GTEST_SKIP() << "this system does not let setarch -R start the driver";
    }
    std::ifstream file("/proc/self/personality");
    unsigned long flags = 0;
    ASSERT_TRUE(file >> std::hex >> flags) << "no /proc/self/personality";
    EXPECT_NE(flags & ADDR_NO_RANDOMIZE, 0u) << std::hex << flags;
}

// ---- The demo on a private X server ------------------------------------------

class WineDemo : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(setting("KORVENT_EXE").empty()) << "KORVENT_EXE is not set";
        ASSERT_TRUE(e2e::start_x(&x)) << "no X server (Xvfb) could be started";
        output = scratch.path / "demo.out";
    }

    void TearDown() override {
        e2e::stop(demo);
        e2e::stop_x(&x);
    }

    // argv: how Wine is asked to start the program (default: directly).
    void launch(const fs::path& directory, std::vector<std::string> argv = {}) {
        e2e::Launch l;
        l.argv = argv.empty() ? std::vector<std::string>{"wine", setting("KORVENT_EXE")} : argv;
        l.directory = directory.string();
        l.env = {{"DISPLAY", x.display}};
        l.outputFile = output.string();
        started = Clock::now();
        demo = e2e::start(l);
        ASSERT_GT(demo, 0);
    }

    // The window once it shows (0 if the program ended first or it never
    // came); found is when it was first seen.
    unsigned long wait_for_window(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            const unsigned long w = e2e::find_window(x, title);
            if (w != 0 && viewable(w)) {
                found = Clock::now();
                return w;
            }
            if (std::optional<int> code = e2e::wait_exit(demo, 0)) {
                endedWith = code;
                demo = -1;
                return 0;
            }
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }

    // Mapped on the screen: only such a window can take the focus.
    bool viewable(unsigned long window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x.connection, window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    void xdotool(const std::vector<std::string>& arguments) {
        ASSERT_EQ(e2e::run_xdotool(x, arguments, 10000), 0) << "xdotool " << arguments[0];
    }

    // The window is unmanaged under a bare X server: it gets the keyboard
    // only when focused.
    void press_key(unsigned long window) {
        xdotool({"windowfocus", "--sync", std::to_string(window)});
        xdotool({"key", "--window", std::to_string(window), "space"});
    }

    std::optional<int> wait_end(int timeoutMs) {
        std::optional<int> code = e2e::wait_exit(demo, timeoutMs);
        if (code) {
            demo = -1;
        }
        return code;
    }

    Scratch scratch;
    e2e::XSession x;
    fs::path output;
    pid_t demo = -1;
    Clock::time_point started;
    Clock::time_point found;
    std::optional<int> endedWith;
};

// The screenshot's pixels as RGB565, which every channel's top bits keep
// whatever way the server widened them.
std::vector<std::uint16_t> as_rgb565(const e2e::Screenshot& shot) {
    std::vector<std::uint16_t> out;
    out.reserve(shot.rgb.size());
    for (std::uint32_t p : shot.rgb) {
        out.push_back(static_cast<std::uint16_t>((((p >> 16) & 0xFF) >> 3) << 11 |
                                                 (((p >> 8) & 0xFF) >> 2) << 5 | (p & 0xFF) >> 3));
    }
    return out;
}

// Whether a raw frame, cut to the client area at its top left, is the
// screenshot.
bool frame_is_shot(const std::vector<std::uint8_t>& raw, const std::vector<std::uint16_t>& shot,
                   int width, int height) {
    if (raw.size() != frame_bytes) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * frame_width + x) * 2;
            const auto pixel = static_cast<std::uint16_t>(raw[at] | raw[at + 1] << 8);
            if (pixel != shot[static_cast<std::size_t>(y) * width + x]) {
                return false;
            }
        }
    }
    return true;
}

// The first millisecond in [from, to] whose Linux frame is the screenshot,
// rendered in slices so that few frame files exist at once.
std::optional<long long> matching_time(const std::vector<std::uint16_t>& shot, int width,
                                       int height, long long from, long long to,
                                       const fs::path& work) {
    constexpr long long slice = 100;
    for (long long first = from; first <= to; first += slice) {
        const long long last = std::min(to, first + slice - 1);
        const fs::path dir = work / ("frames-" + std::to_string(first));
        fs::create_directories(dir);
        const Ran ran =
            run({setting("KORVENT_LINUX_TOOL"), "render", "--scene", setting("KORVENT_SCENE_DIR"),
                 "--format", "raw", "--out", (dir / "%05d.raw").string(),
                 std::to_string(first) + ":" + std::to_string(last) + ":1"},
                work / "render.out");
        if (ran.code != 0) {
            ADD_FAILURE() << "the Linux tool could not render: " << ran.output;
            return std::nullopt;
        }
        for (long long t = first; t <= last; ++t) {
            char name[32];
            std::snprintf(name, sizeof name, "%05lld.raw", t - first);
            if (frame_is_shot(read_bytes(dir / name), shot, width, height)) {
                return t;
            }
        }
        fs::remove_all(dir);
    }
    return std::nullopt;
}

// Every scale-th pixel of every scale-th row: the frame under a whole scale.
std::vector<std::uint16_t> unscaled(const std::vector<std::uint16_t>& shot, int width, int scale,
                                    int frameWidth, int frameHeight) {
    std::vector<std::uint16_t> out;
    out.reserve(static_cast<std::size_t>(frameWidth) * frameHeight);
    for (int y = 0; y < frameHeight; ++y) {
        for (int x = 0; x < frameWidth; ++x) {
            out.push_back(shot[static_cast<std::size_t>(y * scale) * width + x * scale]);
        }
    }
    return out;
}

// Without options the fixed window's client area under a bare X
// server is 314 x 233, the frame cut at the right and bottom; with --scale 2
// it is the whole frame at twice its size.
TEST_F(WineDemo, WindowShowsTheLinuxToolsFrameForItsTime) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int scale, width, height, compareWidth, compareHeight;
    };
    const Case cases[] = {{"without options", {}, 1, 314, 233, 314, 233},
                          {"--scale 2", {"--scale", "2"}, 2, 640, 480, 320, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {"wine", setting("KORVENT_EXE")};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        launch(setting("KORVENT_SCENE_DIR"), argv);
        const unsigned long window = wait_for_window(20s);
        ASSERT_NE(window, 0u) << "no window; output: " << e2e::read_file(output);
        std::this_thread::sleep_for(300ms);
        std::optional<long long> time;
        long long from = 0, to = 0;
        // A shot taken while the frame is being copied out could mix two
        // frames; a few tries settle it.
        for (int attempt = 0; attempt < 3 && !time; ++attempt) {
            const auto before = Clock::now();
            const e2e::Screenshot shot = e2e::screenshot(x, window);
            const auto after = Clock::now();
            ASSERT_EQ(shot.width, c.width);
            ASSERT_EQ(shot.height, c.height);
            // The render thread starts after the window is shown, and the
            // frame on screen is a recent one.
            from = std::max(0LL, since(found, before) - 500);
            to = since(found, after) + 300;
            time = matching_time(
                unscaled(as_rgb565(shot), shot.width, c.scale, c.compareWidth, c.compareHeight),
                c.compareWidth, c.compareHeight, from, to, scratch.path);
        }
        EXPECT_TRUE(time.has_value()) << "the window shows no frame of the Linux tool between "
                                      << from << " and " << to << " ms";
        press_key(window);
        EXPECT_EQ(wait_end(5000), 0);
        e2e::stop(demo); // should it still run, before the next case
        demo = -1;
    }
}

// korvent.exe --detail through the real 32-bit DIB: with a scene whose one
// key holds the camera still, the window shows the Linux tool's detail
// frame of its client size, pixel for pixel.
TEST_F(WineDemo, DetailShowsTheLinuxToolsDetailFrameOfTheClientSize) {
    const fs::path scene = scratch.path / "still";
    fs::create_directories(scene);
    for (const char* name : {"colormap.bmp", "heightmap.bmp", "sky.BMP"}) {
        fs::copy_file(fs::path(setting("KORVENT_SCENE_DIR")) / name, scene / name);
    }
    std::ofstream(scene / "keys2.txt") << "colormap.bmp\nheightmap.bmp\n1\n1000\n"
                                       << "8388608 8388608 15000000 1500 90\n";
    const fs::path raw = scratch.path / "detail.raw";
    const Ran ran = run({setting("KORVENT_LINUX_TOOL"), "render", "--scene", scene.string(),
                         "--size", "640x480", "--format", "raw", "--out", raw.string(), "0"},
                        scratch.path / "render.out");
    ASSERT_EQ(ran.code, 0) << ran.output;
    const std::vector<std::uint8_t> frame = read_bytes(raw);
    ASSERT_EQ(frame.size(), std::size_t{640 * 480 * 3});
    launch(scene, {"wine", setting("KORVENT_EXE"), "--detail", "--scale", "2"});
    const unsigned long window = wait_for_window(20s);
    ASSERT_NE(window, 0u) << "no window; output: " << e2e::read_file(output);
    std::size_t misses = frame.size();
    const auto deadline = Clock::now() + 10s;
    while (misses != 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        const e2e::Screenshot shot = e2e::screenshot(x, window);
        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.height, 480);
        misses = 0;
        for (std::size_t i = 0; i < shot.rgb.size(); ++i) {
            const std::uint32_t want = std::uint32_t{frame[3 * i]} << 16 |
                                       std::uint32_t{frame[3 * i + 1]} << 8 | frame[3 * i + 2];
            misses += (shot.rgb[i] & 0xFFFFFFu) != want;
        }
    }
    EXPECT_EQ(misses, 0u) << "pixels unlike the Linux tool's detail frame";
    press_key(window);
    EXPECT_EQ(wait_end(5000), 0);
}

TEST_F(WineDemo, KeyPressEndsWithCodeZero) {
    launch(setting("KORVENT_SCENE_DIR"));
    const unsigned long window = wait_for_window(20s);
    ASSERT_NE(window, 0u) << "no window; output: " << e2e::read_file(output);
    press_key(window);
    const std::optional<int> code = wait_end(5000);
    ASSERT_TRUE(code.has_value()) << "still running 5 s after the key";
    EXPECT_EQ(*code, 0);
}

// Each class of key as Windows posts it (the Linux window's test,
// tests/e2e/e2e_test.cpp, presses the same): a WM_KEYDOWN ends the flight, a
// system key does not. Print Screen is left out: Wine posts a key-down for
// it, where Windows keeps it for the screenshot.
TEST_F(WineDemo, KeysEndItWhereWindowsPostsAKeyDown) {
    struct Case {
        const char* key; // as xdotool names it
        bool ends;
    };
    const Case cases[] = {{"Alt_L", false}, {"Shift_L", true}, {"Control_L", true}, {"F5", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        launch(setting("KORVENT_SCENE_DIR"));
        const unsigned long window = wait_for_window(20s);
        ASSERT_NE(window, 0u) << "no window; output: " << e2e::read_file(output);
        xdotool({"windowfocus", "--sync", std::to_string(window)});
        xdotool({"key", "--window", std::to_string(window), c.key});
        const std::optional<int> code = wait_end(c.ends ? 5000 : 1000);
        EXPECT_EQ(code.has_value(), c.ends);
        if (!code.has_value()) {
            press_key(window);
            EXPECT_EQ(wait_end(5000), 0);
        }
        e2e::stop(demo); // should it still run, before the next case
        demo = -1;
    }
}

// Two keys at once: the second reaches the window procedure before the quit
// message is taken, and runs the shutdown again, harmlessly.
TEST_F(WineDemo, TwoKeysAtOnceEndItWithCodeZero) {
    launch(setting("KORVENT_SCENE_DIR"));
    const unsigned long window = wait_for_window(20s);
    ASSERT_NE(window, 0u) << "no window; output: " << e2e::read_file(output);
    xdotool({"windowfocus", "--sync", std::to_string(window)});
    xdotool({"key", "--window", std::to_string(window), "--delay", "5", "space", "Return"});
    const std::optional<int> code = wait_end(5000);
    ASSERT_TRUE(code.has_value()) << "still running 5 s after the keys";
    EXPECT_EQ(*code, 0);
}

TEST_F(WineDemo, CloseRequestEndsWithCodeZero) {
    launch(setting("KORVENT_SCENE_DIR"));
    const unsigned long window = wait_for_window(20s);
    ASSERT_NE(window, 0u) << "no window; output: " << e2e::read_file(output);
    std::this_thread::sleep_for(300ms);
    e2e::request_close(x, window);
    const std::optional<int> code = wait_end(10000);
    ASSERT_TRUE(code.has_value()) << "still running 10 s after the close request";
    EXPECT_EQ(*code, 0);
}

// Started from a shell or from cmd it says why on that console; started as
// a double click starts it (the shell's start, no console) it says nothing.
TEST_F(WineDemo, WithoutTheSceneFileItEndsWithCodeOneAndNoWindow) {
    const fs::path empty = scratch.path / "empty";
    fs::create_directories(empty);
    const std::string exe = setting("KORVENT_EXE");
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        bool says_why;
    };
    const Case cases[] = {
        {"directly", {"wine", exe}, true},
        {"from cmd", {"wine", "cmd", "/c", windows_path(exe)}, true},
        {"as a double click", {"wine", "start", "/wait", "/unix", exe}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endedWith.reset();
        launch(empty, c.argv);
        EXPECT_EQ(wait_for_window(15s), 0u) << "a window appeared";
        const std::optional<int> code = demo > 0 ? wait_end(15000) : endedWith;
        ASSERT_TRUE(code.has_value()) << "still running without its scene";
        EXPECT_EQ(*code, 1);
        const std::string said = e2e::read_file(output);
        EXPECT_EQ(said.find("keys2.txt") != std::string::npos, c.says_why) << said;
    }
}

TEST_F(WineDemo, RepeatedStartsAndKeysAllEndWithCodeZero) {
    const int cycles =
        setting("KORVENT_CYCLES").empty() ? 20 : std::stoi(setting("KORVENT_CYCLES"));
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        launch(setting("KORVENT_SCENE_DIR"));
        const unsigned long window = wait_for_window(20s);
        ASSERT_NE(window, 0u) << "no window; output: " << e2e::read_file(output);
        press_key(window);
        const std::optional<int> code = wait_end(10000);
        ASSERT_TRUE(code.has_value()) << "still running 10 s after the key";
        ASSERT_EQ(*code, 0);
        // The window of this run is gone before the next one starts.
        const auto deadline = Clock::now() + 5s;
        while (e2e::find_window(x, title) != 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
    }
}

// The release zip, unpacked: korvent.exe flies when started in its own
// folder, as a double click starts it, and korvent-tool.exe finds the scene
// beside itself.
TEST_F(WineDemo, TheZipsProgramsFindTheSceneBesideThem) {
    ASSERT_FALSE(setting("KORVENT_ZIP").empty()) << "KORVENT_ZIP is not set";
    const fs::path unpacked = scratch.path / "unpacked";
    fs::create_directories(unpacked);
    e2e::Launch unzip;
    unzip.argv = {"cmake", "-E", "tar", "xf", setting("KORVENT_ZIP")};
    unzip.directory = unpacked.string();
    const pid_t unzipping = e2e::start(unzip);
    ASSERT_EQ(e2e::wait_exit(unzipping, 30000), 0) << setting("KORVENT_ZIP");
    const fs::path folder = unpacked / fs::path(setting("KORVENT_ZIP")).stem();
    for (const char* name : {"korvent.exe", "korvent-tool.exe", "keys2.txt", "colormap.bmp",
                             "heightmap.bmp", "sky.BMP", "README.txt", "LICENSE.txt"}) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }

    const Ran checked =
        run({"wine", (folder / "korvent-tool.exe").string(), "check"}, scratch.path / "check.out");
    EXPECT_EQ(checked.code, 0) << checked.output;

    launch(folder, {"wine", "start", "/wait", "/unix", (folder / "korvent.exe").string()});
    const unsigned long window = wait_for_window(20s);
    ASSERT_NE(window, 0u) << "no window; output: " << e2e::read_file(output);
    std::this_thread::sleep_for(500ms);
    const e2e::Screenshot shot = e2e::screenshot(x, window);
    std::size_t lit = 0;
    for (std::uint32_t p : shot.rgb) {
        lit += p != 0 ? 1 : 0;
    }
    EXPECT_GT(lit, shot.rgb.size() * 9 / 10) << "the window stays black";
    press_key(window);
    EXPECT_EQ(wait_end(5000), 0);
}

// ---- korvent-tool.exe against the Linux tool -----------------------------------

// Scenes for the comparison: the bundled one, generated ones, and one whose
// keys are decimals that only a correctly rounding reader reads right.
struct ToolScenes {
    Scratch scratch;
    std::vector<fs::path> dirs;
};

// Decimals near the midpoints between neighbouring floats at the scale of
// the camera values, with signs, exponents and many digits.
std::string awkward_number(std::mt19937_64& random, double base) {
    const float near = static_cast<float>(base);
    const float next = std::nextafter(near, 1e30f);
    const double midpoint = (static_cast<double>(near) + static_cast<double>(next)) / 2;
    const double offsets[] = {0.0, 1e-9, -1e-9, 1e-12, -1e-12};
    const double value = midpoint + offsets[random() % 5] * std::abs(midpoint);
    char text[64];
    switch (random() % 4) {
    case 0:
        std::snprintf(text, sizeof text, "%.25g", value);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%+.17e", value);
        break;
    case 2:
        std::snprintf(text, sizeof text, "%.12f", value);
        break;
    default:
        std::snprintf(text, sizeof text, "%.9g", value);
        break;
    }
    return text;
}

void write_awkward_scene(const fs::path& dir, const fs::path& pictures) {
    fs::create_directories(dir);
    for (const char* name : {"colormap.bmp", "heightmap.bmp", "sky.BMP"}) {
        fs::copy_file(pictures / name, dir / name, fs::copy_options::overwrite_existing);
    }
    std::mt19937_64 random(11);
    std::ofstream keys(dir / "keys2.txt", std::ios::binary);
    keys << "colormap.bmp\nheightmap.bmp\n40\n733\n";
    for (int k = 0; k < 40; ++k) {
        const double x = 200000.0 + 61237.3 * k + static_cast<double>(random() % 9000);
        const double y = 1400000.0 - 31234.7 * k + static_cast<double>(random() % 9000);
        const double z = 9200000.0 + static_cast<double>(random() % 40000);
        const double heading = -900.0 + 17.37 * k;
        const double horizon = 90.0 + static_cast<double>(random() % 10) + 0.5;
        keys << awkward_number(random, x) << ' ' << awkward_number(random, y) << '\t'
             << awkward_number(random, z) << "  " << awkward_number(random, heading) << ' '
             << awkward_number(random, horizon) << (k % 3 == 0 ? "\r\n" : "\n");
    }
}

class WineTool : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scenes = new ToolScenes;
        scenes->dirs.push_back(setting("KORVENT_SCENE_DIR"));
        for (const char* seed : {"7", "20261224"}) {
            const fs::path dir = scenes->scratch.path / ("gen-" + std::string(seed));
            const Ran made = run({setting("KORVENT_LINUX_TOOL"), "gen", "--seed", seed,
                                  "--duration", "30", "--out", dir.string()},
                                 scenes->scratch.path / "gen.out");
            ASSERT_EQ(made.code, 0) << made.output;
            scenes->dirs.push_back(dir);
        }
        const fs::path awkward = scenes->scratch.path / "awkward";
        write_awkward_scene(awkward, setting("KORVENT_SCENE_DIR"));
        scenes->dirs.push_back(awkward);
    }

    static void TearDownTestSuite() {
        delete scenes;
        scenes = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(setting("KORVENT_TOOL_EXE").empty()) << "KORVENT_TOOL_EXE is not set";
        ASSERT_FALSE(setting("KORVENT_LINUX_TOOL").empty()) << "KORVENT_LINUX_TOOL is not set";
    }

    static ToolScenes* scenes;
};

ToolScenes* WineTool::scenes = nullptr;

// Times of the comparison: whole and fractional milliseconds, a range with a
// step that is no binary fraction, before the start and past the end.
const std::vector<std::string> camera_times = {
    "0", "1", "-40", "12.25", "0.1", "999.9", "0:50000:97.3", "1000.0000001", "65536", "10000000"};

std::string without_carriage_returns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

TEST_F(WineTool, CameraValuesAreTheLinuxToolsBitForBit) {
    for (const fs::path& dir : scenes->dirs) {
        SCOPED_TRACE(dir.string());
        std::vector<std::string> linux_args = {setting("KORVENT_LINUX_TOOL"), "camera", "--scene",
                                               dir.string()};
        std::vector<std::string> wine_args = {"wine", setting("KORVENT_TOOL_EXE"), "camera",
                                              "--scene", windows_path(dir)};
        for (const std::string& t : camera_times) {
            linux_args.push_back(t);
            wine_args.push_back(t);
        }
        const Ran expected = run(linux_args, scenes->scratch.path / "linux.out");
        const Ran got = run(wine_args, scenes->scratch.path / "wine.out");
        ASSERT_EQ(expected.code, 0) << expected.output;
        EXPECT_EQ(got.code, 0) << got.output;
        EXPECT_GT(expected.output.size(), 1000u);
        // Windows ends its console lines with CR LF.
        EXPECT_EQ(without_carriage_returns(got.output), expected.output);
    }
}

// Frames in sequence into the same buffer, as the demo draws them; on
// Windows once on one thread and once spread over three (--jobs).
TEST_F(WineTool, RawFramesAreTheLinuxToolsBitForBit) {
    const std::vector<std::string> times = {"0:30000:1234.5", "-10", "7.75", "1000000000"};
    for (const fs::path& dir : scenes->dirs) {
        SCOPED_TRACE(dir.string());
        const fs::path linux_out = scenes->scratch.path / "linux-frames";
        fs::remove_all(linux_out);
        fs::create_directories(linux_out);
        std::vector<std::string> linux_args = {setting("KORVENT_LINUX_TOOL"),
                                               "render",
                                               "--scene",
                                               dir.string(),
                                               "--format",
                                               "raw",
                                               "--out",
                                               (linux_out / "%03d.raw").string()};
        linux_args.insert(linux_args.end(), times.begin(), times.end());
        const Ran expected = run(linux_args, scenes->scratch.path / "linux.out");
        ASSERT_EQ(expected.code, 0) << expected.output;
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs);
            const fs::path wine_out = scenes->scratch.path / "wine-frames";
            fs::remove_all(wine_out);
            fs::create_directories(wine_out);
            std::vector<std::string> wine_args = {"wine",
                                                  setting("KORVENT_TOOL_EXE"),
                                                  "render",
                                                  "--jobs",
                                                  jobs,
                                                  "--scene",
                                                  windows_path(dir),
                                                  "--format",
                                                  "raw",
                                                  "--out",
                                                  windows_path(wine_out) + "\\%03d.raw"};
            wine_args.insert(wine_args.end(), times.begin(), times.end());
            const Ran got = run(wine_args, scenes->scratch.path / "wine.out");
            ASSERT_EQ(got.code, 0) << got.output;
            std::size_t compared = 0;
            for (const auto& entry : fs::directory_iterator(linux_out)) {
                const fs::path name = entry.path().filename();
                EXPECT_EQ(read_bytes(wine_out / name), read_bytes(entry.path())) << name;
                ++compared;
            }
            EXPECT_EQ(compared, 28u);
            EXPECT_EQ(std::distance(fs::directory_iterator(wine_out), fs::directory_iterator{}),
                      28);
        }
    }
}

TEST_F(WineTool, PngFramesHoldTheLinuxToolsPixels) {
    const fs::path dir = scenes->dirs.back();
    const fs::path linux_out = scenes->scratch.path / "linux-png";
    const fs::path wine_out = scenes->scratch.path / "wine-png";
    fs::create_directories(linux_out);
    fs::create_directories(wine_out);
    const Ran expected = run({setting("KORVENT_LINUX_TOOL"), "render", "--scene", dir.string(),
                              "--out", (linux_out / "%d.png").string(), "0:20000:5000"},
                             scenes->scratch.path / "linux.out");
    const Ran got =
        run({"wine", setting("KORVENT_TOOL_EXE"), "render", "--scene", windows_path(dir), "--out",
             windows_path(wine_out) + "\\%d.png", "0:20000:5000"},
            scenes->scratch.path / "wine.out");
    ASSERT_EQ(expected.code, 0) << expected.output;
    ASSERT_EQ(got.code, 0) << got.output;
    for (int i = 0; i < 5; ++i) {
        const std::string name = std::to_string(i) + ".png";
        // The files differ in their bytes (another encoder), never in their pixels.
        const std::vector<std::uint8_t> want = frame_png_pixels((linux_out / name).string());
        EXPECT_EQ(want.size(), static_cast<std::size_t>(frame_width * frame_height * 3)) << name;
        EXPECT_EQ(frame_png_pixels((wine_out / name).string()), want) << name;
    }
}

// korvent-tool import reads PNGs with stb on Windows, libpng on Linux: the
// scene it writes is the same, byte for byte.
TEST_F(WineTool, ImportWritesTheLinuxToolsScene) {
    const fs::path work = scenes->scratch.path / "import";
    fs::create_directories(work);
    for (const char* time : {"3000", "9000"}) {
        const Ran made = run({setting("KORVENT_LINUX_TOOL"), "render", "--out",
                              (work / (std::string(time) + ".png")).string(), time},
                             work / "render.out");
        ASSERT_EQ(made.code, 0) << made.output;
    }
    const Ran expected =
        run({setting("KORVENT_LINUX_TOOL"), "import", "--height", (work / "3000.png").string(),
             "--colour", (work / "9000.png").string(), "--out", (work / "linux").string()},
            work / "linux.out");
    const Ran got = run({"wine", setting("KORVENT_TOOL_EXE"), "import", "--height",
                         windows_path(work / "3000.png"), "--colour",
                         windows_path(work / "9000.png"), "--out", windows_path(work / "wine")},
                        work / "wine.out");
    ASSERT_EQ(expected.code, 0) << expected.output;
    ASSERT_EQ(got.code, 0) << got.output;
    for (const char* name : {"keys2.txt", "colormap.bmp", "heightmap.bmp", "sky.BMP"}) {
        const std::vector<std::uint8_t> want = read_bytes(work / "linux" / name);
        EXPECT_FALSE(want.empty()) << name;
        EXPECT_EQ(read_bytes(work / "wine" / name), want) << name;
    }
}

// The Windows writer by the same rule: a folder of the user's is refused,
// forced or not, and left as it was; a scene folder of its own is replaced
// whole (moved aside and the new one moved in, Windows having no exchange
// of two folders) with the Linux tool's bytes.
TEST_F(WineTool, GenReplacesOnlyAFolderOfItsOwnAndThatWhole) {
    const fs::path work = scenes->scratch.path / "replace";
    const fs::path users = work / "users";
    fs::create_directories(users / "photos");
    std::ofstream(users / "notes.txt") << "mine";
    const std::vector<std::string> gen = {
        "wine", setting("KORVENT_TOOL_EXE"), "gen", "--seed", "7", "--duration", "10", "--out"};
    for (const bool force : {false, true}) {
        std::vector<std::string> args = gen;
        args.push_back(windows_path(users));
        if (force) {
            args.push_back("--force");
        }
        const Ran refused = run(args, work / "refused.out");
        EXPECT_EQ(refused.code, 1) << refused.output;
        EXPECT_NE(refused.output.find("will not replace"), std::string::npos) << refused.output;
        EXPECT_EQ(read_bytes(users / "notes.txt"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
        EXPECT_TRUE(fs::is_empty(users / "photos"));
        std::size_t held = 0;
        for (const auto& entry : fs::directory_iterator(users)) {
            held += entry.path().filename() == "notes.txt" || entry.path().filename() == "photos";
        }
        EXPECT_EQ(held, 2u);
    }

    const fs::path linux_scene = work / "linux";
    const Ran expected = run({setting("KORVENT_LINUX_TOOL"), "gen", "--seed", "7", "--duration",
                              "10", "--out", linux_scene.string()},
                             work / "linux.out");
    ASSERT_EQ(expected.code, 0) << expected.output;
    const fs::path mine = work / "mine";
    fs::create_directories(mine);
    std::ofstream(mine / "keys2.txt") << "old-colour.bmp old-height.bmp 2 500\n";
    std::ofstream(mine / "old-colour.bmp") << "old";
    std::vector<std::string> args = gen;
    args.push_back(windows_path(mine));
    args.push_back("--force");
    const Ran replaced = run(args, work / "replaced.out");
    ASSERT_EQ(replaced.code, 0) << replaced.output;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mine)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"colormap.bmp", "heightmap.bmp", "keys2.txt", "sky.BMP"}));
    for (const std::string& name : names) {
        EXPECT_EQ(read_bytes(mine / name), read_bytes(linux_scene / name)) << name;
    }
    std::size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(work)) {
        beside += entry.path().filename().string().rfind(".korvent-", 0) == 0;
    }
    EXPECT_EQ(beside, 0u);
}

// Ctrl+C (Wine hands a SIGINT to the program as the console's Ctrl+C event)
// in the middle of a long render: the frames finished stay, complete; no
// temporary is left; the exit code is 130.
TEST_F(WineTool, CtrlCDuringARenderLeavesNoTemporaryAndEndsWith130) {
    const fs::path work = scenes->scratch.path / "ctrl-c";
    fs::create_directories(work);
    e2e::Launch l;
    l.argv = {"wine",
              setting("KORVENT_TOOL_EXE"),
              "render",
              "--scene",
              windows_path(setting("KORVENT_SCENE_DIR")),
              "--quiet",
              "--out",
              windows_path(work) + "\\fr-%06d.png",
              "0:900000:10"};
    l.outputFile = (scenes->scratch.path / "ctrl-c.out").string();
    const pid_t child = e2e::start(l);
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(work / "fr-000001.png") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(work / "fr-000001.png")) << e2e::read_file(l.outputFile);
    kill(child, SIGINT);
    const std::optional<int> code = e2e::wait_exit(child, 30000);
    e2e::stop(child);
    ASSERT_TRUE(code.has_value()) << "it did not end";
    EXPECT_EQ(*code, 130);
    std::size_t frames = 0;
    for (const auto& entry : fs::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name[0], '.') << "left " << name;
        EXPECT_EQ(frame_png_pixels(entry.path().string()).size(), std::size_t{320 * 240 * 3})
            << name;
        ++frames;
    }
    EXPECT_LT(frames, 90001u);
}

} // namespace
