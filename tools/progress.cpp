// The progress bar: one line redrawn with a carriage return and wiped with
// the terminal's erase-to-end-of-line.
#include "tools/progress.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

static constexpr auto redraw_interval = std::chrono::milliseconds(250);
static constexpr std::size_t bar_cells = 30;
// A bar that wrapped onto a second row could not be redrawn in place, since a carriage return only
// goes back to the start of the current row.
static constexpr std::size_t line_width = 79;

static bool stderr_is_terminal() {
#ifdef _WIN32
    return _isatty(2) != 0;
#else
    return isatty(2) != 0;
#endif
}

bool progress_wanted(bool quiet) {
    return !quiet && stderr_is_terminal();
}

void progress_begin(Progress& progress, std::size_t total, bool shown) {
    progress.shown = shown;
    progress.drawn = false;
    progress.total = total;
    progress.start = std::chrono::steady_clock::now();
    // Set back by one interval so that the first update draws at once instead of waiting for the
    // interval to pass.
    progress.last_draw = progress.start - redraw_interval;
}

static std::string minutes_and_seconds(double seconds) {
    // Rounded before it is split, so 59.6 seconds becomes 60 and prints as "1:00", never as
    // "0:60".
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string progress_line(std::size_t done, std::size_t total, double seconds, std::size_t width) {
    // Multiplying first keeps the fraction: 2700 of 5401 gives 81000 / 5401 = 14 cells. An empty
    // total counts as full, which also avoids dividing by zero. done must not exceed total, or the
    // unsigned subtractions below wrap around.
    const std::size_t filled = total == 0 ? bar_cells : done * bar_cells / total;
    std::string line = "[" + std::string(filled, '#') + std::string(bar_cells - filled, '-') + "]";
    char counts[96];
    std::snprintf(counts, sizeof counts, "  %zu/%zu frames", done, total);
    line += counts;
    // Without elapsed time there is no rate, and with no frame done the rate would be zero and the
    // time left a division by it.
    if (seconds > 0.0 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        char speed[48];
        std::snprintf(speed, sizeof speed, "  %.1f fps", rate);
        line += speed;
        // 100 of 400 frames in 5 seconds is 20 fps, so the remaining 300 show as "0:15 left".
        line += "  " + minutes_and_seconds(static_cast<double>(total - done) / rate) + " left";
    }
    if (line.size() > width) {
        line.resize(width);
    }
    return line;
}

void progress_update(Progress& progress, std::size_t done, bool force) {
    if (!progress.shown) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Skipping a drawing loses nothing, because done is a running total and not an increment.
    if (!force && now - progress.last_draw < redraw_interval) {
        return;
    }
    progress.last_draw = now;
    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    const std::string line = progress_line(done, progress.total, seconds, line_width);
    // The erase after the text removes what is left of a longer line drawn before.
    std::fprintf(progress.out, "\r%s\033[K", line.c_str());
    std::fflush(progress.out);
    progress.drawn = true;
}

void progress_end(Progress& progress) {
    // Clearing drawn below makes a second call write nothing, so it cannot wipe output printed
    // after the bar.
    if (progress.shown && progress.drawn) {
        std::fputs("\r\033[K", progress.out);
        std::fflush(progress.out);
    }
    progress.drawn = false;
}
