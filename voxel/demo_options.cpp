// The demo's options, read through the one command-line grammar.
#include "voxel/demo_options.h"

#include "demosys/demosys.h"
#include "scene/names.h"
#include "voxel/flightrecord.h"

#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

// Turns the command-line string into global settings and, when asked, a new working folder.
// demo_options_read splits the string into words, has them parsed against the demo_options table,
// then checks the results and stores them in the globals here and in the framework's own. The
// first failed check sets the exit code and returns false, so the settings count only after true.
// The record folder must be resolved before the scene folder is entered, because both may be
// relative to the folder korvent was started in. demo_scene_hint stands apart and only words a
// message.
bool DemoFreeFlight = false;
bool DemoDetail = false;
std::string DemoRecordDir;
std::uint32_t DemoKeySpacing = record_spacing_default;
bool DemoRecordForce = false;

// One text for --help and for the start of a free flight.
#define FREE_FLIGHT_KEYS                                                                           \
    "  Up / W            faster (up to about 16 cells a second)\n"                                 \
    "  Down / S          slower (down to hovering)\n"                                              \
    "  Left / A          turn left\n"                                                              \
    "  Right / D         turn right\n"                                                             \
    "  Page Up / R       climb\n"                                                                  \
    "  Page Down / F     sink (never below the ground's margin)\n"                                 \
    "  Q / E             look up / look down\n"                                                    \
    "  Tab               with --detail: the exact frame, and back\n"                               \
    "  Escape            end the flight (other keys do nothing)\n"                                 \
    "A game controller steers alike: the triggers faster / slower, either\n"                       \
    "stick sideways turns, the left one up / down climbs / sinks, the right\n"                     \
    "one up / down looks up / down, B ends the flight.\n"

// demo_command pastes the macro rather than this pointer, since neighbouring literals join only at
// compile time.
const char* const demo_free_flight_keys = FREE_FLIGHT_KEYS;

// The recorder's limits are the fact; the help says them.
static const std::string key_spacing_help =
    "with --record: a key every S ms of the flight\n(1 to " + std::to_string(record_spacing_max) +
    "; default " + std::to_string(record_spacing_default) + ")";

// The key-spacing row keeps a pointer into key_spacing_help, so that string must stay defined
// above the table: objects in one file are initialised top to bottom. It is const, so the pointer
// stays good.
static const OptionSpec demo_options[] = {
    {"scene", "DIR",
     "the scene folder: keys2.txt, the two maps it names\n"
     "and sky.BMP (default: the current folder)"},
    {"scale", "N",
     "a window of N * 320 by N * 240, each frame pixel an\n"
     "N x N block (N from 1 to 16, less when the window\n"
     "would not fit the screen; default: the small fixed\n"
     "window, the frame unscaled)"},
    {"fullscreen", nullptr,
     "the whole screen, the frame at the largest whole\n"
     "factor that fits, centred on black"},
    {"vsync", nullptr,
     "one frame per display refresh, resting between\n"
     "frames (default: frames back to back)"},
    {"no-vsync", nullptr,
     "frames back to back, as fast as they can be drawn\n"
     "(the default; overrides the run script's --vsync)"},
    {"show-fps", nullptr, "the frames per second in the title, once a second"},
    {"detail", nullptr,
     "frames drawn at the window's own size in pixels,\n"
     "smooth near the camera, on every core (with --free,\n"
     "Tab switches to the exact frame and back)"},
    {"free", nullptr,
     "fly it yourself from the scene's first key, steered\n"
     "by held keys (below); Escape ends the flight"},
    {"record", "DIR",
     "with --free: write the flight, when it ends, as a\n"
     "scene folder DIR that the demo replays"},
    {"key-spacing", "S", key_spacing_help.c_str()},
    {"force", nullptr, "with --record: replace an existing folder DIR"},
};

// The count is taken from the array, so a new row needs no second edit here, but it changes a
// setting only once demo_options_read or read_free_flight asks for it by the same name.
const OptionCommand demo_command = {
    .name = "korvent",
    .summary = "Flies a camera over a voxel landscape, in real time.",
    .options = demo_options,
    .option_count = std::size(demo_options),
    .description = "Reads keys2.txt, the two maps it names and sky.BMP from the scene folder and\n"
                   "flies the camera path in a window titled \"Korvent Demo\". Any key ends the\n"
                   "flight (with --free, Escape), and so does closing the window; Alt+Enter\n"
                   "switches between the window and full screen (leaving full screen for a\n"
                   "window of --scale's size, else the largest whole scale that fits).\n",
    .operands_help = "Keys of the free flight (--free), held to steer:\n" FREE_FLIGHT_KEYS "\n"
                     "Exit status: 0 after the flight, 1 when the scene cannot be loaded, no\n"
                     "window can be opened or a recorded flight cannot be written, 2 for a bad\n"
                     "command line.\n",
};

// Each outer pass skips blanks and gathers one word. Quotes only switch the mode and may stand
// inside a word: "a b"c gives the single word a bc, and a bare pair of quotes gives an empty word.
// A quote left open runs to the end of the string.
std::vector<std::string> demo_command_line_words(const char* commandLine) {
    std::vector<std::string> words;
    if (commandLine == nullptr) {
        return words;
    }
    const char* c = commandLine;
    for (;;) {
        while (*c == ' ' || *c == '\t') {
            ++c;
        }
        // Tested after the blanks are skipped, so trailing blanks add no empty word.
        if (*c == '\0') {
            return words;
        }
        std::string word;
        bool quoted = false;
        while (*c != '\0' && (quoted || (*c != ' ' && *c != '\t'))) {
            // What a run of backslashes means depends on the character after it, so the run is
            // counted before anything is appended.
            std::size_t backslashes = 0;
            while (*c == '\\') {
                ++backslashes;
                ++c;
            }
            if (*c == '"') {
                // Three backslashes and a quote give one backslash and a literal quote; four give
                // two backslashes, and the quote switches the mode.
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    word += '"';
                } else {
                    quoted = !quoted;
                }
                ++c;
            } else {
                word.append(backslashes, '\\');
                if (*c != '\0' && (quoted || (*c != ' ' && *c != '\t'))) {
                    word += *c++;
                }
            }
        }
        words.push_back(word);
    }
}

// The working folder belongs to the whole process, so after success every relative path resolves
// inside the scene folder.
static bool enter_scene(const char* directory, std::int32_t& exitCode) {
    std::error_code error;
    std::filesystem::current_path(directory, error);
    if (error) {
        exitCode =
            options_failure(demo_command.name, std::string("cannot enter the scene folder \"") +
                                                   directory + "\": " + error.message());
        return false;
    }
    return true;
}

// --free and what goes with it. The record folder is made absolute here,
// before --scene changes the working folder.
static bool read_free_flight(const OptionResults& options, std::int32_t& exitCode) {
    // These are assigned before any check, so a second read starts from the defaults and not from
    // the previous command line.
    DemoFreeFlight = option_given(options, "free");
    DemoRecordForce = option_given(options, "force");
    DemoRecordDir.clear();
    DemoKeySpacing = record_spacing_default;
    // This loop runs before the one for --record, so --force alone is told that it needs --free,
    // and --free --force that it needs --record.
    for (const char* needs_free : {"record", "key-spacing", "force"}) {
        if (option_given(options, needs_free) && !DemoFreeFlight) {
            exitCode =
                options_usage_error(demo_command, std::string("--") + needs_free + " needs --free");
            return false;
        }
    }
    for (const char* needs_record : {"key-spacing", "force"}) {
        if (option_given(options, needs_record) && !option_given(options, "record")) {
            exitCode = options_usage_error(demo_command,
                                           std::string("--") + needs_record + " needs --record");
            return false;
        }
    }
    // Starts at the default, which stands when the option is absent because the number is then not
    // read.
    std::uint64_t spacing = record_spacing_default;
    if (option_given(options, "key-spacing") &&
        !option_whole_number(option_value(options, "key-spacing", ""), 1, record_spacing_max,
                             spacing)) {
        exitCode = options_usage_error(
            demo_command, "--key-spacing needs a whole number of milliseconds from 1 to " +
                              std::to_string(record_spacing_max) + ", not \"" +
                              option_value(options, "key-spacing", "") + "\"");
        return false;
    }
    DemoKeySpacing = static_cast<std::uint32_t>(spacing);
    if (option_given(options, "record")) {
        const char* dir = option_value(options, "record", "");
        std::error_code error;
        // Resolved against the starting folder: from /home/me, out becomes /home/me/out. Whether
        // the folder exists is not looked at here.
        const std::filesystem::path absolute = std::filesystem::absolute(dir, error);
        // The empty name has its own test, so refusing it does not depend on what absolute makes
        // of it.
        if (error || *dir == '\0') {
            exitCode = options_usage_error(
                demo_command, std::string("--record needs a folder, not \"") + dir + "\"");
            return false;
        }
        DemoRecordDir = absolute.string();
    }
    return true;
}

#ifndef KORVENT_SCENE_FROM_BIN
// A value set by the build wins over the fallback, for this and the next two macros.
#define KORVENT_SCENE_FROM_BIN ""
#endif
#ifndef KORVENT_INSTALLED_SCENE_DIR
#define KORVENT_INSTALLED_SCENE_DIR ""
#endif
#ifndef KORVENT_SOURCE_SCENE_DIR
#define KORVENT_SOURCE_SCENE_DIR ""
#endif

// Returns text that begins with a semicolon, to be appended to another message. Failures of the
// file system only shorten it or skip a folder, since each call that can fail reports through
// error instead of throwing.
std::string demo_scene_hint() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    std::string hint = error ? "" : "; looked in \"" + here.string() + "\"";
    // The running program, where the system tells (Linux); else nothing beside it.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // lexically_normal folds the dots by text alone: a program in /opt/bin with ../share gives
    // /opt/share.
    const std::filesystem::path beside =
        error || *KORVENT_SCENE_FROM_BIN == '\0'
            ? std::filesystem::path()
            : (program.parent_path() / KORVENT_SCENE_FROM_BIN).lexically_normal();
    // The order is the preference: the first folder that holds a scene file is named.
    for (const std::filesystem::path& folder :
         {beside, std::filesystem::path(KORVENT_INSTALLED_SCENE_DIR),
          std::filesystem::path(KORVENT_SOURCE_SCENE_DIR)}) {
        // An empty folder must be skipped first, as joining it to the file name would leave the
        // bare name and test the working folder instead.
        if (!folder.empty() && std::filesystem::is_regular_file(folder / scene_file_name, error)) {
            return hint + "; to fly the bundled scene: korvent --scene " + folder.string();
        }
    }
    return hint + "; name a scene folder with --scene DIR";
}

bool demo_options_read(const char* commandLine, std::int32_t& exitCode) {
    // argv points into these strings, so the vector must not change once the pointers are taken.
    std::vector<std::string> words = demo_command_line_words(commandLine);
    std::vector<char*> argv;
    // The parser gets the shape main would get, with the program's name first.
    argv.push_back(const_cast<char*>(demo_command.name));
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    OptionResults options;
    int code = 0;
    if (!options_parse(demo_command, static_cast<int>(argv.size()), argv.data(), options, code)) {
        exitCode = code;
        return false;
    }
    // Zero stands for no --scale, as accepted values start at 1.
    std::uint64_t scale = 0;
    if (option_given(options, "scale") &&
        !option_whole_number(option_value(options, "scale", ""), 1, frame_scale_largest, scale)) {
        exitCode =
            options_usage_error(demo_command, "--scale needs a whole number from 1 to " +
                                                  std::to_string(frame_scale_largest) + ", not \"" +
                                                  option_value(options, "scale", "") + "\"");
        return false;
    }
    if (option_given(options, "vsync") && option_given(options, "no-vsync")) {
        exitCode = options_usage_error(demo_command, "--vsync and --no-vsync exclude each other");
        return false;
    }
    // Assigned only after the checks above, so a bad --scale leaves the framework's settings
    // untouched.
    DemoScale = static_cast<std::int32_t>(scale);
    DemoFullscreen = option_given(options, "fullscreen");
    DemoVsync = option_given(options, "vsync");
    DemoShowFps = option_given(options, "show-fps");
    DemoDetail = option_given(options, "detail");
    if (!read_free_flight(options, exitCode)) {
        return false;
    }
    // Entering the folder comes last, so no usage error leaves the process in another folder.
    // Without --scene the working folder stays as it is.
    return !option_given(options, "scene") ||
           enter_scene(option_value(options, "scene", "."), exitCode);
}
