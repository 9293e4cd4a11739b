// The manual pages against the programs: each page's options for a program
// or a command of the tool are exactly those its --help lists, so neither
// can gain or lose an option without the other; and each --help fits a
// terminal.
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using testsupport::contains;
using testsupport::read_text;

using Options = std::set<std::string>;

// What a program printed on stdout, run with these arguments.
std::string output_of(const std::string& command_line) {
    std::string text;
    FILE* pipe = popen((command_line + " 2>/dev/null </dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    pclose(pipe);
    return text;
}

// Every --name in a text, but --help and --version, which every command has.
Options options_in(const std::string& text) {
    Options options;
    const std::regex option("--[a-z][a-z0-9-]*");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        if (it->str() != "--help" && it->str() != "--version") {
            options.insert(it->str());
        }
    }
    return options;
}

// The options a --help text lists in its "options:" table.
Options help_options(const std::string& help) {
    std::string table;
    std::istringstream lines(help.substr(help.find("\noptions:\n") + 1));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  --", 0) == 0) {
            table += line.substr(0, line.find(' ', 4)) + "\n";
        }
    }
    return options_in(table);
}

// A manual page's source as plain text: "\-" a hyphen, font changes gone.
std::string man_text(const std::string& page) {
    const std::string source = read_text(std::string(KORVENT_MAN_DIR) + "/" + page);
    return std::regex_replace(std::regex_replace(source, std::regex(R"(\\-)"), "-"),
                              std::regex(R"(\\f[BIRP])"), "");
}

// One section (".SH NAME" up to the next .SH) of a page's plain text.
std::string man_section(const std::string& text, const std::string& name) {
    const std::size_t start = text.find("\n.SH " + name + "\n");
    if (start == std::string::npos) {
        return "";
    }
    return text.substr(start + 1, text.find("\n.SH ", start + 1) - start);
}

// The tool page's entry for a command: from its ".TP\n.B word" to the next.
std::string man_command_entry(const std::string& commands, const std::string& word) {
    const std::size_t start = commands.find("\n.TP\n.B " + word + " ");
    if (start == std::string::npos) {
        return "";
    }
    const std::size_t next = commands.find("\n.TP\n.B ", start + 1);
    return commands.substr(start, next == std::string::npos ? std::string::npos : next - start);
}

// The commands korvent-tool --help lists ("  render [--scene DIR] ...").
std::set<std::string> tool_commands() {
    std::set<std::string> words;
    std::istringstream lines(output_of(std::string("'") + KORVENT_TOOL + "' --help"));
    const std::regex command_line("  ([a-z]+)( .*)?");
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, match, command_line)) {
            words.insert(match[1]);
        }
    }
    return words;
}

struct Documented {
    const char* name;    // for the test's name
    const char* command; // "" for the demo
    const char* page;
};

const Documented documented[] = {
    {"Demo", "", "korvent.1"},
    {"Render", "render", "korvent-tool.1"},
    {"Camera", "camera", "korvent-tool.1"},
    {"Check", "check", "korvent-tool.1"},
    {"Bench", "bench", "korvent-tool.1"},
    {"Gen", "gen", "korvent-tool.1"},
    {"Import", "import", "korvent-tool.1"},
    {"Video", "video", "korvent-tool.1"},
};

class ManPage : public ::testing::TestWithParam<Documented> {};

TEST_P(ManPage, ListsExactlyTheOptionsOfHelp) {
    const Documented& row = GetParam();
    const std::string text = man_text(row.page);
    ASSERT_FALSE(man_section(text, "EXIT STATUS").empty()) << row.page;
    ASSERT_FALSE(man_section(text, "EXAMPLES").empty()) << row.page;
    std::string help;
    std::string entry;
    if (*row.command == '\0') {
#ifndef KORVENT_PROGRAM
        GTEST_SKIP() << "the demo is not built";
#else
        help = output_of(std::string("'") + KORVENT_PROGRAM + "' --help");
        entry = man_section(text, "OPTIONS");
#endif
    } else {
        if (tool_commands().count(row.command) == 0) {
            GTEST_SKIP() << "this build has no " << row.command << " command";
        }
        help = output_of(std::string("'") + KORVENT_TOOL + "' " + row.command + " --help");
        entry = man_command_entry(man_section(text, "COMMANDS"), row.command);
    }
    ASSERT_TRUE(contains(help, "\noptions:\n")) << help;
    ASSERT_FALSE(entry.empty()) << row.page << " has no entry for " << row.name;
    const Options in_help = help_options(help);
    EXPECT_FALSE(in_help.empty());
    EXPECT_EQ(options_in(entry), in_help) << row.page << ", " << row.name;
    // Past the usage line (whole, as a usage error shows it) the help fits
    // a terminal of 80 columns.
    std::istringstream lines(help.substr(help.find('\n') + 1));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << row.name << ": " << line;
    }
}

std::string row_name(const ::testing::TestParamInfo<Documented>& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPage, ::testing::ValuesIn(documented), row_name);

// A command added to the tool needs a row above, and so its manual entry.
TEST(ManPages, HaveARowForEveryCommandOfTheTool) {
    const std::set<std::string> commands = tool_commands();
    EXPECT_FALSE(commands.empty());
    for (const std::string& command : commands) {
        bool found = false;
        for (const Documented& row : documented) {
            found = found || command == row.command;
        }
        EXPECT_TRUE(found) << command;
    }
}

} // namespace
