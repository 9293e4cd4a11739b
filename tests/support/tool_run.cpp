/*
 * Builds a shell command from quoted parts, runs it with std::system and reads both output files
 * back before the scratch folder goes out of scope.
 */
#include "tests/support/tool_run.h"

#include "tests/support/bmp_builder.h"

#include <cstdlib>
#include <sys/wait.h>

namespace testsupport {

static std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        // A quote cannot stand inside single quotes, so it's becomes 'it'\''s': close, escaped
        // quote, reopen.
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

ToolRun run_tool(const std::vector<std::string>& args, const std::string& cwd) {
    const TempDir scratch;
    const std::string out = scratch.file("stdout");
    const std::string err = scratch.file("stderr");
    // With && the tool does not run when the cd fails.
    std::string command = "cd " + quoted(cwd) + " && " + quoted(KORVENT_TOOL);
    for (const std::string& arg : args) {
        command += " " + quoted(arg);
    }
    command += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out), read_text(err)};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace testsupport
