// korvent --free under a private X server, flown as a player flies it:
// held keys (xdotool keydown / keyup) move and turn the picture, other keys
// do not end it, Escape ends it with 0; the recorded folder checks, covers
// the time flown, went where the keys sent it, keeps clear of the ground
// along the whole replayed path and replays in the demo.
#include "tests/support/folder.h"
#include "tests/support/processes.h"
#include "tests/support/xsession.h"
#include "tests/voxel/flight_support.h"

#include "voxel/flightrecord.h"
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string title = "Korvent Demo";

class FreeFlightEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::start_x(&x)) << "no X server (Xvfb) could be started";
        output = out.file("korvent.out");
    }

    void TearDown() override {
        e2e::stop(demo);
        e2e::stop_x(&x);
    }

    void launch(const std::vector<std::string>& arguments, const std::string& directory) {
        e2e::Launch l;
        l.argv = {KORVENT_PROGRAM};
        l.argv.insert(l.argv.end(), arguments.begin(), arguments.end());
        l.directory = directory;
        l.env = {{"DISPLAY", x.display}, {"SDL_VIDEODRIVER", ""}};
        l.outputFile = output;
        demo = e2e::start(l);
        ASSERT_GT(demo, 0);
    }

    unsigned long wait_for_window() {
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (unsigned long w = e2e::find_window(x, title)) {
                return w;
            }
            if (e2e::wait_exit(demo, 0).has_value()) {
                demo = -1;
                return 0;
            }
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }

    // A screenshot once the window shows a drawn frame.
    e2e::Screenshot drawn(unsigned long window) {
        const auto deadline = Clock::now() + 5s;
        e2e::Screenshot shot;
        while (Clock::now() < deadline) {
            shot = e2e::screenshot(x, window);
            std::size_t lit = 0;
            for (std::uint32_t p : shot.rgb) {
                lit += (p & 0xE0E0E0u) != 0 ? 1 : 0;
            }
            if (shot.width > 0 && lit > shot.rgb.size() * 9 / 10) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return shot;
    }

    void xdotool(const std::vector<std::string>& arguments) {
        ASSERT_EQ(e2e::run_xdotool(x, arguments, 5000), 0) << "xdotool " << arguments.front();
    }

    // Holds a key for the time given.
    void hold(const std::string& key, std::chrono::milliseconds time) {
        xdotool({"keydown", key});
        std::this_thread::sleep_for(time);
        xdotool({"keyup", key});
    }

    // The first screenshot within a few seconds whose width passes the test.
    e2e::Screenshot shot_once(unsigned long window, bool (*wanted)(int width)) {
        const auto deadline = Clock::now() + 3s;
        e2e::Screenshot shot;
        while (Clock::now() < deadline) {
            shot = e2e::screenshot(x, window);
            if (wanted(shot.width)) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return shot;
    }

    static double share_changed(const e2e::Screenshot& a, const e2e::Screenshot& b) {
        if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) {
            return 0;
        }
        std::size_t changed = 0;
        for (std::size_t i = 0; i < a.rgb.size(); ++i) {
            changed += a.rgb[i] != b.rgb[i] ? 1 : 0;
        }
        return static_cast<double>(changed) / static_cast<double>(a.rgb.size());
    }

    e2e::XSession x;
    testsupport::TempDir out;
    pid_t demo = -1;
    std::string output;
};

TEST_F(FreeFlightEndToEnd, HeldKeysFlyItEscapeEndsItAndTheRecordingReplays) {
    const std::string folder = out.file("flight");
    // The window options hold in free flight too: twice the frame here.
    launch({"--free", "--record", folder, "--scale", "2"}, KORVENT_SCENE_DIR);
    const unsigned long window = wait_for_window();
    ASSERT_NE(window, 0u) << e2e::read_file(output);
    const e2e::Screenshot start = drawn(window);
    EXPECT_EQ(start.width, 640);
    EXPECT_EQ(start.height, 480);
    const auto flight_began = Clock::now();

    hold("Up", 1500ms);
    const e2e::Screenshot forward = e2e::screenshot(x, window);
    EXPECT_GT(share_changed(start, forward), 0.1) << "the picture did not move";
    hold("Next", 1500ms); // down to the ground's margin, and along it
    hold("Left", 1200ms);
    const e2e::Screenshot turned = e2e::screenshot(x, window);
    EXPECT_GT(share_changed(forward, turned), 0.1) << "the picture did not turn";

    xdotool({"key", "space"});
    xdotool({"key", "x"});
    EXPECT_FALSE(e2e::wait_exit(demo, 500).has_value()) << "a key that does not steer ended it";

    // Alt+Enter: full screen and back, the flight going on.
    xdotool({"key", "alt+Return"});
    EXPECT_GT(shot_once(window, [](int width) { return width > 640; }).width, 640);
    xdotool({"key", "alt+Return"});
    EXPECT_EQ(shot_once(window, [](int width) { return width == 640; }).width, 640);
    EXPECT_FALSE(e2e::wait_exit(demo, 300).has_value()) << "Alt+Enter ended the flight";

    xdotool({"key", "Escape"});
    const auto escaped = Clock::now();
    const std::optional<int> code = e2e::wait_exit(demo, 3000);
    ASSERT_TRUE(code.has_value()) << "still running after Escape";
    EXPECT_EQ(*code, 0) << e2e::read_file(output);
    demo = -1;
    const std::string said = e2e::read_file(output);
    EXPECT_EQ(said.find("Page Up / R"), said.rfind("Page Up / R")) << said;
    EXPECT_NE(said.find("Page Up / R"), std::string::npos) << said;
    const std::size_t recorded = said.find("korvent: recorded");
    ASSERT_NE(recorded, std::string::npos) << said;
    std::printf("%s", said.substr(recorded).c_str());

    // The folder is an ordinary scene.
    {
        e2e::Launch check;
        check.argv = {KORVENT_TOOL, "check", "--scene", folder};
        check.outputFile = out.file("check.out");
        const pid_t tool = e2e::start(check);
        const std::optional<int> checked = e2e::wait_exit(tool, 10000);
        e2e::stop(tool);
        EXPECT_EQ(checked, 0) << e2e::read_file(out.file("check.out"));
    }

    // Loaded as the demo loads it, and replayed millisecond by millisecond.
    scenetest::init_graphics_once();
    makesintab();
    {
        scenetest::WorkingDirectory inside(folder);
        SceneError error;
        ASSERT_EQ(scene_load("keys2.txt", error), 1) << error.text;
    }
    const std::uint32_t keys = spline->numkeys;
    ASSERT_GE(keys, 2u);
    const std::uint32_t spacing = spline->keys[1].time; // the default, 500 ms
    EXPECT_EQ(spacing, 500u);
    const std::uint32_t covered = (keys - 1) * spacing;
    const auto flown_ms = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(escaped - flight_began).count());
    std::printf("flew about %u ms; recorded %u keys covering %u ms\n", flown_ms, keys, covered);
    // The flight began before the first screenshot, and Escape takes a
    // message's 40 ms to arrive.
    EXPECT_GE(covered + spacing, flown_ms);

    // Where the keys sent it: forward along the first heading, faster, then
    // turned left by about 0.75 units per millisecond held.
    const SplineKey* k = spline->keys;
    const float first_heading = k[0].values[3];
    std::uint32_t straight = 0;
    while (straight + 1 < keys && k[straight + 1].values[3] == first_heading) {
        ++straight;
    }
    ASSERT_GE(straight, 3u) << "it turned before Left was held";
    const double dx = k[straight].values[0] - k[0].values[0];
    const double dy = k[straight].values[1] - k[0].values[1];
    const double course = std::atan2(dy, dx) * 2048.0 / 3.14;
    const double off_course = std::remainder(course - first_heading, 4096.0);
    EXPECT_LT(std::abs(off_course), 40.0)
        << "flew toward " << course << ", heading " << first_heading;
    double fastest = 0;
    for (std::uint32_t i = 1; i < keys; ++i) {
        fastest = std::max(fastest, std::hypot(double{k[i].values[0]} - k[i - 1].values[0],
                                               double{k[i].values[1]} - k[i - 1].values[1]) /
                                        spacing);
    }
    EXPECT_GT(fastest, 900.0) << "Up did not speed it up";
    const double turn = k[keys - 1].values[3] - first_heading;
    EXPECT_GT(turn, 0.75 * 1200 * 0.7) << "Left did not turn it";
    EXPECT_LT(turn, 0.75 * 1200 * 1.4);

    std::int64_t least = INT64_MAX;
    for (std::uint32_t t = 0; t <= covered; ++t) {
        Lenkung(static_cast<std::int32_t>(t));
        least = std::min<std::int64_t>(
            least, zpos - flighttest::ground_ahead(heightmap, xpos, ypos, drehwinkel));
    }
    std::printf("least clearance along the replayed path: %.2f (margin %.2f)\n",
                static_cast<double>(least) / 65536.0, flight_ground_margin / 65536.0);
    EXPECT_GE(least, flight_ground_margin);
    scene_unload();

    // And it replays in the demo, which ends on a key as always.
    launch({}, folder);
    const unsigned long replay = wait_for_window();
    ASSERT_NE(replay, 0u) << e2e::read_file(output);
    drawn(replay);
    xdotool({"key", "space"});
    const std::optional<int> replayed = e2e::wait_exit(demo, 2000);
    ASSERT_TRUE(replayed.has_value()) << "the replay did not end on a key";
    EXPECT_EQ(*replayed, 0) << e2e::read_file(output);
    demo = -1;
}

// A folder of the user's: refused before the window opens, with --force
// too, and left as it was.
TEST_F(FreeFlightEndToEnd, AFolderOfTheUsersIsRefusedBeforeFlyingForcedOrNot) {
    const std::string folder = out.file("taken");
    fs::create_directory(folder);
    fs::create_directory(folder + "/photos");
    std::ofstream(folder + "/notes.txt") << "mine";
    const std::string holds = "korvent: will not replace \"" + folder +
                              "\": it holds \"notes.txt\" and 1 more that this program did not "
                              "write\n";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--free", "--record", folder}, holds},
        {{"--free", "--record", folder, "--force"}, holds},
    };
    for (const Case& c : cases) {
        launch(c.args, KORVENT_SCENE_DIR);
        const std::optional<int> code = e2e::wait_exit(demo, 5000);
        ASSERT_TRUE(code.has_value()) << "it flew into the user's folder";
        EXPECT_EQ(*code, 1);
        demo = -1;
        EXPECT_EQ(e2e::find_window(x, title), 0u);
        EXPECT_EQ(e2e::read_file(output), c.line);
        EXPECT_EQ(testsupport::folder_names(folder),
                  (std::vector<std::string>{"notes.txt", "photos"}));
        EXPECT_EQ(e2e::read_file(folder + "/notes.txt"), "mine");
        EXPECT_TRUE(fs::is_empty(folder + "/photos"));
    }
}

} // namespace
