// The options of the commands that write many frames on several threads.
#include "tools/tool.h"

#include <thread>

// Describes the jobs and quiet options and turns the first into a thread count. parse_jobs falls
// back to the machine's core count when the option is absent.
const OptionSpec jobs_option = {"jobs", "N",
                                "threads that encode and write frames, 1 to 256\n"
                                "(default: the machine's cores)"};

const OptionSpec quiet_option = {"quiet", nullptr,
                                 "no progress bar (one is shown only when stderr is\n"
                                 "a terminal)"};

static constexpr std::uint64_t most_jobs = 256;

bool parse_jobs(const OptionResults& options, std::size_t& jobs, std::string& reason) {
    if (!option_given(options, "jobs")) {
        // The standard library may return 0 when the count is unknown, so that becomes one thread.
        const unsigned cores = std::thread::hardware_concurrency();
        jobs = cores == 0 ? 1 : cores;
        return true;
    }
    const char* text = option_value(options, "jobs", "");
    std::uint64_t value = 0;
    // On a bad value jobs is left untouched and reason holds the message.
    if (!option_whole_number(text, 1, most_jobs, value)) {
        reason = "--jobs must be a whole number from 1 to 256, not \"" + std::string(text) + "\"";
        return false;
    }
    jobs = static_cast<std::size_t>(value);
    return true;
}
