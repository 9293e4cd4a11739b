// korvent-tool gen: writes a complete, deterministic scene.
#pragma once

#include "options/options.h"

// Entry of the gen subcommand; argv[0] is "gen". Returns the exit code.
int tool_gen(int argc, char** argv);

// Its option table and words for --help.
extern const OptionCommand gen_command;
