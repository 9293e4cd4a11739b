// Child processes for the end-to-end tests: started with their own working
// directory, environment changes and output file, waited for with a
// deadline, and killed if they outlive the test (or the test itself).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct Launch {
    std::vector<std::string> argv;
    std::string directory;                                // empty: the test's own
    std::vector<std::pair<std::string, std::string>> env; // set (empty value: removed)
    std::vector<std::string> setEmpty;                    // set, to the empty string
    std::string outputFile;                               // stdout and stderr; empty: /dev/null
};

// The child's id, or -1 when it could not be started. The child dies with
// the test process.
pid_t start(const Launch& launch);

// The exit code once the child has ended, or nothing if it is still running
// after timeoutMs (-1 for a child killed by a signal).
std::optional<int> wait_exit(pid_t child, int timeoutMs);

// Kills the child if it still runs and reaps it.
void stop(pid_t child);

std::string read_file(const std::string& path);

} // namespace e2e
