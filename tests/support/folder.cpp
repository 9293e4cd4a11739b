/*
 * Lists a folder's names and reads files whole, so tests can compare what was written.
 */
#include "tests/support/folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

std::vector<std::string> folder_names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator promises no order, so sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_text(const std::string& path) {
    // Binary mode keeps "\r\n" intact for byte-for-byte comparisons.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace testsupport
