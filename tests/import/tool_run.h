// Runs the built korvent-tool for the import and check tests, its output
// caught in a scratch folder of its own so that the folders a test looks at
// hold only what the tool wrote.
#pragma once

#include <string>
#include <vector>

namespace importtest {

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// korvent-tool with these arguments, run in cwd.
ToolRun run_tool(const std::vector<std::string>& args, const std::string& cwd);

bool contains(const std::string& text, const std::string& part);

// The names in a folder, sorted (hidden ones included).
std::vector<std::string> folder_names(const std::string& dir);

} // namespace importtest
