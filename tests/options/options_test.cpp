// The command-line grammar: a table of command lines against one small
// command, with what each must give (the values, the operands, or the exit
// code and the line on stdout or stderr).
#include "options/options.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the option parser and its text helpers on small commands and compares values, exit codes
// and printed text exactly. Most parsing tests share the two tables that follow: OptionsRun takes
// lines that must be accepted, OptionsStop takes lines that must end the program, through parse(),
// which captures both output streams. The remaining tests build their own input for help text,
// line wrapping, a required option and number parsing. Changing a name, a help text or the order
// in the shared tables changes the expected strings further down.
const OptionSpec try_options[] = {
    {"scene", "DIR", "the scene", false, "place"},
    {"fast", nullptr, "go fast"},
    {"scale", "N", "the scale,\nin whole steps"},
};

// The operand limits of 1 and 3 are what the missing TIME and the unexpected "4" cases run into.
// The two-word name matters too: error lines print it whole, while --version prints just "try".
const OptionCommand try_command = {
    .name = "try run",
    .summary = "Tries the grammar.",
    .options = try_options,
    .option_count = std::size(try_options),
    .operands = "TIME...",
    .min_operands = 1,
    .max_operands = 3,
    .description = "A command for the tests.",
    .operands_help = "TIME: a moment.",
};

// What one call to parse() left behind: the returned flag, the exit code, both captured streams
// and the parsed results.
struct Outcome {
    bool runs;
    int exit_code;
    std::string out;
    std::string err;
    OptionResults results;
};

// Takes the words by value because argv needs writable char pointers into them. They are gone once
// it returns, so a caller should not read option values or operands from the results; the tests
// here look at results.command at most.
Outcome parse(std::vector<std::string> words) {
    // Stands in the place of argv[0]. It must go in before the pointers are taken, since inserting
    // moves the strings.
    words.insert(words.begin(), "run");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // Closes argv with a null as main() gets it; the count passed on is words.size() and leaves it
    // out.
    argv.push_back(nullptr);
    Outcome outcome{};
    // GoogleTest allows one capture per stream at a time, so each one started here is ended by its
    // GetCaptured call before returning.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    outcome.runs = options_parse(try_command, static_cast<int>(words.size()), argv.data(),
                                 outcome.results, outcome.exit_code);
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    return outcome;
}

// One accepted command line with the values it must give. An empty scene means given but empty,
// which differs from null; a scale of "-" means not given, as that is the fallback the test
// passes.
struct GoodLine {
    const char* name;
    std::vector<std::string> words;
    const char* scene; // null: not given
    bool fast;
    const char* scale;
    std::vector<std::string> operands;
};

class OptionsRun : public testing::TestWithParam<GoodLine> {};

TEST_P(OptionsRun, GivesTheValuesAndOperands) {
    const GoodLine& line = GetParam();
    // Builds argv here instead of calling parse(), so that the strings outlive the checks on the
    // results. The copy is needed because the parameter is const.
    std::vector<std::string> words = line.words;
    // The parser must not write to this word, as it is a string literal. This argv has no closing
    // null, so the count alone marks its end.
    std::vector<char*> argv{const_cast<char*>("run")};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    OptionResults results;
    int exit_code = -1;
    // A refused line stops the test here, before values are read from results that were not fully
    // parsed.
    ASSERT_TRUE(
        options_parse(try_command, static_cast<int>(argv.size()), argv.data(), results, exit_code));
    EXPECT_EQ(option_given(results, "scene"), line.scene != nullptr);
    if (line.scene != nullptr) {
        EXPECT_STREQ(option_value(results, "scene", "none"), line.scene);
    } else {
        // The fallback "none" coming back shows that nothing was stored for an absent option.
        EXPECT_STREQ(option_value(results, "scene", "none"), "none");
    }
    EXPECT_EQ(option_given(results, "fast"), line.fast);
    EXPECT_STREQ(option_value(results, "scale", "-"), line.scale);
    const std::vector<std::string> operands(results.operands.begin(), results.operands.end());
    EXPECT_EQ(operands, line.operands);
}

// The rows fix the less obvious rules: a value is split at the first equals sign, so --scene=a=b
// gives "a=b"; an option that needs a value takes the next word even if that is --help; --place is
// read back as "scene"; and after -- the remaining words are operands. The closing lambda turns
// the row name into the test name, so names must be unique and hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, OptionsRun,
    testing::Values(
        GoodLine{"ValueAsNextWord", {"--scene", "d", "1"}, "d", false, "-", {"1"}},
        GoodLine{"ValueAfterEquals", {"--scene=d", "1"}, "d", false, "-", {"1"}},
        GoodLine{"EmptyValueAfterEquals", {"--scene=", "1"}, "", false, "-", {"1"}},
        GoodLine{"ValueHoldingEquals", {"--scene=a=b", "1"}, "a=b", false, "-", {"1"}},
        GoodLine{"Flag", {"1", "--fast"}, nullptr, true, "-", {"1"}},
        GoodLine{"AliasGivesTheOptionsValue", {"--place", "d", "1"}, "d", false, "-", {"1"}},
        GoodLine{"AliasAfterEquals", {"--place=d", "1"}, "d", false, "-", {"1"}},
        GoodLine{"OptionsBetweenOperands",
                 {"1", "--scale", "3", "2", "--scene=x", "3"},
                 "x",
                 false,
                 "3",
                 {"1", "2", "3"}},
        GoodLine{"NegativeNumberIsAnOperand", {"-3"}, nullptr, false, "-", {"-3"}},
        GoodLine{"SingleDashWordIsAnOperand", {"-help"}, nullptr, false, "-", {"-help"}},
        GoodLine{"DoubleDashEndsTheOptions",
                 {"--fast", "--", "--scene", "--help"},
                 nullptr,
                 true,
                 "-",
                 {"--scene", "--help"}},
        GoodLine{
            "ValueMayLookLikeAnOption", {"--scene", "--help", "1"}, "--help", false, "-", {"1"}}),
    [](const testing::TestParamInfo<GoodLine>& line) { return std::string(line.param.name); });

// One command line that must not run the command: exit code 0 for help, 2 for a usage error.
struct StopLine {
    const char* name;
    std::vector<std::string> words;
    int exit_code;
    const char* out; // the start of stdout ("" for nothing)
    const char* err; // the whole of stderr
};

class OptionsStop : public testing::TestWithParam<StopLine> {};

TEST_P(OptionsStop, EndsWithTheExitCodeAndOneLine) {
    const StopLine& line = GetParam();
    const Outcome outcome = parse(line.words);
    EXPECT_FALSE(outcome.runs);
    // The command must be recorded in the results even when parsing stops early.
    EXPECT_EQ(outcome.results.command, &try_command);
    EXPECT_EQ(outcome.exit_code, line.exit_code);
    EXPECT_EQ(outcome.out.substr(0, std::string(line.out).size()), line.out);
    // Needed beside the prefix check, which an expected "" would pass with any output; this makes
    // "" mean that nothing was printed.
    EXPECT_EQ(outcome.out.empty(), std::string(line.out).empty());
    EXPECT_EQ(outcome.err, line.err);
}

// A macro because it is joined to the neighbouring string literals at compile time, which a
// constant could not do. The alias --place does not appear in it.
#define USAGE "; usage: try run [--scene DIR] [--fast] [--scale N] TIME...\n"

// Help wins over a missing operand, since -h alone exits with 0, and over a bad option that comes
// after it. A repeated option is reported under the name used last, so --scene a --place=b
// complains about --place. With four operands the message names the first one past the limit, "4".
INSTANTIATE_TEST_SUITE_P(
    Lines, OptionsStop,
    testing::Values(
        StopLine{"Help", {"1", "--help"}, 0, "usage: try run [--scene DIR] [--fast]", ""},
        StopLine{"ShortHelp", {"-h"}, 0, "usage: try run", ""},
        StopLine{"HelpBeforeABadValueIsStillHelp", {"--help", "--bogus"}, 0, "usage: try run", ""},
        StopLine{
            "UnknownOption", {"--bogus", "1"}, 2, "", "try run: unknown option \"--bogus\"" USAGE},
        StopLine{"UnknownOptionWithValue",
                 {"--bogus=3", "1"},
                 2,
                 "",
                 "try run: unknown option \"--bogus\"" USAGE},
        StopLine{"MissingValue",
                 {"1", "--scene"},
                 2,
                 "",
                 "try run: the option --scene needs a value (DIR)" USAGE},
        StopLine{"FlagWithValue",
                 {"--fast=yes", "1"},
                 2,
                 "",
                 "try run: the option --fast takes no value" USAGE},
        StopLine{"GivenTwice",
                 {"--scale", "1", "--scale=2", "1"},
                 2,
                 "",
                 "try run: the option --scale is given twice" USAGE},
        StopLine{"GivenTwiceUnderBothNames",
                 {"--scene", "a", "--place=b", "1"},
                 2,
                 "",
                 "try run: the option --place is given twice (--scene and --place are one "
                 "option)" USAGE},
        StopLine{"AliasIsNoPrefix",
                 {"--plac", "a", "1"},
                 2,
                 "",
                 "try run: unknown option \"--plac\"" USAGE},
        StopLine{"TooFewOperands", {"--fast"}, 2, "", "try run: missing TIME" USAGE},
        StopLine{"TooManyOperands",
                 {"1", "2", "3", "4"},
                 2,
                 "",
                 "try run: unexpected argument \"4\"" USAGE}),
    [](const testing::TestParamInfo<StopLine>& line) { return std::string(line.param.name); });

// The program name is the first word of "try run". The last two checks reject an empty version and
// the placeholder "unknown", which the comparison with korvent_version() itself would let through.
TEST(OptionsHelp, VersionIsTheProgramNameAndTheProjectVersion) {
    const Outcome outcome = parse({"--version"});
    EXPECT_FALSE(outcome.runs);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, std::string("try ") + korvent_version() + "\n");
    EXPECT_STRNE(korvent_version(), "");
    EXPECT_STRNE(korvent_version(), "unknown");
}

// Compares the whole text, so spacing counts: help starts at column 24, and a line break inside a
// help text continues at that column. The alias gets its own row after its option, and --help and
// --version are added though the table does not list them.
TEST(OptionsHelp, ListsEveryOptionWithItsHelpAndTheBuiltIns) {
    const std::string text = options_help_text(try_command);
    EXPECT_EQ(text, "usage: try run [--scene DIR] [--fast] [--scale N] TIME...\n"
                    "\n"
                    "Tries the grammar.\n"
                    "\n"
                    "A command for the tests.\n"
                    "\n"
                    "options:\n"
                    "  --scene DIR           the scene\n"
                    "  --place DIR           the same as --scene\n"
                    "  --fast                go fast\n"
                    "  --scale N             the scale,\n"
                    "                        in whole steps\n"
                    "  --help                print this help and exit\n"
                    "  --version             print the version and exit\n"
                    "\n"
                    "TIME: a moment.\n");
}

// The break falls between options, never inside a bracket, and later lines are indented by the
// prefix length, here 15. The first line has 63 characters; [--fourth VALUE] would bring it to 80,
// so it moves down.
TEST(OptionsHelp, WrapsLongUsageLinesBetweenOptions) {
    EXPECT_EQ(options_wrapped("usage: x ", "[--a A]"), "usage: x [--a A]\n");
    const std::string words = "[--first VALUE] [--second VALUE] [--third VALUE] [--fourth VALUE] "
                              "[--fifth VALUE] OPERAND...";
    EXPECT_EQ(options_wrapped("usage: try run ", words),
              "usage: try run [--first VALUE] [--second VALUE] [--third VALUE]\n"
              "               [--fourth VALUE] [--fifth VALUE] OPERAND...\n");
}

// A required option: shown without brackets, and a usage error when missing.
TEST(OptionsRequired, MissingIsAUsageErrorAndTheUsageShowsItBare) {
    // The fourth field marks --out as required; --fast leaves it out and stays optional.
    const OptionSpec options[] = {{"fast", nullptr, "go fast"}, {"out", "FILE", "the file", true}};
    // Sets no operand limits, and the cases below show that a line without operands is then
    // accepted.
    const OptionCommand command = {.name = "try make",
                                   .summary = "Tries a required option.",
                                   .options = options,
                                   .option_count = std::size(options)};
    EXPECT_EQ(options_synopsis(command), "[--fast] --out FILE");
    struct Case {
        std::vector<std::string> words;
        bool runs;
        int exit_code;
        const char* err;
    };
    for (const Case& c : {
             Case{{"--fast"},
                  false,
                  2,
                  "try make: --out is needed; usage: try make [--fast] --out FILE\n"},
             Case{{}, false, 2, "try make: --out is needed; usage: try make [--fast] --out FILE\n"},
             Case{{"--out=f"}, true, 0, ""},
             Case{{"--out", "f", "--fast"}, true, 0, ""},
         }) {
        std::vector<std::string> words = c.words;
        // As in parse(), the command word goes in before the pointers are taken.
        words.insert(words.begin(), "make");
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        OptionResults results;
        int exit_code = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(
            options_parse(command, static_cast<int>(argv.size()), argv.data(), results, exit_code),
            c.runs);
        // Also ends the capture, which has to happen before the next case starts another.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(exit_code, c.exit_code);
        // Reads the value just for accepted lines; --out=f and --out f must give the same "f".
        if (c.runs) {
            EXPECT_STREQ(option_value(results, "out", ""), "f");
        }
    }
    // A required option and its value stay on one line when the usage wraps.
    EXPECT_EQ(options_wrapped("usage: try make ", "[--first VALUE] [--second VALUE] [--third "
                                                  "VALUE] --fourth-one VALUE [--fifth VALUE]"),
              "usage: try make [--first VALUE] [--second VALUE] [--third VALUE]\n"
              "                --fourth-one VALUE [--fifth VALUE]\n");
}

// A failure while running returns 1, apart from the 2 of usage errors, and its line carries no
// usage text.
TEST(OptionsHelp, ReportsAFailureAsOneLineWithExitCodeOne) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(options_failure("try run", "the scene \"x\" is missing"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "try run: the scene \"x\" is missing\n");
}

// A text with its inclusive range; value counts only where good is true.
struct NumberCase {
    const char* text;
    std::uint64_t minimum;
    std::uint64_t maximum;
    bool good;
    std::uint64_t value;
};

class OptionsNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(OptionsNumber, TakesOnlyWholeNumbersInRange) {
    const NumberCase& c = GetParam();
    // A marker that no row expects, so the second check can tell that a refused text leaves the
    // output untouched.
    std::uint64_t value = 12345;
    EXPECT_EQ(option_whole_number(c.text, c.minimum, c.maximum, value), c.good) << c.text;
    EXPECT_EQ(value, c.good ? c.value : 12345u) << c.text;
}

// 18446744073709551615 is the largest 64-bit value and passes; one more would wrap to 0, which
// lies inside the range, so overflow must be caught while reading the digits. Signs, leading
// spaces, trailing letters and hex are refused, though strtoull would read a number from several
// of them. No name function is given, as texts like "-1" are not valid test names, so GoogleTest
// numbers the rows.
INSTANTIATE_TEST_SUITE_P(
    Texts, OptionsNumber,
    testing::Values(NumberCase{"7", 0, 10, true, 7}, NumberCase{"0", 0, 10, true, 0},
                    NumberCase{"10", 0, 10, true, 10}, NumberCase{"11", 0, 10, false, 0},
                    NumberCase{"2", 3, 10, false, 0},
                    NumberCase{"18446744073709551615", 0, UINT64_MAX, true, UINT64_MAX},
                    NumberCase{"18446744073709551616", 0, UINT64_MAX, false, 0},
                    NumberCase{"", 0, 10, false, 0}, NumberCase{"-1", 0, 10, false, 0},
                    NumberCase{"+1", 0, 10, false, 0}, NumberCase{" 1", 0, 10, false, 0},
                    NumberCase{"1x", 0, 10, false, 0}, NumberCase{"0x1", 0, 10, false, 0}));

} // namespace
