// The reason comes from the file system's view of the path first (missing,
// a folder), then from opening it, so that the words are the same on every
// system for the two faults people meet most.
#include "scene/file_reason.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

std::string file_open_reason(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw. A failure other than a missing file falls through to
    // fopen below, whose errno gives the reason.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return "no such file";
    }
    // Tested before fopen, because on some POSIX systems opening a folder for reading succeeds,
    // and the result would be "".
    if (status.type() == std::filesystem::file_type::directory) {
        return "is a folder";
    }
    // Cleared first, so that a failure that sets no errno ends in "cannot be opened" and not in a
    // stale reason.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const int reason = errno;
    if (file != nullptr) {
        std::fclose(file);
        return "";
    }
    if (reason == EACCES || reason == EPERM) {
        return "permission denied";
    }
    std::string words = reason != 0 ? std::strerror(reason) : "cannot be opened";
    for (char& c : words) {
        // tolower is undefined for a negative char, hence the cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return words;
}

bool file_names_differ_only_in_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a == b) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string file_case_twin(const std::string& path) {
    std::error_code error;
    const std::filesystem::path wanted(path);
    // Where names are not case-sensitive, "sky.BMP" already finds "sky.bmp" here, so no twin is
    // reported.
    if (std::filesystem::exists(wanted, error)) {
        return "";
    }
    // A bare "sky.BMP" has an empty parent path, which cannot be listed; "." stands in for it.
    const std::filesystem::path folder =
        wanted.has_parent_path() ? wanted.parent_path() : std::filesystem::path(".");
    const std::string name = wanted.filename().string();
    std::filesystem::directory_iterator entry(folder, error);
    // An unreadable folder or a failed step sets error and ends the search with "". Of several
    // twins, the first one listed wins.
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string candidate = entry->path().filename().string();
        if (file_names_differ_only_in_case(candidate, name)) {
            return candidate;
        }
    }
    return "";
}

std::string file_case_twin_words(const char* what, const std::string& path) {
    const std::string twin = file_case_twin(path);
    if (twin.empty()) {
        return "";
    }
    return std::string("the ") + what + " \"" + path + "\" is missing; the folder holds \"" + twin +
           "\", which differs only in case: rename it \"" + path + "\"";
}
