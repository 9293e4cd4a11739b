/*
 * Provides the fuzz targets' failure path, their files on disk and the byte format of a scene
 * input. split_scene_input cuts at the markers join_scene_input puts in, and scene_part_file
 * expands what scene_padded_part shortened, with filler for the bytes that were dropped. The
 * scratch directory is made on first request and removed by an exit handler.
 */
#include "tests/fuzz/fuzz_support.h"

#include "bmpload/bmpload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

bool fuzz_input_accepted = false;

void fuzz_check(bool cond, const char* what, const char* file, int line) {
    if (cond) {
        return;
    }
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
    std::abort();
}

static std::string scratch_dir_path;

static void remove_scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir_path, ignored);
}

static std::string make_scratch_dir() {
    struct stat info {};
    std::string base = "/tmp";
    if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0) {
        base = "/dev/shm";
    } else if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
        base = tmp;
    }
    std::string pattern = base + "/korvent-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    // Kept in a global because an exit handler takes no arguments. The handler runs on a normal
    // exit; abort skips it, so the directory outlives a failed check.
    scratch_dir_path = pattern;
    std::atexit(remove_scratch_dir);
    return pattern;
}

const std::string& fuzz_scratch_dir() {
    static const std::string dir = make_scratch_dir();
    return dir;
}

bool fuzz_write_file(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write; it
    // also reports buffered bytes that could not be flushed.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool record_is_zero(const bitmaptype& bmp) {
    return bmp.width == 0 && bmp.height == 0 && bmp.bpp == 0 && bmp.pitch == 0 &&
           bmp.pixels == nullptr && bmp.palette == nullptr;
}

std::vector<std::string_view> split_scene_input(std::string_view input) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t at = input.find(scene_part_marker);
        if (at == std::string_view::npos) {
            // The text after the last marker is a part too, so n markers give n + 1 parts and an
            // empty input gives one empty part. The views point into the caller's bytes.
            parts.push_back(input);
            return parts;
        }
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + scene_part_marker.size());
    }
}

std::string join_scene_input(const std::vector<std::string>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            joined += scene_part_marker;
        }
        joined += parts[i];
    }
    return joined;
}

std::string scene_part_file(std::string_view part) {
    // A prefix without four size bytes after it is no short form, and the part is taken literally.
    if (!part.starts_with(scene_pad_prefix) || part.size() < scene_pad_prefix.size() + 4) {
        return std::string(part);
    }
    part.remove_prefix(scene_pad_prefix.size());
    std::size_t size = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Bytes 00 04 00 00 give 1024. The unsigned char cast keeps bytes from 0x80 up from being
        // sign-extended.
        size |= static_cast<std::size_t>(static_cast<unsigned char>(part[i])) << (8 * i);
    }
    part.remove_prefix(4);
    size = std::min(size, scene_pad_limit);
    std::string file(part.substr(0, size));
    std::size_t given = file.size();
    file.resize(size);
    for (std::size_t i = given; i < size; ++i) {
        // i * 7 repeats every 256 bytes; the second term shifts it by 13 for each 512-byte block,
        // so byte 0 is 0 and byte 512 is 13.
        file[i] = static_cast<char>((i * 7 + (i >> 9) * 13) & 0xFF);
    }
    return file;
}

std::string scene_padded_part(std::string_view file, std::size_t keep) {
    std::string part(scene_pad_prefix);
    for (std::size_t i = 0; i < 4; ++i) {
        part.push_back(static_cast<char>((file.size() >> (8 * i)) & 0xFF));
    }
    part += file.substr(0, keep);
    return part;
}
