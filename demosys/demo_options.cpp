// The demo's options, read through the one command-line grammar.
#include "demosys/demo_options.h"

#include <filesystem>
#include <iterator>
#include <system_error>

std::int32_t DemoScale = 0;
bool DemoFullscreen = false;
bool DemoVsync = false;
bool DemoShowFps = false;
std::atomic<bool> DemoFitFrame{false};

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
};

const OptionCommand demo_command = {
    .name = "korvent",
    .summary = "Flies a camera over a voxel landscape, in real time.",
    .options = demo_options,
    .option_count = std::size(demo_options),
    .description = "Reads keys2.txt, the two maps it names and sky.BMP from the scene folder and\n"
                   "flies the camera path in a window titled \"Korvent Demo\". Any key ends the\n"
                   "flight, and so does closing the window; Alt+Enter switches between the\n"
                   "window and full screen.\n",
    .operands_help = "Exit status: 0 after the flight, 1 when the scene cannot be loaded or no\n"
                     "window can be opened, 2 for a bad command line.\n",
};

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
        while (*c != '\0' && (quoted || (*c != ' ' && *c != '\t'))) {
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

bool demo_options_read(const char* commandLine, std::int32_t& exitCode) {
    std::vector<std::string> words = demo_command_line_words(commandLine);
    std::vector<char*> argv;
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
    std::uint64_t scale = 0;
    if (option_given(options, "scale") &&
        !option_whole_number(option_value(options, "scale", ""), 1, demo_largest_scale, scale)) {
        exitCode = options_usage_error(
            demo_command, std::string("--scale needs a whole number from 1 to 16, not \"") +
                              option_value(options, "scale", "") + "\"");
        return false;
    }
    DemoScale = static_cast<std::int32_t>(scale);
    DemoFullscreen = option_given(options, "fullscreen");
    DemoVsync = option_given(options, "vsync");
    DemoShowFps = option_given(options, "show-fps");
    DemoFitFrame = DemoScale != 0 || DemoFullscreen;
    return !option_given(options, "scene") ||
           enter_scene(option_value(options, "scene", "."), exitCode);
}
