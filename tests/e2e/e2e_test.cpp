// The real program under a private X server, used as a user and a window
// manager would use it: it opens "Korvent Demo", the flight shows and moves,
// a key press or a close request ends it with code 0, Alt keys and F10 do
// not; without its scene or without a display it ends with code 1 and no
// window.
#include "tests/support/processes.h"
#include "tests/support/xsession.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string title = "Korvent Demo";

struct Region {
    double red = 0, green = 0, blue = 0;
    double lit = 0; // share of pixels that are not black

    double brightness() const { return (red + green + blue) / 3; }
};

Region measure(const e2e::Screenshot& shot, int firstRow, int endRow) {
    Region r;
    double count = 0;
    for (int y = firstRow; y < endRow; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            std::uint32_t p = shot.at(x, y);
            double red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
            r.red += red;
            r.green += green;
            r.blue += blue;
            r.lit += (red > 24 || green > 24 || blue > 24) ? 1 : 0;
            count += 1;
        }
    }
    if (count > 0) {
        r.red /= count;
        r.green /= count;
        r.blue /= count;
        r.lit /= count;
    }
    return r;
}

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::start_x(&x)) << "no X server (Xvfb) could be started";
        output = ::testing::TempDir() + "korvent-e2e-" + std::to_string(getpid()) + ".out";
    }

    void TearDown() override {
        e2e::stop(demo);
        e2e::stop_x(&x);
        std::remove(output.c_str());
    }

    void launch(const std::string& directory,
                std::vector<std::pair<std::string, std::string>> env = {},
                std::vector<std::string> setEmpty = {}) {
        e2e::Launch l;
        l.argv = {KORVENT_PROGRAM};
        l.directory = directory;
        l.env = {{"DISPLAY", x.display}, {"SDL_VIDEODRIVER", ""}};
        l.env.insert(l.env.end(), env.begin(), env.end());
        l.setEmpty = std::move(setEmpty);
        l.outputFile = output;
        demo = e2e::start(l);
        ASSERT_GT(demo, 0);
    }

    // Waits for the window; 0 if it did not come (or the program ended).
    unsigned long wait_for_window(std::chrono::milliseconds limit) {
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (unsigned long w = e2e::find_window(x, title)) {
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

    e2e::Screenshot shot_when_drawn(unsigned long window) {
        auto deadline = Clock::now() + 5s;
        e2e::Screenshot shot;
        while (Clock::now() < deadline) {
            shot = e2e::screenshot(x, window);
            if (shot.width > 0 && measure(shot, 0, shot.height).lit > 0.9) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return shot;
    }

    void press(const std::string& key) {
        ASSERT_EQ(e2e::run_xdotool(x, {"key", key}, 5000), 0) << "xdotool key " << key;
    }

    // Ends the run with a key press and expects code 0 within a second of
    // the key reaching the server (xdotool's own start-up, which a loaded
    // machine can stretch, is not the program's time).
    void end_with_key() {
        press("space");
        auto pressed = Clock::now();
        std::optional<int> code = e2e::wait_exit(demo, 1000);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed);
        ASSERT_TRUE(code.has_value()) << "still running a second after the key press";
        EXPECT_EQ(*code, 0) << e2e::read_file(output);
        EXPECT_LE(took.count(), 1000);
        demo = -1;
    }

    e2e::XSession x;
    pid_t demo = -1;
    std::optional<int> endedWith; // set when the program ended while awaited
    std::string output;
};

} // namespace

TEST_F(EndToEnd, ShowsTheFlightInItsWindowAndEndsOnAKeyPress) {
    launch(KORVENT_SCENE_DIR);
    unsigned long window = wait_for_window(10s);
    ASSERT_NE(window, 0u) << e2e::read_file(output);

    e2e::Screenshot first = shot_when_drawn(window);
    // The fixed window's client area: 320 wide less a 3-pixel frame at each
    // side, 240 high less the frame and the caption's border line.
    ASSERT_EQ(first.width, 314) << e2e::read_file(output);
    ASSERT_EQ(first.height, 233);
    Region whole = measure(first, 0, first.height);
    Region top = measure(first, 0, 30);
    Region bottom = measure(first, first.height - 60, first.height);
    EXPECT_GT(whole.lit, 0.95) << "mostly black";
    // Sky above: bright and blue; terrain below: darker, and not blue.
    EXPECT_GT(top.blue, top.red) << "top " << top.red << " " << top.green << " " << top.blue;
    EXPECT_GT(top.brightness(), bottom.brightness());
    EXPECT_LT(bottom.blue, bottom.green)
        << "bottom " << bottom.red << " " << bottom.green << " " << bottom.blue;

    // It flies: a later picture differs.
    std::this_thread::sleep_for(500ms);
    e2e::Screenshot later = e2e::screenshot(x, window);
    ASSERT_EQ(later.rgb.size(), first.rgb.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < first.rgb.size(); ++i) {
        changed += first.rgb[i] != later.rgb[i] ? 1 : 0;
    }
    EXPECT_GT(changed, first.rgb.size() / 10) << "the picture does not move";

    // Its icon for the window manager: the packaged 48 x 48 picture, opaque
    // in the middle, its rounded corners clear.
    const std::vector<unsigned long> icon = e2e::icon_of(x, window);
    ASSERT_EQ(icon.size(), 2u + 48u * 48u);
    EXPECT_EQ(icon[0], 48u);
    EXPECT_EQ(icon[1], 48u);
    const auto alpha = [](unsigned long argb) { return (argb & 0xFFFFFFFFu) >> 24; };
    EXPECT_EQ(alpha(icon[2 + 24 * 48 + 24]), 0xFFu);
    EXPECT_EQ(alpha(icon[2]), 0u);

    end_with_key();
}

TEST_F(EndToEnd, CloseRequestEndsWithCodeZero) {
    launch(KORVENT_SCENE_DIR);
    unsigned long window = wait_for_window(10s);
    ASSERT_NE(window, 0u) << e2e::read_file(output);
    shot_when_drawn(window);
    e2e::request_close(x, window);
    std::optional<int> code = e2e::wait_exit(demo, 2000);
    ASSERT_TRUE(code.has_value()) << "still running after the close request";
    EXPECT_EQ(*code, 0) << e2e::read_file(output);
    demo = -1;
}

TEST_F(EndToEnd, SystemKeysDoNotEndIt) {
    launch(KORVENT_SCENE_DIR);
    unsigned long window = wait_for_window(10s);
    ASSERT_NE(window, 0u) << e2e::read_file(output);
    shot_when_drawn(window);
    press("alt+x");
    press("F10");
    // Each message is handled 40 ms after it is taken; give them ample time.
    EXPECT_FALSE(e2e::wait_exit(demo, 500).has_value()) << "a system key ended the program";
    end_with_key();
}

// Each class of key as Windows posts it: a WM_KEYDOWN ends the flight, a
// system key (Alt) does not, and Print Screen posts no key-down at all (the
// screenshot takes it), so that taking a picture of the flight does not end
// it. tests/windows/wine_e2e_test.cpp presses the same keys on korvent.exe.
TEST_F(EndToEnd, KeysEndItWhereWindowsPostsAKeyDown) {
    struct Case {
        const char* key; // as xdotool names it
        bool ends;
    };
    const Case cases[] = {
        {"Print", false},    {"alt+Print", false}, {"Alt_L", false},    {"Shift_L", true},
        {"Control_L", true}, {"F5", true},         {"Caps_Lock", true}, {"Pause", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        launch(KORVENT_SCENE_DIR);
        unsigned long window = wait_for_window(10s);
        ASSERT_NE(window, 0u) << e2e::read_file(output);
        shot_when_drawn(window);
        press(c.key);
        // Each message is handled 40 ms after it is taken: ample time.
        const std::optional<int> code = e2e::wait_exit(demo, c.ends ? 2000 : 500);
        EXPECT_EQ(code.has_value(), c.ends);
        if (code.has_value()) {
            EXPECT_EQ(*code, 0);
            demo = -1;
        } else {
            end_with_key();
        }
    }
}

// The one line names the folder looked in and the way out: this build's
// korvent names the source's bundled scene (or the installed one).
TEST_F(EndToEnd, WithoutTheSceneFileItEndsWithCodeOneAndNoWindow) {
    std::string empty = ::testing::TempDir() + "korvent-e2e-empty-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    launch(empty);
    EXPECT_EQ(wait_for_window(5s), 0u) << "a window appeared";
    std::optional<int> code = demo > 0 ? e2e::wait_exit(demo, 5000) : endedWith;
    char* real = realpath(empty.c_str(), nullptr);
    const std::string folder = real != nullptr ? real : empty;
    std::free(real);
    rmdir(empty.c_str());
    ASSERT_TRUE(code.has_value()) << "still running without its scene";
    EXPECT_EQ(*code, 1);
    demo = -1;
    const std::string said = e2e::read_file(output);
    const std::string start = "korvent: the scene file \"keys2.txt\" is missing or cannot be "
                              "opened; looked in \"" +
                              folder + "\"; to fly the bundled scene: korvent --scene ";
    EXPECT_EQ(said.rfind(start, 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said; // one line
}

TEST_F(EndToEnd, WithoutADisplayItEndsWithCodeOneAndSaysWhyInOneLine) {
    struct Case {
        const char* name;
        std::string display; // empty: not set
    };
    const Case cases[] = {{"no display set", ""}, {"a display nobody serves", ":999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch(KORVENT_SCENE_DIR, {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}});
        std::optional<int> code = e2e::wait_exit(demo, 10000);
        ASSERT_TRUE(code.has_value()) << "still running without a display";
        EXPECT_EQ(*code, 1); // no flight: a failure, not the normal end
        demo = -1;
        // Our one line; the libraries SDL tries may add lines of their own.
        std::string said = e2e::read_file(output);
        std::size_t lines = 0;
        for (std::size_t at = said.find("korvent: "); at != std::string::npos;
             at = said.find("korvent: ", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 1u) << said;
    }
}

// Our own line and nothing before it (no library's complaint about
// XDG_RUNTIME_DIR); an SDL_VIDEODRIVER set but empty is as good as unset,
// not a request for a driver that shows nothing.
TEST_F(EndToEnd, WithoutADisplayTheOneLineNamesTheDisplayTried) {
    struct Case {
        const char* name;
        std::string display; // empty: not set
        std::vector<std::string> setEmpty;
        std::string said;
    };
    const std::string none =
        "korvent: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
    const Case cases[] = {
        {"a display nobody serves", ":999", {}, "korvent: cannot open display \":999\"\n"},
        {"the same, SDL_VIDEODRIVER empty",
         ":999",
         {"SDL_VIDEODRIVER"},
         "korvent: cannot open display \":999\"\n"},
        {"no display, SDL_VIDEODRIVER empty", "", {"SDL_VIDEODRIVER"}, none},
        {"DISPLAY and WAYLAND_DISPLAY empty", "", {"DISPLAY", "WAYLAND_DISPLAY"}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch(KORVENT_SCENE_DIR, {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}}, c.setEmpty);
        std::optional<int> code = e2e::wait_exit(demo, 10000);
        ASSERT_TRUE(code.has_value()) << "still running without a display";
        EXPECT_EQ(*code, 1);
        demo = -1;
        EXPECT_EQ(e2e::read_file(output), c.said);
    }
}
