// Pins: the bundled flight and the scene of "korvent-tool gen --seed 7", each
// as FNV-1a 64 digests of its files, of its frames at a spread of times over
// the whole flight (drawn one after the other into one buffer, as korvent-tool
// render draws them) and of the camera lines at those times. A changed map
// byte, key, table, rounding rule or generator step changes a digest here.
//
// When a change is meant to change the pictures, the failure message gives
// the new digest to put in the table, after looking at the new frames.
#include "tests/support/bmp_builder.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::ToolRun;

std::uint64_t fnv1a64(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037u;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211u;
    }
    return hash;
}

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}

// Fifteen moments spread over the 90 s flights, some between milliseconds,
// the last one at the last key.
const std::vector<std::string> pinned_times = {"0",     "1.5",     "6250.25", "12500",   "18999.75",
                                               "25000", "31250.5", "37500",   "43750.8", "50000",
                                               "56250", "62500",   "68750.5", "77777",   "90000"};

struct PinnedScene {
    std::uint64_t files[4];     // digests of keys2.txt, colormap.bmp, heightmap.bmp, sky.BMP
    std::uint64_t frames[15];   // digest of each raw frame, in pinned_times order
    std::uint64_t camera_lines; // digest of korvent-tool camera's output
};

const char* const scene_files[4] = {"keys2.txt", "colormap.bmp", "heightmap.bmp", "sky.BMP"};

// The bundled scene, scenes/default.
const PinnedScene bundled_pins = {
    {0xa838309089393f5f, 0x0f6be98acaeb60da, 0x3b1922980e40c225, 0xa16f5afb99b5bd75},
    {0xadc6ae04703f68cd, 0x95927573d6717648, 0xe6c7d9ce40e2b174, 0xa82e454459c2a5d6,
     0x8e2524ba17a1384b, 0xffcd2b1807bce7e0, 0x740007eb0129b746, 0xa2cf6306ded85c9c,
     0x8e845d31627cefa2, 0x3200330ed014e27a, 0x06d313721d4106d3, 0x445ed0cc10f0f19c,
     0xef9e4543e237d41e, 0x694907345daec325, 0xb268193fb9aa983a},
    0x02562d82c32cd836,
};

// korvent-tool gen --seed 7 (90 s).
const PinnedScene seed7_pins = {
    {0x8fd724132dc0e732, 0xed978f92abc78ec7, 0x983b63715d45b349, 0xf956f65ab68f7e02},
    {0x3405c290e4f7b8b7, 0xa22241204aeec98f, 0x6c94fb1074990770, 0x537af96a4072286b,
     0xdc3174506dc0681d, 0xca08a0609b3f8506, 0xa3c4e6dac37961d3, 0x1625f7c91db4178a,
     0x170518720f09e808, 0xf80496f21fbb3d5d, 0xbe9fdff0b8c994ad, 0x06a0b451e04090b0,
     0xda0f88c27fcdf4e9, 0x8cd97875fe827869, 0x137191e4b3b09758},
    0xe82531b29a8042d2,
};

void expect_pinned(const std::string& scene, const PinnedScene& pins) {
    for (int i = 0; i < 4; ++i) {
        const std::string bytes = testsupport::read_text(scene + "/" + scene_files[i]);
        EXPECT_FALSE(bytes.empty()) << scene_files[i];
        EXPECT_EQ(hex(fnv1a64(bytes)), hex(pins.files[i])) << scene_files[i] << " changed";
    }
    TempDir out;
    std::vector<std::string> args = {
        "render", "--scene", scene, "--format", "raw", "--out", out.file("f%02d.raw")};
    args.insert(args.end(), pinned_times.begin(), pinned_times.end());
    const ToolRun render = testsupport::run_tool(args, out.path);
    ASSERT_EQ(render.code, 0) << render.err;
    for (std::size_t i = 0; i < pinned_times.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%02zu.raw", i);
        const std::string frame = testsupport::read_text(out.file(name));
        EXPECT_EQ(frame.size(), 153600u) << name;
        EXPECT_EQ(hex(fnv1a64(frame)), hex(pins.frames[i]))
            << "the frame at " << pinned_times[i] << " ms changed";
    }
    args = {"camera", "--scene", scene};
    args.insert(args.end(), pinned_times.begin(), pinned_times.end());
    const ToolRun camera = testsupport::run_tool(args, out.path);
    ASSERT_EQ(camera.code, 0) << camera.err;
    EXPECT_EQ(hex(fnv1a64(camera.out)), hex(pins.camera_lines)) << "the camera values changed:\n"
                                                                << camera.out;
}

TEST(Pins, BundledFlight) {
    expect_pinned(KORVENT_DEFAULT_SCENE, bundled_pins);
}

TEST(Pins, GeneratedSceneOfSeedSeven) {
    TempDir dir;
    const ToolRun gen = testsupport::run_tool({"gen", "--seed", "7", "--out", "scene"}, dir.path);
    ASSERT_EQ(gen.code, 0) << gen.err;
    expect_pinned(dir.file("scene"), seed7_pins);
}

// Detail frames of the bundled flight, smooth at 640 x 360 (raw RGB, 8 bits
// a channel), at the same moments, each drawn over the one before.
const std::uint64_t detail_pins[15] = {
    0xe209568e1292cecd, 0x7d3413de4b25a53b, 0x42dccf343cbc05cf, 0xb1ac082eb48e1362,
    0xd39b631e6fb5c6d9, 0xbda7fd72e7226f90, 0xbe50fd77c1e5df9b, 0xd7896a978031b28d,
    0x3728c800c44911d3, 0xf3bfbef7b0a5b93e, 0x24da680af4a1af7d, 0x01041779114ab150,
    0x2a1bee6abba77232, 0x2abcd190f63786e6, 0x22cc7cfbcf5e445c,
};

TEST(Pins, DetailFramesOfTheBundledFlight) {
    TempDir out;
    std::vector<std::string> args = {"render", "--scene", KORVENT_DEFAULT_SCENE,
                                     "--size", "640x360", "--format",
                                     "raw",    "--out",   out.file("d%02d.raw")};
    args.insert(args.end(), pinned_times.begin(), pinned_times.end());
    const ToolRun render = testsupport::run_tool(args, out.path);
    ASSERT_EQ(render.code, 0) << render.err;
    for (std::size_t i = 0; i < pinned_times.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%02zu.raw", i);
        const std::string frame = testsupport::read_text(out.file(name));
        EXPECT_EQ(frame.size(), 640u * 360u * 3u) << name;
        EXPECT_EQ(hex(fnv1a64(frame)), hex(detail_pins[i]))
            << "the detail frame at " << pinned_times[i] << " ms changed";
    }
}

} // namespace
