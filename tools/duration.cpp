// --duration SECONDS, as gen and import both take it: one range, one help
// text and one usage error, from the limits in gen/scene.h.
#include "tools/tool.h"

#include "gen/scene.h"

static const std::string duration_range =
    std::to_string(flight_shortest_s) + ".." + std::to_string(flight_longest_s);

namespace {

// The help words, made while compiling: other files' option tables copy
// duration_option before any of this file's run-time initialisation.
struct HelpText {
    char text[64] = {};
    int length = 0;
    constexpr void add(const char* words) {
        while (*words != '\0') {
            text[length++] = *words++;
        }
    }
    constexpr void add(int number) {
        char digits[12] = {};
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (count > 0) {
            text[length++] = digits[--count];
        }
    }
};

} // namespace

static constexpr HelpText make_duration_help() {
    HelpText help;
    help.add("the flight's length in seconds, ");
    help.add(flight_shortest_s);
    help.add("..");
    help.add(flight_longest_s);
    help.add(" (default ");
    help.add(flight_default_s);
    help.add(")");
    return help;
}

static constexpr HelpText duration_help = make_duration_help();

constinit const OptionSpec duration_option = {"duration", "SECONDS", duration_help.text};

int read_duration(const OptionCommand& command, const OptionResults& parsed, int& duration_s) {
    duration_s = flight_default_s;
    if (!option_given(parsed, "duration")) {
        return 0;
    }
    std::uint64_t seconds = 0;
    if (!option_whole_number(option_value(parsed, "duration", ""), flight_shortest_s,
                             flight_longest_s, seconds)) {
        return options_usage_error(command, "--duration needs " + duration_range + " seconds");
    }
    duration_s = static_cast<int>(seconds);
    return 0;
}
