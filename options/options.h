// The one command-line grammar of Korvent's programs (the demo and every
// korvent-tool command), GNU style:
//
//   --name VALUE and --name=VALUE   an option with a value
//   --name                          a flag (--name=VALUE is refused)
//   --                              ends the options; the rest are operands
//   anything else                   an operand ("-3" is one: a negative time)
//   --help (also -h), --version     built in for every command
//
// Each option may be given once, under its name or its alias. A command
// describes itself with a table:
//
//   static const OptionSpec render_options[] = {
//       {"scene", "DIR", "the scene directory (default: the bundled scene)"},
//       {"format", "png|raw", "the frame file format (default png)"},
//   };
//   const OptionCommand render_command = {
//       .name = "korvent-tool render",
//       .summary = "Draws the frame of each TIME and writes it to a file.",
//       .options = render_options,
//       .option_count = std::size(render_options),
//       .operands = "TIME...",
//       .min_operands = 1,
//       .max_operands = operands_unlimited};
//
//   OptionResults parsed;
//   int exit_code = 0;
//   if (!options_parse(render_command, argc, argv, parsed, exit_code)) {
//       return exit_code; // --help or --version printed (0), or a usage error (2)
//   }
//   const char* format = option_value(parsed, "format", "png");
//
// Exit codes shared by the programs: 0 success (and after --help or
// --version), 1 a failure (options_failure), 2 a usage error
// (options_usage_error). Either message is one line on stderr.
//
// Called on the main thread at start-up, before anything else runs; keeps no
// state between calls.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int exit_failure_code = 1;
inline constexpr int exit_usage_code = 2;

// One option: --name VALUE when value_name is set (the word shown for the
// value in the usage line and in --help), else the flag --name.
struct OptionSpec {
    const char* name;            // without the dashes
    const char* value_name;      // "DIR", "png|raw"; null for a flag
    const char* help;            // what it does, for --help (may hold '\n')
    bool required = false;       // a usage error when missing; shown without brackets
    const char* alias = nullptr; // another spelling the user may type ("color"); the
                                 // program asks by name only
};

inline constexpr int operands_unlimited = INT_MAX;

// One command: the name the user types ("korvent-tool render", "korvent"),
// a one-line summary (korvent-tool --help lists it), its options, the
// operands as the usage line shows them ("TIME..."; "" for none) and how
// many it takes, the text --help shows under the usage line and the text it
// shows after the options (what the operands mean). Written with designated
// initializers; the fields left out take these defaults.
struct OptionCommand {
    const char* name = "";
    const char* summary = "";
    const OptionSpec* options = nullptr;
    std::size_t option_count = 0;
    const char* operands = "";
    int min_operands = 0;
    int max_operands = 0;
    const char* description = "";
    const char* operands_help = "";
};

// The most options one command may have.
inline constexpr std::size_t options_most = 16;

// What one command line held. values[i] belongs to command->options[i]: null
// when the option was not given, "" for a given flag.
struct OptionResults {
    const OptionCommand* command;
    const char* values[options_most];
    std::vector<const char*> operands;
};

// Reads argv[1..argc-1] (argv[0] is the command's own name and is skipped)
// against the command's table. True when the command should run, with
// results filled in. False when the program should end at once with
// exit_code: 0 after --help or --version was printed on stdout, 2 after a
// usage error (unknown option, missing or unwanted value, an option given
// twice, too few or too many operands) was reported on stderr.
bool options_parse(const OptionCommand& command, int argc, char** argv, OptionResults& results,
                   int& exit_code);

// Whether the named option was given. The name must be in the command's
// table (a name that is not is a programming error and ends the process).
bool option_given(const OptionResults& results, const char* name);

// The named option's value, or fallback when it was not given.
const char* option_value(const OptionResults& results, const char* name, const char* fallback);

// A whole decimal number from minimum to maximum, digits only (no sign, no
// spaces, nothing after it). False when the text is anything else.
bool option_whole_number(const char* text, std::uint64_t minimum, std::uint64_t maximum,
                         std::uint64_t& value);

// "NAME: message; usage: NAME [OPTIONS] OPERANDS" on stderr; returns 2.
int options_usage_error(const OptionCommand& command, const std::string& message);

// "NAME: message" on stderr; returns 1.
int options_failure(const char* name, const std::string& message);

// The end of a command that prints its result: 0 when all of it reached
// stdout, else options_failure's "cannot write the output" and its reason
// (a full disk, say), so that a lost result never looks like success.
int options_output_done(const char* name);

// The usage line's words after the name: "[--scene DIR] [--fast] TIME...".
std::string options_synopsis(const OptionCommand& command);

// lead followed by words (split at single spaces, a "[...]" group kept
// whole), wrapped to lines of at most 79 characters, later lines indented by
// lead's length; ends in '\n'.
std::string options_wrapped(const std::string& lead, const std::string& words);

// The whole --help text of a command: usage, description, every option.
std::string options_help_text(const OptionCommand& command);

// The project's version as the build states it ("0.1").
const char* korvent_version();
