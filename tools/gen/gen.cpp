// korvent-tool gen [--seed N] [--out DIR] [--duration SECONDS]: writes
// keys2.txt, the colour map, the height map and sky.BMP. The same options
// write the same bytes on every machine.
#include "tools/gen/gen.h"

#include "tools/atomic_file.h"
#include "tools/gen/scene.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct GenOptions {
    std::uint64_t seed;
    std::string out;
    int duration_s;
};

constexpr std::uint64_t default_seed = 1;
constexpr int default_duration_s = 90;
constexpr int shortest_duration_s = 10;
constexpr int longest_duration_s = 600;

constexpr const char* colour_map_name = "colormap.bmp";
constexpr const char* height_map_name = "heightmap.bmp";

} // namespace

static void print_usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: korvent-tool gen [--seed N] [--out DIR] [--duration SECONDS]\n"
                 "  writes keys2.txt, %s, %s and sky.BMP into DIR (default: .)\n"
                 "  --seed N            scene seed, 0..18446744073709551615 (default %llu)\n"
                 "  --duration SECONDS  flight length, %d..%d (default %d)\n",
                 colour_map_name, height_map_name, static_cast<unsigned long long>(default_seed),
                 shortest_duration_s, longest_duration_s, default_duration_s);
}

static bool parse_unsigned(const char* text, std::uint64_t& value) {
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    value = parsed;
    return true;
}

// 0: parsed; 1: --help was asked for; 2: bad arguments (reported).
static int parse_options(int argc, char** argv, GenOptions& options) {
    options = {default_seed, ".", default_duration_s};
    for (int i = 1; i < argc; i += 2) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            return 1;
        }
        std::uint64_t number = 0;
        if (std::strcmp(arg, "--seed") == 0) {
            if (!parse_unsigned(value, number)) {
                std::fprintf(stderr, "korvent-tool gen: --seed needs a whole number\n");
                return 2;
            }
            options.seed = number;
        } else if (std::strcmp(arg, "--duration") == 0) {
            if (!parse_unsigned(value, number) || number < shortest_duration_s ||
                number > longest_duration_s) {
                std::fprintf(stderr, "korvent-tool gen: --duration needs %d..%d seconds\n",
                             shortest_duration_s, longest_duration_s);
                return 2;
            }
            options.duration_s = static_cast<int>(number);
        } else if (std::strcmp(arg, "--out") == 0) {
            if (value == nullptr || *value == '\0') {
                std::fprintf(stderr, "korvent-tool gen: --out needs a directory\n");
                return 2;
            }
            options.out = value;
        } else {
            std::fprintf(stderr, "korvent-tool gen: unknown argument '%s'\n", arg);
            return 2;
        }
    }
    return 0;
}

int tool_gen(int argc, char** argv) {
    GenOptions options;
    int parsed = parse_options(argc, argv, options);
    if (parsed != 0) {
        print_usage(parsed == 1 ? stdout : stderr);
        return parsed == 1 ? 0 : 1;
    }

    Terrain terrain;
    make_terrain(options.seed, terrain);
    std::vector<std::uint8_t> colour_cells;
    Rgb colour_palette[256];
    make_colour_map(terrain, options.seed, colour_cells, colour_palette);
    std::vector<std::uint8_t> sky_pixels;
    Rgb sky_palette[256];
    make_sky(options.seed, sky_pixels, sky_palette);
    FlightPath path;
    std::string reason;
    if (!make_flight_path(terrain.height, options.seed, options.duration_s, path, reason)) {
        std::fprintf(stderr, "korvent-tool gen: no safe flight for seed %llu: %s\n",
                     static_cast<unsigned long long>(options.seed), reason.c_str());
        return 1;
    }

    Rgb grey[256];
    for (int i = 0; i < 256; ++i) {
        std::uint8_t v = static_cast<std::uint8_t>(i);
        grey[i] = {v, v, v};
    }
    // The scene appears whole or not at all; a scene already in the folder
    // stays as it was until the new one is complete.
    const std::string keys = encode_keys(colour_map_name, height_map_name, path);
    const std::vector<std::uint8_t> colour_bmp =
        encode_bmp8(map_size, map_size, colour_cells.data(), colour_palette);
    const std::vector<std::uint8_t> height_bmp =
        encode_bmp8(map_size, map_size, terrain.height.data(), grey);
    const std::vector<std::uint8_t> sky_bmp =
        encode_bmp8(sky_width, sky_rows, sky_pixels.data(), sky_palette);
    AtomicFolder folder;
    const bool ok =
        atomic_folder_begin(folder, options.out, reason) &&
        atomic_folder_write(folder, colour_map_name, colour_bmp.data(), colour_bmp.size(),
                            reason) &&
        atomic_folder_write(folder, height_map_name, height_bmp.data(), height_bmp.size(),
                            reason) &&
        atomic_folder_write(folder, "sky.BMP", sky_bmp.data(), sky_bmp.size(), reason) &&
        atomic_folder_write(folder, "keys2.txt", keys.data(), keys.size(), reason) &&
        atomic_folder_commit(folder, reason);
    if (!ok) {
        std::fprintf(stderr, "korvent-tool gen: %s\n", reason.c_str());
        return 1;
    }
    ClearanceReport report = check_clearance(terrain.height, path, nullptr, nullptr);
    std::printf("wrote %s: %zu keys, %d ms apart (%d s); lowest clearance %.2f at %u ms\n",
                options.out.c_str(), path.keys.size(), path.spacing_ms, options.duration_s,
                static_cast<double>(report.least_margin) / 65536.0, report.worst_ms);
    return 0;
}
