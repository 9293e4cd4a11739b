// The demo's free-flight mode as the host drives it: keys handed over as
// the window procedure gets them, frames at the clock's readings, the
// recording written at the end.
#include "voxel/flightrecord.h"
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include "demosys/demosys.h"

#include "tests/voxel/flight_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace flighttest;

// The freeflight calls take no flight object, so the flight is state shared by the whole process,
// and each test that flies configures and begins it afresh.
class Mode : public ::testing::Test {
  protected:
    void configure(const FreeFlightSettings& settings) {
        std::string message;
        ASSERT_TRUE(freeflight_configure(settings, message)) << message;
        ASSERT_TRUE(freeflight_begin("keys2.txt", message)) << message;
    }

    HillyScene scene;
    testsupport::TempDir out;
};

// Compares exactly, with no tolerance: the expected state is stepped by flight_advance with the
// same keys and milliseconds, so any difference means that the frames passed on other ones. The
// checks don't stop at the first mismatch, so a failure shows each field that differs.
void expect_same(const FlightState& a, const FlightState& b) {
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.altitude, b.altitude);
    EXPECT_EQ(a.heading, b.heading);
    EXPECT_EQ(a.horizon, b.horizon);
    EXPECT_EQ(a.speed, b.speed);
}

TEST_F(Mode, FramesAdvanceTheFlightByTheClockWithTheKeysHeldThen) {
    configure({});
    FlightState expected;
    flight_start_at_path(expected);

    freeflight_frame(5000); // the first frame only starts the clock
    expect_same(freeflight_state(), expected);
    freeflight_key(VK_UP, true);
    freeflight_key('A', true);
    freeflight_key(VK_ESCAPE, true); // not a steering key: ignored
    freeflight_frame(5033);
    // Frames of 33 and 7 ms are held against one advance of 40 ms, so the way the time is cut into
    // frames must not change the flight.
    freeflight_frame(5040);
    flight_advance(expected, flight_faster | flight_left, 40, nullptr);
    expect_same(freeflight_state(), expected);
    EXPECT_EQ(xpos, expected.x);
    EXPECT_EQ(drehwinkel, expected.heading);

    // The key goes up before the frame at 5100, so none of the 60 ms since 5040 turn the flight;
    // Up is still held.
    freeflight_key('A', false);
    freeflight_frame(5100);
    flight_advance(expected, flight_faster, 60, nullptr);
    expect_same(freeflight_state(), expected);

    // A stall advances the flight by at most flight_frame_max_ms.
    freeflight_key(VK_UP, false);
    // 3900 ms have passed on the clock since the frame at 5100.
    freeflight_frame(9000);
    flight_advance(expected, 0, flight_frame_max_ms, nullptr);
    expect_same(freeflight_state(), expected);
}

TEST_F(Mode, RecordsIntoTheFolderNamedBeforeAnyChangeOfFolder) {
    fs::create_directory(out.file("place"));
    {
        scenetest::WorkingDirectory there(out.file("place"));
        FreeFlightSettings settings;
        settings.record_dir = "flight"; // relative to the folder the program started in
        settings.spacing = 250;
        std::string message;
        ASSERT_TRUE(freeflight_configure(settings, message)) << message;
    }
    // The working directory is no longer "place" here, so the recording lands in place/flight only
    // if the relative name was resolved while configuring.
    std::string message;
    ASSERT_TRUE(freeflight_begin("keys2.txt", message)) << message;
    freeflight_key('W', true);
    // 2000 is a multiple of 16, so the last frame falls exactly on 2000 ms and the keys at 0, 250,
    // ..., 2000 make nine.
    for (std::uint32_t t = 0; t <= 2000; t += 16) {
        freeflight_frame(t);
    }
    ASSERT_EQ(freeflight_end(message), 1) << message;
    EXPECT_NE(message.find("recorded 9 keys 250 ms apart"), std::string::npos) << message;
    scene.load_from(out.file("place/flight"));
    EXPECT_EQ(spline->numkeys, 9u);
}

TEST_F(Mode, RefusesARecordFolderBeforeFlying) {
    fs::create_directory(out.file("taken"));
    scenetest::write_text(out.file("taken/keys2.txt"), "a recorded flight");
    // record_dir takes a plain character pointer, so the string needs a name that outlives the
    // calls using it.
    const std::string taken = out.file("taken");
    FreeFlightSettings settings;
    settings.record_dir = taken.c_str();
    std::string message;
    EXPECT_FALSE(freeflight_configure(settings, message));
    EXPECT_NE(message.find("--force"), std::string::npos) << message;
    EXPECT_FALSE(freeflight_active());
    settings.force = true;
    EXPECT_TRUE(freeflight_configure(settings, message)) << message;
    // The folder was just accepted with force, so this refusal comes from the spacing alone.
    settings.spacing = 0;
    EXPECT_FALSE(freeflight_configure(settings, message));
    settings.spacing = 500;
    const std::string nowhere = out.file("no/such/place");
    settings.record_dir = nowhere.c_str();
    EXPECT_FALSE(freeflight_configure(settings, message));
}

// A folder that cannot be written is found out before the flight, with the
// system's reason, not after it. Root writes anywhere: the check runs in a
// child as "nobody".
TEST_F(Mode, RefusesARecordFolderThatCannotBeWrittenWithTheReason) {
    fs::create_directory(out.file("locked"));
    // The child gives up root, so it needs search permission here to reach "locked" at all; the
    // refusal must come from that folder, not from this one.
    ASSERT_EQ(chmod(out.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod(out.file("locked").c_str(), 0555), 0);
    const std::string folder = out.file("locked/flight");
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        // The group goes first, because a process that has given up root may no longer change it.
        // Exit code 5 fails the parent's status check, so a child that is still root never passes
        // for a result.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(5);
        }
        FreeFlightSettings settings;
        settings.record_dir = folder.c_str();
        std::string message;
        // The verdict and the reason travel as one string, "0" or "1" in front of the message. The
        // message is passed to the + by reference, so it is read after the call has filled it.
        const std::string result = (freeflight_configure(settings, message) ? "1" : "0") + message;
        exit_with_result(pipe_ends[1], result);
    }
    // The reader sees the end of the pipe only when no write end is open, so the parent closes its
    // own before reading.
    close(pipe_ends[1]);
    const std::string result = read_result(pipe_ends[0]);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(result, "0cannot create \"" + folder + "\": Permission denied");
    EXPECT_TRUE(fs::is_empty(out.file("locked")));
    chmod(out.file("locked").c_str(), 0755);
}

TEST_F(Mode, WithoutARecordFolderTheEndWritesNothing) {
    configure({});
    freeflight_frame(0);
    freeflight_frame(3000);
    std::string message;
    // 0 with an empty message means that no recording was asked for; a flight too short to record
    // also gives 0, but with a reason.
    EXPECT_EQ(freeflight_end(message), 0);
    EXPECT_EQ(message, "");
    EXPECT_TRUE(fs::is_empty(out.path));
}

TEST_F(Mode, TakesTheWindowsKeysEscapeEndsIt) {
    // Known values first, so that the checks below show that configuring and beginning set both.
    // They are globals that outlive the test, hence the reset at its end.
    DemoKeyHandler = nullptr;
    DemoMessagePause = 40;
    configure({});
    ASSERT_EQ(DemoKeyHandler, &freeflight_window_key);
    EXPECT_EQ(DemoMessagePause, flight_message_pause);
    EXPECT_LT(flight_message_pause, 30u); // below a held key's repeat interval
    struct Case {
        std::uint32_t key;
        std::int32_t down;
        std::int32_t ends;
    };
    // The order counts, since keys stay held from one case to the next. Space and X are never let
    // go, yet the advance below expects only W's effect. Escape ends the flight on its press, not
    // its release, and the Left press after it returns 0 again.
    const Case cases[] = {{'W', 1, 0},       {VK_SPACE, 1, 0}, {'X', 1, 0},    {VK_ESCAPE, 0, 0},
                          {VK_ESCAPE, 1, 1}, {VK_LEFT, 1, 0},  {VK_LEFT, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(freeflight_window_key(c.key, c.down), c.ends) << c.key << " " << c.down;
    }
    // W is still held, Left was let go.
    FlightState expected;
    flight_start_at_path(expected);
    freeflight_frame(0);
    freeflight_frame(100);
    flight_advance(expected, flight_faster, 100, nullptr);
    expect_same(freeflight_state(), expected);
    // The window lost the keyboard: nothing is held any more.
    EXPECT_EQ(freeflight_window_key(0, 0), 0);
    freeflight_frame(200);
    flight_advance(expected, 0, 100, nullptr);
    expect_same(freeflight_state(), expected);
    DemoKeyHandler = nullptr;
    DemoMessagePause = 40;
}

TEST_F(Mode, SaysWhyNothingWasRecorded) {
    fs::create_directory(out.file("sub"));
    // The folder lies one level down, so that its parent can be taken away later.
    const std::string folder = out.file("sub/flight");
    FreeFlightSettings settings;
    settings.record_dir = folder.c_str();
    configure(settings);
    freeflight_frame(0);
    freeflight_frame(200);
    std::string message;
    EXPECT_EQ(freeflight_end(message), 0) << "a flight shorter than two keys";
    EXPECT_NE(message.find("nothing was recorded"), std::string::npos) << message;

    // The same settings serve for a second flight after the first has ended. Its 600 ms are enough
    // for two keys, so this time the length is not what prevents a recording.
    configure(settings);
    freeflight_frame(0);
    freeflight_frame(200);
    freeflight_frame(400);
    freeflight_frame(600);
    // fs::remove deletes only an empty directory, so this also shows that nothing was written
    // there during the flight.
    fs::remove(out.file("sub")); // the folder to record into went away during the flight
    EXPECT_EQ(freeflight_end(message), -1);
    EXPECT_NE(message.find("nothing was recorded"), std::string::npos) << message;
    // The failed end must not bring the removed parent back.
    EXPECT_TRUE(fs::is_empty(out.path));
}

} // namespace
