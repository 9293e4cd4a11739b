// What a folder holds, for the tests that check what was written into it.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The names in a folder, sorted (hidden ones included).
std::vector<std::string> folder_names(const std::string& dir);

} // namespace testsupport
