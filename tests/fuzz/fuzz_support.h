// Shared by the fuzz targets, their replay driver and the seed maker: a private
// scratch directory, whole-file writes, the check that turns a broken promise
// into a crash the fuzzer keeps, the empty picture record, and the scene
// input's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Aborts with a message when cond is false. libFuzzer keeps the input that
// got here, and the replay test fails on it.
#define FUZZ_CHECK(cond) fuzz_check((cond), #cond, __FILE__, __LINE__)
void fuzz_check(bool cond, const char* what, const char* file, int line);

// Set by a target for every input: whether the code under test accepted it
// (the picture or the scene loaded). The replay driver holds inputs named
// good-* and bad-* to it.
extern bool fuzz_input_accepted;

// A fresh directory of this process's own, on /dev/shm when there is one
// (inputs are written for every run). Made once; the same path afterwards.
const std::string& fuzz_scratch_dir();

// Writes bytes as the whole content of path; false when it cannot.
bool fuzz_write_file(const std::string& path, std::string_view bytes);

struct bitmaptype;
// Whether the record owns nothing: every field zero, both pointers null (as
// before a load, after a refused one and after bmp_free).
bool record_is_zero(const bitmaptype& bmp);

// One scene input is its files one after the other, each part separated from
// the next by scene_part_marker:
//   part 0  keys2.txt
//   part 1  "c.bmp"     (the seeds' scene files name it as the colour map)
//   part 2  "h.bmp"     (the seeds' height map)
//   part 3  "sky.BMP"
//   part 4  frame times: up to four 32-bit floats, raw little-endian bytes
// An empty or missing part is a missing file; parts past 4 are ignored. The
// names are fixed so that no input can write outside the scratch directory.
//
// Real pictures are mostly pixel bytes, where mutations find nothing; so a
// part may also be given short: scene_pad_prefix, a 32-bit little-endian
// size, then the first bytes of the file, which is filled up to that size
// (at most scene_pad_limit) with a varied pattern.
inline constexpr std::string_view scene_part_marker = "\n%%korvent-part%%\n";
inline constexpr std::string_view scene_pad_prefix = "%%pad%%";
inline constexpr std::size_t scene_pad_limit = 16u << 20;
inline constexpr const char* scene_part_names[] = {"keys2.txt", "c.bmp", "h.bmp", "sky.BMP"};
inline constexpr std::size_t scene_file_parts = 4;
inline constexpr std::size_t scene_times_part = 4;

std::vector<std::string_view> split_scene_input(std::string_view input);
std::string join_scene_input(const std::vector<std::string>& parts);
// The file a part stands for: the part itself, or its padded form.
std::string scene_part_file(std::string_view part);
// The short form of a file: its first keep bytes and its size.
std::string scene_padded_part(std::string_view file, std::size_t keep);
