// korvent-tool gen: writes a complete, deterministic scene.
#pragma once

// Entry of the gen subcommand; argv[0] is "gen". Returns the exit code.
int tool_gen(int argc, char** argv);
