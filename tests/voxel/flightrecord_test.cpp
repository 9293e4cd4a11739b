// Recorded flights: keys taken every S ms with positions and heading
// unwrapped, lifted so that the demo's own spline keeps the ground margin
// between them, written as a folder that the scene loading reads back, and
// replayed against the flight millisecond by millisecond.
#include "voxel/flightrecord.h"
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include "scene/scene_text.h"
#include "tests/support/folder.h"
#include "tests/voxel/flight_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace flighttest;

struct Leg {
    std::vector<std::uint32_t> keys;
    std::uint32_t ms;
};

class Recording : public ::testing::Test {
  protected:
    // Flies the legs from the path's first key, recording every spacing ms,
    // and keeps the state after every millisecond (flown[t] at t ms).
    void fly(const std::vector<Leg>& legs, std::uint32_t spacing) {
        FlightState state;
        flight_start_at_path(state);
        ASSERT_TRUE(record_begin(recording, state, spacing));
        flown.assign(1, state);
        for (const Leg& leg : legs) {
            std::uint32_t bits = 0;
            for (std::uint32_t key : leg.keys) {
                bits |= flight_key_bit(key);
            }
            for (std::uint32_t ms = 0; ms < leg.ms; ++ms) {
                flight_advance(state, flight_actions(bits), 1, &recording);
                flown.push_back(state);
            }
        }
    }

    // Loads the recorded folder as the demo would, from inside it.
    void load_recorded(const std::string& folder) { scene.load_from(folder); }

    HillyScene scene;
    testsupport::TempDir out;
    FlightRecording recording;
    std::vector<FlightState> flown;
};

// A flight of every kind of steering, low over the hills.
const std::vector<Leg> tour = {
    {{VK_UP}, 800},          {{VK_NEXT}, 3000},        {{VK_LEFT}, 2500},
    {{VK_PRIOR, 'Q'}, 1500}, {{VK_RIGHT, 'E'}, 3000},  {{}, 2000},
    {{'S', VK_NEXT}, 1200},  {{VK_UP, VK_LEFT}, 2000}, {{VK_NEXT}, 1750},
};

TEST_F(Recording, ReplaysTheFlightAtEveryKeyAndKeepsTheMarginBetweenThem) {
    fly(tour, 500);
    SceneCopy copy;
    std::string message;
    ASSERT_TRUE(record_read_scene("keys2.txt", copy, message)) << message;
    const std::string folder = out.file("flight");
    ASSERT_TRUE(record_finish(recording, copy, folder, false, message)) << message;
    LiftReport report;
    const std::vector<PathKey> keys = record_lift(recording, report);
    std::printf("recorded: %s\n", message.c_str());

    load_recorded(folder);
    ASSERT_EQ(spline->numkeys, keys.size());
    // The flight lasted 17750 ms: keys up to 17500 ms.
    EXPECT_EQ(keys.size(), 36u);
    EXPECT_EQ(record_covered_ms(recording), 17500u);
    for (std::uint32_t i = 0; i < spline->numkeys; ++i) {
        ASSERT_EQ(spline->keys[i].time, i * 500u);
        const PathKey& key = keys[i];
        const float made[5] = {key.x, key.y, key.z, key.heading, key.horizon};
        for (int k = 0; k < 5; ++k) {
            // The text read back to the very floats the recorder made.
            ASSERT_EQ(std::memcmp(&spline->keys[i].values[k], &made[k], sizeof(float)), 0)
                << "key " << i << " value " << k;
        }
    }

    std::int64_t least_clearance = INT64_MAX;
    std::int64_t farthest = 0;
    std::int64_t widest_turn = 0;
    std::int64_t highest_lift = 0;
    for (std::uint32_t t = 0; t <= record_covered_ms(recording); ++t) {
        Lenkung(static_cast<std::int32_t>(t));
        const FlightState& f = flown[t];
        const std::int64_t lift = static_cast<std::int64_t>(zpos) - f.altitude;
        if (t % 500 == 0) {
            // At a key the replay is the flight, raised by the key's lift.
            ASSERT_EQ(wrapped_difference(xpos, f.x), 0) << t;
            ASSERT_EQ(wrapped_difference(ypos, f.y), 0) << t;
            ASSERT_EQ(drehwinkel, f.heading) << t;
            ASSERT_EQ(neigung, f.horizon) << t;
            ASSERT_GE(lift, 0) << t;
            ASSERT_LE(lift, report.largest_lift) << t;
        }
        // The path's end keys have no tangent, so the replay starts from
        // rest and comes to rest: the end segments are compared apart.
        const bool end_segment = t < 500 || t >= record_covered_ms(recording) - 500;
        const std::int64_t off = std::max(std::abs(wrapped_difference(xpos, f.x)),
                                          std::abs(wrapped_difference(ypos, f.y)));
        const std::int64_t turned = std::abs(drehwinkel - f.heading);
        if (end_segment) {
            // Eased in and out: at most 4/27 of the segment's travel behind.
            const std::size_t key = t < 500 ? 1 : keys.size() - 1;
            const std::int64_t travel =
                std::max(std::abs(static_cast<std::int64_t>(keys[key].x - keys[key - 1].x)),
                         std::abs(static_cast<std::int64_t>(keys[key].y - keys[key - 1].y)));
            const std::int64_t swing =
                std::abs(static_cast<std::int64_t>(keys[key].heading - keys[key - 1].heading));
            ASSERT_LE(off, travel * 4 / 27 + 2) << t;
            ASSERT_LE(turned, swing * 4 / 27 + 2) << t;
        } else {
            farthest = std::max(farthest, off);
            widest_turn = std::max(widest_turn, turned);
        }
        highest_lift = std::max(highest_lift, std::abs(lift));
        least_clearance = std::min<std::int64_t>(
            least_clearance, zpos - ground_ahead(heightmap, xpos, ypos, drehwinkel));
    }
    std::printf(
        "replay vs flight between inner keys: position within %.3f cells, heading within %lld "
        "units, altitude within %.2f; least clearance %.2f (margin %.2f); %d keys lifted "
        "by at most %.2f in %d passes\n",
        static_cast<double>(farthest) / cell, static_cast<long long>(widest_turn),
        static_cast<double>(highest_lift) / cell, static_cast<double>(least_clearance) / cell,
        static_cast<double>(flight_ground_margin) / cell, report.keys_lifted,
        static_cast<double>(report.largest_lift) / cell, report.passes);
    EXPECT_GE(least_clearance, flight_ground_margin);
    EXPECT_EQ(report.least_clearance, least_clearance - flight_ground_margin);
    // Between keys the spline only rounds off the flown curve.
    EXPECT_LT(farthest, cell / 2);
    // Where a turn starts or stops between keys the curve rounds the
    // corner: off by less than a quarter of one key's full turn.
    EXPECT_LT(widest_turn, 500 * flight_turn_rate / 256 / 4);
}

TEST_F(Recording, CopiesTheScenesPicturesUnchanged) {
    fly({{{VK_UP}, 1200}}, 500);
    SceneCopy copy;
    std::string message;
    ASSERT_TRUE(record_read_scene("keys2.txt", copy, message)) << message;
    const std::string folder = out.file("flight");
    ASSERT_TRUE(record_finish(recording, copy, folder, false, message)) << message;
    for (const char* name : {"c.bmp", "h.bmp", "sky.BMP"}) {
        EXPECT_EQ(file_bytes(folder + "/" + name), file_bytes(name)) << name;
    }
    // Nothing but the folder is left beside it.
    EXPECT_EQ(testsupport::folder_names(out.path), std::vector<std::string>{"flight"});
}

TEST_F(Recording, LiftsKeysWhereTheSplineWouldSwingIntoTheGround) {
    // Down to the margin, then hard up: between keys the curve undershoots.
    fly({{{VK_UP, VK_NEXT}, 3000}, {{VK_PRIOR}, 600}, {{VK_NEXT}, 1400}, {{VK_PRIOR}, 700}}, 500);
    std::vector<PathKey> raw;
    for (const FlightKey& key : recording.keys) {
        raw.push_back({static_cast<float>(key.x), static_cast<float>(key.y),
                       static_cast<float>(key.altitude), static_cast<float>(key.heading),
                       static_cast<float>(key.horizon)});
    }
    EXPECT_LT(replay_least_clearance(raw, 500), 0) << "this flight needs no lifting";
    LiftReport report;
    const std::vector<PathKey> lifted = record_lift(recording, report);
    EXPECT_GT(report.keys_lifted, 0);
    EXPECT_GE(report.least_clearance, 0);
    EXPECT_EQ(replay_least_clearance(lifted, 500), report.least_clearance);
    // Lifted only as far as needed: well under one height step's worth of rows.
    EXPECT_LT(report.largest_lift, 8 * cell);
    for (std::size_t i = 0; i < lifted.size(); ++i) {
        EXPECT_GE(lifted[i].z, raw[i].z);
        EXPECT_EQ(lifted[i].x, raw[i].x);
        EXPECT_EQ(lifted[i].heading, raw[i].heading);
    }
}

TEST_F(Recording, UnwrapsPositionAndHeadingAcrossTheMapsEdgeAndWholeTurns) {
    // East from cell 128 at top speed for 16 s: more than one map width,
    // while turning right past a whole turn.
    FlightState state;
    flight_start(state, 128 * cell, 128 * cell, 200 * cell, 0, 90);
    state.speed = flight_speed_max;
    ASSERT_TRUE(record_begin(recording, state, 1000));
    flight_advance(state, 0, 16000, &recording);
    ASSERT_EQ(recording.keys.size(), 17u);
    for (std::size_t i = 1; i < recording.keys.size(); ++i) {
        EXPECT_GT(recording.keys[i].x, recording.keys[i - 1].x) << i;
    }
    EXPECT_GT(recording.keys.back().x, std::int64_t{flight_map_period});
    EXPECT_EQ(recording.keys.back().x % flight_map_period, state.x);

    FlightRecording turning;
    flight_start(state, 0, 0, 200 * cell, 0, 90);
    ASSERT_TRUE(record_begin(turning, state, 1000));
    flight_advance(state, flight_actions(flight_key_bit(VK_RIGHT)), 8000, &turning);
    EXPECT_EQ(turning.keys.back().heading, -6000);
}

TEST_F(Recording, StopsTakingKeysWhereTheFilesNumbersWouldGiveOut) {
    FlightState state;
    flight_start(state, 0, 0, 200 * cell, 0, 90);
    ASSERT_TRUE(record_begin(recording, state, 10));
    recording.x = record_position_limit - 100;
    state.speed = flight_speed_max;
    flight_advance(state, 0, 30, &recording);
    EXPECT_TRUE(recording.stopped);
    EXPECT_EQ(recording.keys.size(), 1u);
    EXPECT_FALSE(record_begin(recording, state, 0));
    EXPECT_FALSE(record_begin(recording, state, record_spacing_max + 1));
}

TEST_F(Recording, AFlightShorterThanTwoKeysWritesNothing) {
    fly({{{VK_UP}, 499}}, 500);
    SceneCopy copy;
    std::string message;
    ASSERT_TRUE(record_read_scene("keys2.txt", copy, message)) << message;
    const std::string folder = out.file("flight");
    EXPECT_FALSE(record_finish(recording, copy, folder, false, message));
    EXPECT_NE(message.find("nothing was recorded"), std::string::npos) << message;
    EXPECT_TRUE(fs::is_empty(out.path));
}

std::string read_all(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A folder holding anything it did not write is refused, forced or not, and
// left as it was; a scene folder it wrote is replaced whole when forced.
TEST_F(Recording, ForceReplacesOnlyAFolderOfItsOwnAndThatWhole) {
    fly({{{VK_UP}, 1000}}, 500);
    SceneCopy copy;
    std::string message;
    ASSERT_TRUE(record_read_scene("keys2.txt", copy, message)) << message;
    const std::string folder = out.file("flight");
    fs::create_directory(folder);
    scenetest::write_text(folder + "/notes.txt", "mine");
    fs::create_directory(folder + "/photos");
    scenetest::write_text(folder + "/photos/a.jpg", "photo");
    const std::string holds =
        "will not replace \"" + folder +
        "\": it holds \"notes.txt\" and 1 more that this program did not write";
    for (const bool force : {false, true}) {
        EXPECT_FALSE(record_target_ok(folder, force, message));
        EXPECT_EQ(message, holds);
        EXPECT_FALSE(record_finish(recording, copy, folder, force, message));
        EXPECT_EQ(message, "nothing was recorded: " + holds);
        EXPECT_EQ(testsupport::folder_names(folder),
                  (std::vector<std::string>{"notes.txt", "photos"}));
        EXPECT_EQ(read_all(folder + "/notes.txt"), "mine");
        EXPECT_EQ(read_all(folder + "/photos/a.jpg"), "photo");
    }
    EXPECT_EQ(testsupport::folder_names(out.path), std::vector<std::string>{"flight"});

    // A recorded folder, with a temporary a cut-off run left in it, is
    // replaced whole: the new scene's files and nothing else.
    const std::string recorded = out.file("recorded");
    ASSERT_TRUE(record_finish(recording, copy, recorded, false, message)) << message;
    const std::vector<std::string> names = testsupport::folder_names(recorded);
    scenetest::write_text(recorded + "/.korvent-1-1-keys2.txt", "cut off");
    scenetest::write_text(recorded + "/sky.BMP", "an older sky");
    EXPECT_FALSE(record_target_ok(recorded, false, message));
    EXPECT_EQ(message, "the folder \"" + recorded + "\" exists; --force replaces it");
    ASSERT_TRUE(record_finish(recording, copy, recorded, true, message)) << message;
    EXPECT_EQ(testsupport::folder_names(recorded), names);
    EXPECT_EQ(read_all(recorded + "/sky.BMP").size(), copy.sky.size());

    scenetest::write_text(out.file("a-file"), "x");
    EXPECT_FALSE(record_target_ok(out.file("a-file"), true, message));
    EXPECT_FALSE(record_target_ok(out.file("missing/flight"), false, message));
    EXPECT_TRUE(record_target_ok(out.file("new") + "/", false, message)) << message;
    EXPECT_EQ(testsupport::folder_names(out.path),
              (std::vector<std::string>{"a-file", "flight", "recorded"}));
}

// Under a file size limit smaller than a map the write fails with the
// system's reason and leaves nothing; the process is not killed (SIGXFSZ).
TEST_F(Recording, AFileSizeLimitFailsTheWriteCleanly) {
    fly({{{VK_UP}, 1000}}, 500);
    SceneCopy copy;
    std::string message;
    ASSERT_TRUE(record_read_scene("keys2.txt", copy, message)) << message;
    const std::string folder = out.file("flight");
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        const rlimit limit{4096, 4096};
        std::string reason = "setrlimit failed";
        const bool wrote = setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                           record_finish(recording, copy, folder, false, reason);
        const std::string result = (wrote ? "1" : "0") + reason;
        exit_with_result(pipe_ends[1], result);
    }
    close(pipe_ends[1]);
    const std::string result = read_result(pipe_ends[0]);
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the recorder was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(result[0], '0') << result;
    EXPECT_NE(result.find("nothing was recorded: cannot write"), std::string::npos) << result;
    EXPECT_NE(result.find(std::strerror(EFBIG)), std::string::npos) << result;
    EXPECT_TRUE(fs::is_empty(out.path));
}

struct Names {
    const char* colour;
    const char* height;
    const char* colour_recorded;
    const char* height_recorded;
};

class PictureNames : public Recording, public ::testing::WithParamInterface<Names> {};

const Names names[] = {
    {"c.bmp", "h.bmp", "c.bmp", "h.bmp"},
    {"c.bmp", "c.bmp", "c.bmp", "c.bmp"},
    {"maps/c.bmp", "h.bmp", "colormap.bmp", "heightmap.bmp"},
    {"c.bmp", "C.BMP", "colormap.bmp", "heightmap.bmp"},
    {"SKY.bmp", "h.bmp", "colormap.bmp", "heightmap.bmp"},
};

TEST_P(PictureNames, AreKeptWhenTheyFitOneFolderOnAnySystem) {
    const Names& n = GetParam();
    fs::create_directories("maps");
    for (const char* name : {n.colour, n.height}) {
        if (!fs::exists(name)) {
            fs::copy_file(std::string(name) == n.colour ? "c.bmp" : "h.bmp", name);
        }
    }
    scenetest::write_text("keys2.txt", std::string(n.colour) + " " + n.height +
                                           " 1 1000\n8388608 8388608 13107200 1024 90\n");
    SceneError error;
    ASSERT_EQ(scene_load("keys2.txt", error), 1) << error.text;
    fly({{{VK_UP}, 1000}}, 500);
    SceneCopy copy;
    std::string message;
    ASSERT_TRUE(record_read_scene("keys2.txt", copy, message)) << message;
    EXPECT_EQ(copy.colour_name, n.colour_recorded);
    EXPECT_EQ(copy.height_name, n.height_recorded);
    const std::string folder = out.file("flight");
    ASSERT_TRUE(record_finish(recording, copy, folder, false, message)) << message;
    load_recorded(folder);
    EXPECT_EQ(spline->numkeys, 3u);
}

INSTANTIATE_TEST_SUITE_P(Table, PictureNames, ::testing::ValuesIn(names));

class Numbers : public ::testing::TestWithParam<float> {};

TEST_P(Numbers, ReadBackToTheSameFloat) {
    const float value = GetParam();
    const std::string text =
        scene_file_text("c.bmp", "h.bmp", {{value, value, value, value, value}}, 500);
    char colour[80];
    char height[80];
    int count = 0;
    int spacing = 0;
    float read[5] = {};
    ASSERT_EQ(std::sscanf(text.c_str(), "%79s %79s %i %i %f %f %f %f %f", colour, height, &count,
                          &spacing, &read[0], &read[1], &read[2], &read[3], &read[4]),
              9)
        << text;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(spacing, 500);
    for (float r : read) {
        EXPECT_EQ(std::memcmp(&r, &value, sizeof value), 0) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, Numbers,
                         ::testing::Values(0.0f, -1.0f, 8388608.0f, 16777215.0f, 16777216.0f,
                                           16777218.0f, 50331652.0f, -1073741824.0f, 1073741760.0f,
                                           0.1f, -6000.0f));

} // namespace
