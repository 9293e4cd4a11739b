// korvent-tool gen as a command: its options, and the same bytes for the
// same seed.
#include "scene_files.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened reads as empty, so equality means something only once both runs are
// known to have succeeded; the caller asserts that first.
bool same_scene(const std::string& a, const std::string& b) {
    for (const char* name : scene_file_names) {
        if (read_bytes(a + "/" + name) != read_bytes(b + "/" + name)) {
            return false;
        }
    }
    return true;
}

} // namespace

// The path in out does not exist beforehand, so finding it after a refused run would show that
// something was written. The seed 18446744073709551616 is 2^64, one more than 64 unsigned bits
// hold. Durations 9 and 601 are refused, and so is an option given twice.
TEST(GenOptions, BadArgumentsAreRefusedAndWriteNothing) {
    testsupport::TempDir dir;
    const std::string out = dir.path + "/scene";
    const std::vector<std::vector<std::string>> cases = {
        {"--out", out, "--seed"},
        {"--out", out, "--seed", "abc"},
        {"--out", out, "--seed", "-1"},
        {"--out", out, "--seed", "18446744073709551616"},
        {"--out", out, "--seed", "12x"},
        {"--out", out, "--duration", "9"},
        {"--out", out, "--duration", "601"},
        {"--out", out, "--duration", "90s"},
        {"--out", out, "--duration", ""},
        {"--out", out, "--colour", "red"},
        {"--out", out, "extra"},
        {"--out", ""},
        {"--out"},
        {"--out=" + out, "--seed=abc"},
        {"--out=" + out, "--duration=601"},
        {"--out=" + out, "--seed", "1", "--seed", "1"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string shown;
        for (const std::string& a : args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(run_gen(args), 2); // a usage error
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    EXPECT_EQ(run_gen({"--help"}), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A plain file already has the name given as the directory, so the scene cannot be written there.
// The exit code is 1, apart from the 2 of a usage error.
TEST(GenOptions, AnUnwritableDirectoryFails) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::write_file(dir.file("plain"), {1, 2, 3}));
    EXPECT_EQ(run_gen({"--out", dir.file("plain"), "--duration", "10"}), 1);
}

TEST(GenDeterminism, SameSeedSameBytesOtherSeedOtherScene) {
    testsupport::TempDir dir;
    const std::string a = dir.file("a");
    const std::string b = dir.file("b");
    const std::string c = dir.file("c");
    ASSERT_EQ(run_gen({"--seed", "77", "--duration", "60", "--out", a}), 0);
    ASSERT_EQ(run_gen({"--seed", "77", "--duration", "60", "--out", b}), 0);
    ASSERT_EQ(run_gen({"--seed", "78", "--duration", "60", "--out", c}), 0);
    EXPECT_TRUE(same_scene(a, b));
    // Every file has to change with the seed, so each is compared by itself; one differing file
    // would not be enough.
    for (const char* name : scene_file_names) {
        SCOPED_TRACE(name);
        EXPECT_NE(read_bytes(a + "/" + name), read_bytes(c + "/" + name));
    }
}

TEST(GenDuration, KeysSpanTheAskedDuration) {
    testsupport::TempDir dir;
    const int durations[] = {10, 60, 120};
    for (int seconds : durations) {
        SCOPED_TRACE(seconds);
        const std::string out = dir.file(std::to_string(seconds));
        ASSERT_EQ(run_gen({"--seed", "5", "--duration", std::to_string(seconds), "--out", out}), 0);
        KeysFile keys;
        std::string reason;
        ASSERT_TRUE(load_keys(out + "/keys2.txt", keys, reason)) << reason;
        // This keeps the subtraction below from wrapping round on an empty list.
        ASSERT_GE(keys.path.keys.size(), 2u);
        // The keys bound the intervals, so there is one interval fewer than keys: at a spacing of
        // 1000 ms, 60 seconds would take 61 keys.
        EXPECT_EQ(static_cast<int>(keys.path.keys.size() - 1) * keys.path.spacing_ms,
                  seconds * 1000);
    }
}
