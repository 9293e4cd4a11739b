// korvent-tool gen [--seed N] [--out DIR] [--duration SECONDS] [--force]: writes
// keys2.txt, the colour map, the height map and sky.BMP. The same options
// write the same bytes on every machine. The scene is the generator
// library's (gen/gen.h); this reads the options and prints.
#include "tools/tool.h"

#include "gen/gen.h"
#include "scene/scene_folder.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace {

struct GenOptions {
    std::uint64_t seed;
    std::string out;
    int duration_s;
    bool force;
};

} // namespace

// The help words from the limits and defaults, so that they cannot drift
// apart.
static const std::string seed_help = "the scene's seed, 0.." + std::to_string(UINT64_MAX) +
                                     " (default " + std::to_string(gen_default_seed) + ")";

static const OptionSpec gen_options[] = {
    {"seed", "N", seed_help.c_str()},
    {"out", "DIR",
     "the directory written, made when missing in a\n"
     "folder that exists (default: .); one that holds\n"
     "anything is refused without --force"},
    duration_option,
    {"force", nullptr,
     "replace DIR when it holds nothing but a scene's\nown files; anything else is never replaced"},
};

const OptionCommand gen_command = {
    .name = "korvent-tool gen",
    .summary = "Writes a complete scene.",
    .options = gen_options,
    .option_count = std::size(gen_options),
    .description = "Writes keys2.txt, colormap.bmp, heightmap.bmp and sky.BMP into DIR. The\n"
                   "same options write the same bytes on every machine.\n",
};

// 0: the options are good; else the exit code of a usage error (reported).
static int read_options(const OptionResults& parsed, GenOptions& options) {
    options = {gen_default_seed, option_value(parsed, "out", "."), flight_default_s,
               option_given(parsed, "force")};
    if (option_given(parsed, "seed") &&
        !option_whole_number(option_value(parsed, "seed", ""), 0, UINT64_MAX, options.seed)) {
        return options_usage_error(gen_command, "--seed needs a whole number");
    }
    if (const int usage = read_duration(gen_command, parsed, options.duration_s); usage != 0) {
        return usage;
    }
    if (options.out.empty()) {
        return options_usage_error(gen_command, "--out needs a directory");
    }
    return 0;
}

int tool_gen(int argc, char** argv) {
    OptionResults parsed;
    int exit_code = 0;
    if (!options_parse(gen_command, argc, argv, parsed, exit_code)) {
        return exit_code;
    }
    GenOptions options;
    exit_code = read_options(parsed, options);
    if (exit_code != 0) {
        return exit_code;
    }
    std::string message;
    // Refused before any work, as a user's folder would be at the end.
    if (!scene_folder_check(options.out, options.force, message)) {
        std::fprintf(stderr, "korvent-tool gen: %s\n", message.c_str());
        return 1;
    }
    GeneratedScene scene;
    if (!gen_make_scene(options.seed, options.duration_s, scene, message) ||
        !gen_write_scene(options.out, options.force, scene, message)) {
        std::fprintf(stderr, "korvent-tool gen: %s\n", message.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu keys, %d ms apart (%d s); lowest clearance %.2f at %u ms\n",
                options.out.c_str(), scene.path.keys.size(), scene.path.spacing_ms,
                options.duration_s, static_cast<double>(scene.clearance.least_margin) / 65536.0,
                scene.clearance.worst_ms);
    return 0;
}
