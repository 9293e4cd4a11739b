// The command-line grammar. Messages name the command as the user typed it
// and end with its usage line, so that one line on stderr says both what was
// wrong and what is accepted.
#include "options/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef KORVENT_VERSION
// Turns argv into option values and operands, and builds the usage, help and error texts from the
// same OptionCommand table, so that they agree with what is parsed. options_parse resets the
// results, reads the arguments in order, then checks required options and the operand count; when
// it returns false, exit_code is already set. Afterwards option_given and option_value look values
// up by declared name. The results keep pointers to the command and into argv, so both must
// outlive them.
#define KORVENT_VERSION "unknown"
#endif

const char* korvent_version() {
    return KORVENT_VERSION;
}

// The length test makes this a whole-word match: without it "out" would match "output". It also
// lets name be the front of a longer text, as in "size=4" with length 4. An option without an
// alias passes null and never matches.
static bool same_word(const char* candidate, const char* name, std::size_t length) {
    return candidate != nullptr && std::strlen(candidate) == length &&
           std::strncmp(candidate, name, length) == 0;
}

// The index of the option called name (length bytes of it), or -1; the
// user's words may also be an alias.
static int option_index(const OptionCommand& command, const char* name, std::size_t length,
                        bool alias_too) {
    for (std::size_t i = 0; i < command.option_count; ++i) {
        const OptionSpec& option = command.options[i];
        if (same_word(option.name, name, length) ||
            (alias_too && same_word(option.alias, name, length))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// An undeclared name is a mistake in the program, not in the user's input, so it aborts instead of
// returning an error. The lookup goes through results.command, so options_parse must have run on
// these results first.
static int known_option_index(const OptionResults& results, const char* name) {
    const int index = option_index(*results.command, name, std::strlen(name), false);
    if (index < 0) {
        std::fprintf(stderr, "%s: the program asks for an option \"--%s\" it does not declare\n",
                     results.command->name, name);
        std::abort();
    }
    return index;
}

bool option_given(const OptionResults& results, const char* name) {
    // Null is the only mark of an absent option; a flag without a value stores a non-null pointer
    // too.
    return results.values[known_option_index(results, name)] != nullptr;
}

const char* option_value(const OptionResults& results, const char* name, const char* fallback) {
    const char* value = results.values[known_option_index(results, name)];
    // The fallback stands in for an absent option only: "--name=" gives an empty value, not the
    // fallback.
    return value != nullptr ? value : fallback;
}

// Limits are inclusive, and value is left untouched on failure.
bool option_whole_number(const char* text, std::uint64_t minimum, std::uint64_t maximum,
                         std::uint64_t& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    // strtoull would accept leading spaces and signs, and turn "-1" into a huge number, so
    // anything but digits is refused first.
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    // Overflow shows only in errno, which strtoull does not reset on success; the largest number
    // it returns then is also a valid result.
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, nullptr, 10);
    if (errno != 0 || parsed < minimum || parsed > maximum) {
        return false;
    }
    value = parsed;
    return true;
}

// Follows declaration order: a required "out" with value name FILE and an optional flag "quiet"
// give "--out FILE [--quiet]", then the operands.
std::string options_synopsis(const OptionCommand& command) {
    std::string text;
    for (std::size_t i = 0; i < command.option_count; ++i) {
        const OptionSpec& option = command.options[i];
        text += text.empty() ? "" : " ";
        text += option.required ? "--" : "[--";
        text += option.name;
        if (option.value_name != nullptr) {
            text += std::string(" ") + option.value_name;
        }
        text += option.required ? "" : "]";
    }
    if (command.operands[0] != '\0') {
        text += text.empty() ? "" : " ";
        text += command.operands;
    }
    return text;
}

// Returns the exit code, so that a caller can report and set its result in one step.
int options_usage_error(const OptionCommand& command, const std::string& message) {
    std::fprintf(stderr, "%s: %s; usage: %s %s\n", command.name, message.c_str(), command.name,
                 options_synopsis(command).c_str());
    return exit_usage_code;
}

int options_failure(const char* name, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", name, message.c_str());
    return exit_failure_code;
}

// An earlier write may have failed already, when its buffer was flushed.
int options_output_done(const char* name) {
    // Cleared so that, when the flush succeeds but the stream carries an older error, no unrelated
    // reason is printed.
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return 0;
    }
    // Saved before the message is built, as library calls may change errno.
    const int reason = errno;
    return options_failure(name,
                           std::string("cannot write the output") +
                               (reason != 0 ? std::string(": ") + std::strerror(reason) : ""));
}

// "  --name VALUE" padded to the help column, then the help text, its later
// lines indented to the same column.
static void append_option_help(std::string& text, const char* name, const char* value_name,
                               const char* help) {
    constexpr std::size_t help_column = 24;
    std::string left = std::string("  --") + name;
    if (value_name != nullptr) {
        left += std::string(" ") + value_name;
    }
    // At least two spaces separate the columns. "  --size N" is 10 characters and gets 14 spaces;
    // a left part of 23 or more puts the help on the next line. The test also keeps the unsigned
    // subtraction from going below zero.
    left += left.size() + 2 <= help_column ? std::string(help_column - left.size(), ' ')
                                           : "\n" + std::string(help_column, ' ');
    text += left;
    for (const char* c = help; *c != '\0'; ++c) {
        text += *c;
        // A newline that ends the help gets no indent after it.
        if (*c == '\n' && c[1] != '\0') {
            text += std::string(help_column, ' ');
        }
    }
    text += '\n';
}

// Fills lines greedily up to 79 columns, the lead included, and indents later lines by the lead's
// length. A word too long for a line is never split and runs past the width.
std::string options_wrapped(const std::string& lead, const std::string& words) {
    constexpr std::size_t width = 79;
    const std::string indent(lead.size(), ' ');
    std::string text = lead;
    std::size_t line_start = 0;
    std::size_t at = 0;
    while (at < words.size()) {
        // "[--name VALUE]" and a required "--name VALUE" stay on one line.
        const std::size_t closing = words[at] == '['                  ? words.find(']', at)
                                    : words.compare(at, 2, "--") == 0 ? words.find(' ', at) + 1
                                                                      : at;
        // In "[--size N] FILE" the bracket closes at 9, so the search finds the space at 10 and
        // the group stays whole. A bracket that never closes breaks at the next space instead.
        std::size_t end = words.find(' ', closing == std::string::npos ? at : closing);
        end = end == std::string::npos ? words.size() : end;
        const std::string word = words.substr(at, end - at);
        const bool first = text.size() - line_start == lead.size();
        // The 1 is the joining space: after 70 columns a word of 8 makes 79 and stays, one of 9
        // moves down.
        if (!first && text.size() - line_start + 1 + word.size() > width) {
            text += "\n";
            line_start = text.size();
            text += indent;
        } else if (!first) {
            text += ' ';
        }
        text += word;
        at = end + 1;
    }
    return text + "\n";
}

std::string options_help_text(const OptionCommand& command) {
    // The usage line whole, as a usage error shows it.
    std::string text = std::string("usage: ") + command.name + " " + options_synopsis(command) +
                       "\n\n" + command.summary + "\n";
    if (command.description[0] != '\0') {
        text += std::string("\n") + command.description;
        if (text.back() != '\n') {
            text += '\n';
        }
    }
    text += "\noptions:\n";
    for (std::size_t i = 0; i < command.option_count; ++i) {
        const OptionSpec& option = command.options[i];
        append_option_help(text, option.name, option.value_name, option.help);
        if (option.alias != nullptr) {
            // The temporary string lives until the call ends, and the help is copied into text
            // before that.
            append_option_help(text, option.alias, option.value_name,
                               (std::string("the same as --") + option.name).c_str());
        }
    }
    // These two are handled by options_parse itself and are not in the command's table, so they
    // are listed by hand.
    append_option_help(text, "help", nullptr, "print this help and exit");
    append_option_help(text, "version", nullptr, "print the version and exit");
    if (command.operands_help[0] != '\0') {
        text += std::string("\n") + command.operands_help;
        if (text.back() != '\n') {
            text += '\n';
        }
    }
    return text;
}

// The program's own name: the first word of the command's name.
static std::string program_name(const OptionCommand& command) {
    // For a command named "tool import" this gives "tool", so --version names the program, not the
    // subcommand.
    const char* space = std::strchr(command.name, ' ');
    return space == nullptr
               ? std::string(command.name)
               : std::string(command.name, static_cast<std::size_t>(space - command.name));
}

namespace {

enum class BuiltIn { none, help, version };

} // namespace

// Whole arguments only: "--help=x" is not built in and goes to read_option like any other name.
static BuiltIn built_in(const char* argument) {
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
        return BuiltIn::help;
    }
    return std::strcmp(argument, "--version") == 0 ? BuiltIn::version : BuiltIn::none;
}

// One "--name" or "--name=value" argument at argv[i]; may take argv[i + 1]
// as the value. False with the message for a usage error.
static bool read_option(const OptionCommand& command, int argc, char** argv, int& i,
                        OptionResults& results, std::string& message) {
    const char* argument = argv[i];
    const char* name = argument + 2;
    // The first '=' ends the name, so "--define=a=b" has the value "a=b".
    const char* equals = std::strchr(name, '=');
    const std::size_t length =
        equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name);
    const std::string shown = std::string("--") + std::string(name, length);
    // An alias gives the same index as the main name, so using both counts as giving the option
    // twice.
    const int index = option_index(command, name, length, true);
    if (index < 0) {
        message = "unknown option \"" + shown + "\"";
        return false;
    }
    const OptionSpec& option = command.options[index];
    if (results.values[index] != nullptr) {
        message = "the option " + shown + " is given twice";
        if (option.alias != nullptr) {
            message +=
                std::string(" (--") + option.name + " and --" + option.alias + " are one option)";
        }
        return false;
    }
    if (option.value_name == nullptr) {
        if (equals != nullptr) {
            message = "the option " + shown + " takes no value";
            return false;
        }
        results.values[index] = "";
        return true;
    }
    if (equals != nullptr) {
        results.values[index] = equals + 1;
        return true;
    }
    if (i + 1 >= argc) {
        message = "the option " + shown + " needs a value (" + option.value_name + ")";
        return false;
    }
    // The next argument is taken whatever it looks like: "--out --help" stores "--help" as the
    // value. Advancing i, the caller's loop counter, keeps it from being read again.
    results.values[index] = argv[++i];
    return true;
}

static bool count_operands(const OptionCommand& command, const OptionResults& results,
                           std::string& message) {
    const std::size_t count = results.operands.size();
    if (count > static_cast<std::size_t>(command.max_operands)) {
        // Names the first surplus operand: with a, b, c and a maximum of 1 it is b, at index 1.
        message = std::string("unexpected argument \"") +
                  results.operands[static_cast<std::size_t>(command.max_operands)] + "\"";
        return false;
    }
    if (count < static_cast<std::size_t>(command.min_operands)) {
        std::string wanted = command.operands;
        // "FILE..." is reported as "missing FILE".
        if (wanted.size() > 3 && wanted.compare(wanted.size() - 3, 3, "...") == 0) {
            wanted.resize(wanted.size() - 3);
        }
        message = "missing " + wanted;
        return false;
    }
    return true;
}

// Must run before any argument is read: a leftover value would look like an option given twice.
static void clear(const OptionCommand& command, OptionResults& results) {
    results.command = &command;
    for (const char*& value : results.values) {
        value = nullptr;
    }
    results.operands.clear();
}

bool options_parse(const OptionCommand& command, int argc, char** argv, OptionResults& results,
                   int& exit_code) {
    clear(command, results);
    // An option's position is its index in results.values, so the count is checked before anything
    // is stored.
    if (command.option_count > options_most) {
        std::fprintf(stderr, "%s: more options declared than a command may have\n", command.name);
        std::abort();
    }
    std::string message;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Acts as soon as it is reached: "--help --bogus" prints the help, while "--bogus --help"
        // reports the unknown option. Missing required options do not matter here.
        const BuiltIn asked = options_ended ? BuiltIn::none : built_in(argument);
        if (asked != BuiltIn::none) {
            const std::string text = asked == BuiltIn::help
                                         ? options_help_text(command)
                                         : program_name(command) + " " + korvent_version() + "\n";
            std::fputs(text.c_str(), stdout);
            exit_code = options_output_done(command.name);
            return false;
        }
        // A single dash does not start an option, so "-" and "-5" are operands.
        if (options_ended || std::strncmp(argument, "--", 2) != 0) {
            results.operands.push_back(argument);
        } else if (argument[2] == '\0') {
            // The first "--" is dropped; everything after it is an operand, even "--help" or a
            // second "--".
            options_ended = true;
        } else if (!read_option(command, argc, argv, i, results, message)) {
            exit_code = options_usage_error(command, message);
            return false;
        }
    }
    // Checked only after the loop, so options may come in any order; the first one missing in
    // declaration order is named, ahead of any operand error.
    for (std::size_t i = 0; i < command.option_count; ++i) {
        const OptionSpec& option = command.options[i];
        if (option.required && !option_given(results, option.name)) {
            exit_code =
                options_usage_error(command, std::string("--") + option.name + " is needed");
            return false;
        }
    }
    if (!count_operands(command, results, message)) {
        exit_code = options_usage_error(command, message);
        return false;
    }
    // exit_code is not written on success.
    return true;
}
