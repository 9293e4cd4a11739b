#include "scene_files.h"

#include "tools/gen/gen.h"

#include <cstdio>
#include <fstream>
#include <iterator>

int run_gen(const std::vector<std::string>& args) {
    std::vector<std::string> words{"gen"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return tool_gen(static_cast<int>(words.size()), argv.data());
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

static std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

static std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}

bool decode_bmp8(const std::vector<std::uint8_t>& bytes, Picture8& picture, std::string& reason) {
    if (bytes.size() < 1078) {
        reason = "shorter than its headers and palette";
        return false;
    }
    const std::int32_t width = static_cast<std::int32_t>(u32(bytes, 18));
    const std::int32_t rows = static_cast<std::int32_t>(u32(bytes, 22));
    const std::uint32_t clr_used = u32(bytes, 46);
    if (bytes[0] != 'B' || bytes[1] != 'M' || u32(bytes, 10) != 1078 || u32(bytes, 14) != 40 ||
        u16(bytes, 26) != 1 || u16(bytes, 28) != 8 || u32(bytes, 30) != 0 ||
        (clr_used != 0 && clr_used != 256)) {
        reason = "not an uncompressed 8-bit BMP with a 256-entry palette at 1078";
        return false;
    }
    if (width <= 0 || rows <= 0 || width % 4 != 0 ||
        bytes.size() != 1078 + static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) ||
        u32(bytes, 2) != bytes.size()) {
        reason = "size fields do not match the file";
        return false;
    }
    picture.width = width;
    picture.rows = rows;
    for (int i = 0; i < 256; ++i) {
        const std::size_t at = 54 + 4 * static_cast<std::size_t>(i);
        picture.palette[i] = {bytes[at + 2], bytes[at + 1], bytes[at]};
    }
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), 0);
    for (int r = 0; r < rows; ++r) {
        // Bottom-up: the file's first row is the picture's last.
        const std::size_t from =
            1078 + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        const std::size_t to =
            static_cast<std::size_t>(rows - 1 - r) * static_cast<std::size_t>(width);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes.begin() +
                      static_cast<std::ptrdiff_t>(from + static_cast<std::size_t>(width)),
                  picture.pixels.begin() + static_cast<std::ptrdiff_t>(to));
    }
    return true;
}

bool parse_keys(const std::string& text, KeysFile& keys) {
    const char* at = text.c_str();
    char colour[80] = {};
    char height[80] = {};
    int count = 0;
    int spacing = 0;
    int used = 0;
    if (std::sscanf(at, "%79s\n%n", colour, &used) != 1) {
        return false;
    }
    at += used;
    if (std::sscanf(at, "%79s\n%n", height, &used) != 1) {
        return false;
    }
    at += used;
    if (std::sscanf(at, "%i\n%n", &count, &used) != 1) {
        return false;
    }
    at += used;
    if (std::sscanf(at, "%i\n%n", &spacing, &used) != 1 || count <= 0) {
        return false;
    }
    at += used;
    keys.colour_name = colour;
    keys.height_name = height;
    keys.path.spacing_ms = spacing;
    keys.path.keys.clear();
    for (int i = 0; i < count; ++i) {
        PathKey key{};
        if (std::sscanf(at, "%f %f %f %f %f\n%n", &key.x, &key.y, &key.z, &key.heading,
                        &key.horizon, &used) != 5) {
            return false;
        }
        at += used;
        keys.path.keys.push_back(key);
    }
    return true;
}
