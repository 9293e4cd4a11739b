// What a folder and its files hold, for the tests that check what was
// written into it.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The names in a folder, sorted (hidden ones included).
std::vector<std::string> folder_names(const std::string& dir);

// The whole content of a file ("" when it cannot be read).
std::string read_text(const std::string& path);

} // namespace testsupport
