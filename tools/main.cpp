// korvent-tool: hands each subcommand its arguments, and answers --help and
// --version for the program as a whole.
#include "tools/tool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Ties a subcommand's option description to the function that runs it. Help and dispatch both take
// the subcommand's word from command->name, so one row in the table below is enough for a new
// command to be listed and found.
struct ToolCommand {
    const OptionCommand* command;
    int (*run)(int, char**);
};

} // namespace

// The order of rows is the order of the help listing, and main takes the first row whose word
// matches. Without KORVENT_VIDEO there is no video row, so "video" is then answered as an unknown
// command.
static const ToolCommand tool_commands[] = {
    {&render_command, tool_render}, {&camera_command, tool_camera}, {&check_command, tool_check},
    {&bench_command, tool_bench},   {&gen_command, tool_gen},       {&import_command, tool_import},
#ifdef KORVENT_VIDEO
    {&video_command, tool_video},
#endif
};

static const OptionCommand tool_command = {
    .name = "korvent-tool",
    .summary = "The Korvent flight's own code without a window.",
    .operands = "COMMAND [OPTIONS] [ARGUMENTS]",
};

// "render" of "korvent-tool render".
static const char* word_of(const OptionCommand& command) {
    // The result points into the command's own name and nothing is copied, so it stays valid as
    // long as that name does. A name without a space is returned whole.
    const char* space = std::strchr(command.name, ' ');
    return space != nullptr ? space + 1 : command.name;
}

static std::string help_text() {
    std::string text = std::string("korvent-tool: ") + tool_command.summary +
                       "\n\n"
                       "usage: korvent-tool COMMAND [OPTIONS] [ARGUMENTS]\n"
                       "       korvent-tool COMMAND --help    that command's options\n"
                       "       korvent-tool --version\n"
                       "\n"
                       "commands:\n";
    for (const ToolCommand& entry : tool_commands) {
        text += options_wrapped(std::string("  ") + word_of(*entry.command) + " ",
                                options_synopsis(*entry.command)) +
                "      " + entry.command->summary + "\n";
    }
    // The option's help is broken for its column; here it runs the width.
    std::string scene_help = std::string("DIR (--scene): ") + scene_option.help + ".";
    std::replace(scene_help.begin(), scene_help.end(), '\n', ' ');
    text += std::string("\n") + time_operand_help + "\n" + options_wrapped("", scene_help) +
            "\n"
            "Options take their value as the next argument or after '=' (--scene=DIR).\n"
            "Exit status: 0 done; 1 failed (one line on stderr says why); 2 the command\n"
            "line was wrong (one line on stderr with the usage).\n";
    return text;
}

static int print(const std::string& text) {
    // fputs adds no newline, so the text must end with its own, as the version line does.
    std::fputs(text.c_str(), stdout);
    return options_output_done(tool_command.name);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        return options_usage_error(
            tool_command, "give a command: render, camera, check, bench, gen, import or video");
    }
    const char* word = argv[1];
    // These words are tested before the table, so a subcommand called "help" could never be
    // reached.
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0 ||
        std::strcmp(word, "help") == 0) {
        return print(help_text());
    }
    if (std::strcmp(word, "--version") == 0) {
        return print(std::string("korvent-tool ") + korvent_version() + "\n");
    }
    for (const ToolCommand& entry : tool_commands) {
        if (std::strcmp(word, word_of(*entry.command)) == 0) {
            // Drops the program's name, so that the subcommand finds its own word in argv[0]:
            // "korvent-tool render 1500" has argc 3 here and arrives as argc 2 with "render" and
            // "1500".
            return entry.run(argc - 1, argv + 1);
        }
    }
    // Two dashes are needed to be called an option: "--fast" is reported as an unknown option,
    // "-f" as an unknown command.
    const bool option = std::strncmp(word, "--", 2) == 0;
    return options_usage_error(tool_command,
                               std::string(option ? "unknown option \"" : "unknown command \"") +
                                   word + "\"");
}
