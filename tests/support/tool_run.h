// Runs the built korvent-tool as a user runs it, for the tests of its
// commands: the exit code and everything it printed, caught in a scratch
// folder of its own so that the folders a test looks at hold only what the
// tool wrote.
#pragma once

#include "tests/support/folder.h" // read_text, for what the tool wrote

#include <string>
#include <vector>

namespace testsupport {

struct ToolRun {
    int code; // the exit code; -1 when the tool did not exit on its own
    std::string out;
    std::string err;
};

// korvent-tool with these arguments, run in directory cwd, stdin empty.
ToolRun run_tool(const std::vector<std::string>& args, const std::string& cwd);

bool contains(const std::string& text, const std::string& part);

} // namespace testsupport
