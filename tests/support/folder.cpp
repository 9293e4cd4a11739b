/*
 * Collects the last path component of each directory entry, subfolders included, then sorts them,
 * because directory iteration has no specified order.
 */
#include "tests/support/folder.h"

#include <algorithm>
#include <filesystem>

namespace testsupport {

std::vector<std::string> folder_names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
