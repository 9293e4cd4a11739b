// Scenes the page makes itself, as folders in the module's file system that
// korvent_load_scene then flies: a landscape from a seed (gen), one from a
// height picture and a colour picture (import), and a flight of a shared
// link over a scene already made (the recorder's writer). The same library
// calls as korvent-tool gen and import, so the same bytes.
//
// Called from the page's script (web/page.js) and from the tests, all on the
// page's one thread. Every call writes a new folder, named by the caller,
// and never one that exists.
#include "gen/gen.h"
#include "import/import.h"
#include "options/options.h"
#include "scene/names.h"
#include "voxel/flightrecord.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

// What the last call said: the import's notes, one a line, and a refusal
// as the last line.
static std::string made_text;

// A seed as korvent-tool takes one (options/options.h).
static bool read_seed(const char* text, std::uint64_t& seed) {
    return option_whole_number(text, 0, UINT64_MAX, seed);
}

static void add_line(const std::string& line) {
    if (!made_text.empty()) {
        made_text += '\n';
    }
    made_text += line;
}

extern "C" {

// The landscape of the seed (decimal text) with gen's default flight, as
// korvent-tool gen --seed SEED writes it, into the new folder dir. 1 when
// written; else 0 and korvent_made_text says why.
EMSCRIPTEN_KEEPALIVE int korvent_gen(const char* seed_text, const char* dir) {
    made_text.clear();
    std::uint64_t seed = 0;
    if (!read_seed(seed_text, seed)) {
        add_line(std::string("Refused the seed \"") + seed_text +
                 "\": a seed is a whole number from 0 to 18446744073709551615");
        return 0;
    }
    GeneratedScene scene;
    std::string message;
    if (!gen_make_scene(seed, flight_default_s, scene, message) ||
        !gen_write_scene(dir, false, scene, message)) {
        add_line("No landscape of seed " + std::string(seed_text) + ": " + message);
        return 0;
    }
    return 1;
}

// The scene korvent-tool import --height HEIGHT --colour COLOUR --seed SEED
// [--tile] makes (the default flight length, a generated sky), into the new
// folder dir. 1 when written; korvent_made_text gives the import's notes,
// then its warnings ("warning: ..."), and after a refusal the reason as the
// last line.
EMSCRIPTEN_KEEPALIVE int korvent_import(const char* height, const char* colour,
                                        const char* seed_text, int tile, const char* dir) {
    made_text.clear();
    ImportSettings settings;
    settings.height = height;
    settings.colour = colour;
    settings.tile = tile != 0;
    if (!read_seed(seed_text, settings.seed)) {
        add_line(std::string("Refused the seed \"") + seed_text +
                 "\": a seed is a whole number from 0 to 18446744073709551615");
        return 0;
    }
    ImportResult result;
    std::string message;
    const bool made = import_scene(settings, result, message);
    for (const std::string& note : result.notes) {
        add_line(note);
    }
    for (const std::string& warning : result.warnings) {
        add_line("warning: " + warning);
    }
    if (!made || !write_scene_folder(dir, result.scene, false, message)) {
        add_line("Refused the pictures: " + message);
        return 0;
    }
    return 1;
}

// The scene in the folder base with its flight replaced by count keys of
// five floats each (x, y, altitude, heading, horizon), spacing ms apart, as
// the recorder writes a flown path, into the new folder dir. 1 when written;
// else 0 and korvent_made_text says why. The folder's scene is checked when
// it is loaded, as any other.
EMSCRIPTEN_KEEPALIVE int korvent_flight_scene(const char* base, const float* values,
                                              std::int32_t count, std::int32_t spacing,
                                              const char* dir) {
    made_text.clear();
    if (count < 2 || spacing < 1 || static_cast<std::uint32_t>(spacing) > record_spacing_max) {
        add_line("Refused the link: its flight needs two keys or more, 1 to " +
                 std::to_string(record_spacing_max) + " ms apart");
        return 0;
    }
    std::vector<PathKey> keys(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const float* v = values + i * path_key_values;
        for (std::uint32_t j = 0; j < path_key_values; ++j) {
            if (!std::isfinite(v[j])) {
                add_line("Refused the link: a key of its flight is not a number");
                return 0;
            }
        }
        keys[i] = PathKey{v[0], v[1], v[2], v[3], v[4]};
    }
    char here[1024];
    const bool known = getcwd(here, sizeof here) != nullptr;
    SceneCopy copy;
    std::string message;
    bool read = chdir(base) == 0;
    if (!read) {
        message = "the scene it flies over is not there";
    } else {
        read = record_read_scene(scene_file_name, copy, message);
    }
    if (known && chdir(here) != 0) {
        message = "the scene shown is gone";
    }
    if (!read ||
        !record_write(dir, copy, keys, static_cast<std::uint32_t>(spacing), false, message)) {
        add_line("Refused the link: " + message);
        return 0;
    }
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char* korvent_made_text() {
    return made_text.c_str();
}

} // extern "C"
