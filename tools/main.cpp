// korvent-tool: hands each subcommand its arguments.
#include "tools/gen/gen.h"
#include "tools/tool.h"

#include <cstdio>
#include <cstring>

const char* tool_help_text() {
    return "korvent-tool: the Korvent flight's own code without a window.\n"
           "\n"
           "usage: korvent-tool COMMAND [OPTIONS] [ARGUMENTS]\n"
           "\n"
           "commands:\n"
           "  render [--scene DIR] [--format png|raw] [--out PATTERN] TIME...\n"
           "      Loads the scene, takes a frame buffer cleared to zero and, for each TIME in\n"
           "      the order given, draws the frame of that moment into that same buffer (never\n"
           "      cleared between frames, as in the demo) and writes it to a file.\n"
           "      png: 320 x 240 RGB, each RGB565 channel widened to 8 bits by repeating its\n"
           "      top bits. raw: 153600 bytes, the RGB565 pixels as 16-bit little-endian\n"
           "      values, rows from the top down.\n"
           "      PATTERN: a file name with at most one %d (such as %04d: optional 0 flag and\n"
           "      width) for the frame's index, counted from 0; %% is a percent sign.\n"
           "      Default frame-%04d.png (frame-%04d.raw with --format raw). A relative\n"
           "      PATTERN is taken from the current directory, not from the scene's.\n"
           "  camera [--scene DIR] TIME...\n"
           "      Prints one line per TIME: TIME xpos ypos zpos drehwinkel neigung, the TIME\n"
           "      as given (a range's values in their shortest decimal form), then the five\n"
           "      camera integers the frame at TIME uses. Reads only the scene file.\n"
           "  check [--scene DIR]\n"
           "      Says whether the demo would load the scene and, if not, what is wrong:\n"
           "      each file, each picture's depth, size and palette against what it must\n"
           "      have, and the key list. Exit code 0 when it would load, 1 when not.\n"
           "  bench [--scene DIR] [--seconds S]\n"
           "      Draws frames headless at times spread over the whole flight and prints\n"
           "      frames per second and microseconds per frame, then the same for the\n"
           "      camera sampling alone; each figure is the median of 5 runs. S (default 5)\n"
           "      is the whole time it takes, half for frames and half for the camera.\n"
           "  gen [--seed N] [--out DIR] [--duration SECONDS]\n"
           "      Writes a complete scene.\n"
           "\n"
           "TIME: milliseconds since the flight began, a decimal that may have a sign and a\n"
           "fraction (1500, 12.25, -40), or a range START:END:STEP of such decimals with\n"
           "STEP above 0, meaning START + k * STEP for k = 0, 1, 2, ... up to and including\n"
           "END when it is reached (each value computed from k in double precision, not by\n"
           "adding steps). At most 1000000 times in all.\n"
           "\n"
           "DIR: a scene directory holding keys2.txt, the two maps it names and sky.BMP; its\n"
           "files are looked up in it as the demo looks them up in its working directory.\n"
           "Default: the bundled scene, <the tool's directory>/../../scenes/default when\n"
           "that holds a keys2.txt, else scenes/default of the source tree it was built from.\n"
           "\n"
           "Options take their value as the next argument or after '=' (--scene=DIR).\n"
           "Errors are reported on stderr in plain words, with exit code 1.\n";
}

static bool is_help(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

static int print_help() {
    std::fputs(tool_help_text(), stdout);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("korvent-tool: give a command: render, camera, check, bench or gen "
                   "(see korvent-tool --help)\n",
                   stderr);
        return 1;
    }
    const char* command = argv[1];
    if (is_help(command) || std::strcmp(command, "help") == 0) {
        return print_help();
    }
    // gen reads its own arguments; the other commands answer --help here.
    if (std::strcmp(command, "gen") != 0) {
        for (int i = 2; i < argc; ++i) {
            if (is_help(argv[i])) {
                return print_help();
            }
        }
    }
    struct Command {
        const char* name;
        int (*run)(int, char**);
    };
    static const Command commands[] = {{"render", tool_render},
                                       {"camera", tool_camera},
                                       {"check", tool_check},
                                       {"bench", tool_bench},
                                       {"gen", tool_gen}};
    for (const Command& entry : commands) {
        if (std::strcmp(command, entry.name) == 0) {
            return entry.run(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "korvent-tool: unknown command \"%s\" (see korvent-tool --help)\n",
                 command);
    return 1;
}
