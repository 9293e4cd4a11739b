// The built korvent-tool for the import and check tests (the tool tests'
// runner), and the names a folder holds.
#pragma once

#include "tests/support/folder.h"
#include "tests/support/tool_run.h"

#include <string>
#include <vector>

namespace importtest {

using testsupport::contains;
using testsupport::folder_names;
using testsupport::run_tool;
using testsupport::ToolRun;

} // namespace importtest
