// The built korvent-tool for the import and check tests (the tool tests'
// runner), and the names a folder holds.
#pragma once

#include "tests/support/tool_run.h"

#include <string>
#include <vector>

namespace importtest {

using testsupport::contains;
using testsupport::run_tool;
using testsupport::ToolRun;

// The names in a folder, sorted (hidden ones included).
std::vector<std::string> folder_names(const std::string& dir);

} // namespace importtest
