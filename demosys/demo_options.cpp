// The demo's options, read through the one command-line grammar.
#include "demosys/demo_options.h"

#include "demosys/demosys.h"

#include <filesystem>
#include <iterator>
#include <system_error>

// Turns the demo's command line into global settings, which start out as a run without options
// needs them. demo_options_read drives the work: the splitter makes words of the raw string,
// options_parse matches them against the table in demo_command, and the results are then checked
// and stored one by one. Entering the scene folder comes last, because it changes the working
// folder of the whole process and relative paths mean something else afterwards. A step that fails
// sets exitCode and returns false, which ends the reading at once.
std::int32_t DemoScale = 0;
bool DemoFullscreen = false;
bool DemoVsync = false;
bool DemoShowFps = false;
std::atomic<bool> DemoFitFrame{false};
bool DemoFreeFlight = false;
std::string DemoRecordDir;
std::uint32_t DemoKeySpacing = demo_default_key_spacing;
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
    "  Escape            end the flight (other keys do nothing)\n"

const char* const demo_free_flight_keys = FREE_FLIGHT_KEYS;

// The first string of an entry is the key by which the code below asks for the option, so renaming
// one means changing those calls too. A null second string marks an option without a value. The
// ranges and defaults in the help texts are typed out, while the checks use constants such as
// demo_largest_key_spacing; change both together.
static const OptionSpec demo_options[] = {
    {"scene", "DIR",
     "the scene folder: keys2.txt, the two maps it names\n"
     "and sky.BMP (default: the current folder)"},
    {"scale", "N",
     "a window of N * 320 by N * 240, each frame pixel an\n"
     "N x N block (N from 1 to 16; default: the small\n"
     "fixed window, the frame unscaled)"},
    {"fullscreen", nullptr,
     "the whole screen, the frame at the largest whole\n"
     "factor that fits, centred on black"},
    {"vsync", nullptr,
     "one frame per display refresh, resting between\n"
     "frames (default: frames back to back)"},
    {"show-fps", nullptr, "the frames per second in the title, once a second"},
    {"free", nullptr,
     "fly it yourself from the scene's first key, steered\n"
     "by held keys (below); Escape ends the flight"},
    {"record", "DIR",
     "with --free: write the flight, when it ends, as a\n"
     "scene folder DIR that the demo replays"},
    {"key-spacing", "S",
     "with --record: a key every S ms of the flight\n"
     "(1 to 60000; default 500)"},
    {"force", nullptr, "with --record: replace an existing folder DIR"},
};

const OptionCommand demo_command = {
    .name = "korvent",
    .summary = "Flies a camera over a voxel landscape, in real time.",
    .options = demo_options,
    .option_count = std::size(demo_options),
    .description = "Reads keys2.txt, the two maps it names and sky.BMP from the scene folder and\n"
                   "flies the camera path in a window titled \"Korvent Demo\". Any key ends the\n"
                   "flight (with --free, Escape), and so does closing the window; Alt+Enter\n"
                   "switches between the window and full screen.\n",
    .operands_help = "Keys of the free flight (--free), held to steer:\n" FREE_FLIGHT_KEYS "\n"
                     "Exit status: 0 after the flight, 1 when the scene cannot be loaded, no\n"
                     "window can be opened or a recorded flight cannot be written, 2 for a bad\n"
                     "command line.\n",
};

// Walks the string once, one word per turn of the outer loop. For example, a\\"b c" becomes the
// single word a\b c: the two backslashes before the quote give one, the quote opens a quoted part,
// and the blank inside it does not end the word. A null command line gives no words.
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
        if (*c == '\0') {
            return words;
        }
        std::string word;
        bool quoted = false;
        // A quote that is never closed runs to the end of the string, blanks included.
        while (*c != '\0' && (quoted || (*c != ' ' && *c != '\t'))) {
            // Backslashes are counted before any is stored, since their meaning depends on whether
            // a quote follows the run.
            std::size_t backslashes = 0;
            while (*c == '\\') {
                ++backslashes;
                ++c;
            }
            if (*c == '"') {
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
        // Stored even when empty, so that "" on the command line counts as a word of its own.
        words.push_back(word);
    }
}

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
    DemoFreeFlight = option_given(options, "free");
    DemoRecordForce = option_given(options, "force");
    // Set back first, so that a value from an earlier call cannot survive.
    DemoRecordDir.clear();
    DemoKeySpacing = demo_default_key_spacing;
    // This loop runs before the next, so --force alone is answered with the need for --free, and
    // --free --force with the need for --record.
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
    std::uint64_t spacing = demo_default_key_spacing;
    if (option_given(options, "key-spacing") &&
        !option_whole_number(option_value(options, "key-spacing", ""), 1, demo_largest_key_spacing,
                             spacing)) {
        exitCode = options_usage_error(
            demo_command, std::string("--key-spacing needs a whole number of milliseconds from 1 "
                                      "to 60000, not \"") +
                              option_value(options, "key-spacing", "") + "\"");
        return false;
    }
    DemoKeySpacing = static_cast<std::uint32_t>(spacing);
    if (option_given(options, "record")) {
        const char* dir = option_value(options, "record", "");
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(dir, error);
        // The empty name has its own test, so refusing it does not depend on what absolute makes
        // of an empty path.
        if (error || *dir == '\0') {
            exitCode = options_usage_error(
                demo_command, std::string("--record needs a folder, not \"") + dir + "\"");
            return false;
        }
        DemoRecordDir = absolute.string();
    }
    return true;
}

bool demo_options_read(const char* commandLine, std::int32_t& exitCode) {
    std::vector<std::string> words = demo_command_line_words(commandLine);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(demo_command.name));
    // argv points into the strings of words, so words must stay unchanged and alive for as long as
    // argv is used.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    OptionResults options;
    int code = 0;
    if (!options_parse(demo_command, static_cast<int>(argv.size()), argv.data(), options, code)) {
        exitCode = code;
        return false;
    }
    // Stays 0 when the option is absent. As given values start at 1, a DemoScale of 0 can only
    // mean that no scale was asked for.
    std::uint64_t scale = 0;
    if (option_given(options, "scale") &&
        !option_whole_number(option_value(options, "scale", ""), 1, frame_scale_largest, scale)) {
        exitCode =
            options_usage_error(demo_command, "--scale needs a whole number from 1 to " +
                                                  std::to_string(frame_scale_largest) + ", not \"" +
                                                  option_value(options, "scale", "") + "\"");
        return false;
    }
    DemoScale = static_cast<std::int32_t>(scale);
    DemoFullscreen = option_given(options, "fullscreen");
    DemoVsync = option_given(options, "vsync");
    DemoShowFps = option_given(options, "show-fps");
    DemoFitFrame = DemoScale != 0 || DemoFullscreen;
    if (!read_free_flight(options, exitCode)) {
        return false;
    }
    // Settings are already stored when this or read_free_flight fails, so a caller must go by the
    // returned value and not by them.
    return !option_given(options, "scene") ||
           enter_scene(option_value(options, "scene", "."), exitCode);
}
