// Command-line pieces shared by the subcommands. Numbers are checked by
// their whole text first, so that "12abc", "1e3" or "nan" is an error and
// never a silently different time.
#include "tools/tool.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the text of operands and options into checked values: flight times, a number of seconds
// and the pattern for output names. parse_time_arguments hands its operands in order to
// parse_time_argument, which sends text with a colon on to parse_range; they append to the same
// vector, so the limit on times holds for the operands together. The parsers return false with a
// sentence in reason and print nothing themselves. Times appended before a failure stay in the
// vector, so a caller must not use it after false. output_name joins again what
// parse_output_pattern split.
const OptionSpec scene_option = {"scene", "DIR",
                                 "the scene directory: keys2.txt, the two maps it\n"
                                 "names and sky.BMP, looked up in it as the demo looks\n"
                                 "them up in its working directory (default: the\n"
                                 "installed scene, ../share/korvent/scenes/default\n"
                                 "beside the tool's directory, or in a build tree\n"
                                 "the source tree's scenes/default)"};

const char* const time_operand_help =
    "TIME: milliseconds since the flight began, a decimal that may have a sign and a\n"
    "fraction (1500, 12.25, -40), or a range START:END:STEP of such decimals with\n"
    "STEP above 0, meaning START + k * STEP for k = 0, 1, 2, ... up to and including\n"
    "END when it is reached (each value computed from k in double precision, not by\n"
    "adding steps). A STEP rounded to the digits written still reaches END: when a\n"
    "value passes END by less than the rounding can add up to and by too little to\n"
    "be another frame, END itself is the last time, so 0:90000:16.6666667 ends at\n"
    "90000 as 60 frames a second do. At most 1000000 times in all.\n";

// [+-] digits [. digits], at least one digit.
static bool is_decimal(const std::string& text) {
    // i moves past what matches, and the text passes only if i reaches its end. "5." and ".5"
    // pass; "", "-" and "." fail for want of a digit, and a space, an exponent or a hex prefix
    // stops i early, though strtod would take them.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            digits = true;
        }
    }
    return digits && i == text.size();
}

// The shortest fixed-point text that reads back as the same double.
static std::string shortest_text(double value) {
    // The longest double has 309 digits before the point, so with sign, point, 20 decimals and the
    // closing zero it fits.
    char text[400];
    for (int decimals = 0; decimals <= 20; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        // The exact comparison is meant: for 12.5, no decimals read back as a different number,
        // and one decimal gives "12.5" and ends the search.
        if (std::strtod(text, nullptr) == value) {
            return text;
        }
    }
    // Reached by values too small for 20 decimals, such as 1e-30; 17 significant digits identify
    // any finite double, but the text may then hold an exponent.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The most a STEP written with d decimals can be off from the step meant
// (1000 / 60 written as 16.6666667): half a unit of its last digit.
static double step_rounding(const std::string& step) {
    // Expects text that passed is_decimal, so that only digits follow the point. "16.6666667" has
    // 7 decimals and gives 0.00000005; a step without a point gives 0.5.
    const std::size_t point = step.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(step.size() - point - 1);
    return 0.5 * std::pow(10.0, -decimals);
}

// Whether value = START + k * STEP, the first value past END, is END as
// meant: past it by less than STEP's rounding (and double's) adds up to
// over k steps, and by less than half the spacing of float times as large
// as the range's, the precision every time is drawn at.
static bool lands_on_end(double value, double start, double end, double k, double step,
                         double rounding) {
    const double miss = value - end;
    // For 0:90000:16.6666667, k = 5400 gives about 90000.00018: the miss of 0.00018 is below 5400
    // * 0.00000005 = 0.00027.
    const double written = k * rounding + (k * step + std::fabs(value)) * DBL_EPSILON;
    const double magnitude = std::fmax(std::fabs(start), std::fabs(end));
    // Has to come before the cast below, since converting a double beyond float's range is
    // undefined.
    if (!(magnitude <= static_cast<double>(FLT_MAX))) {
        return false; // no time is that large, END included
    }
    const auto largest = static_cast<float>(magnitude);
    // Near 90000 neighbouring floats are 0.0078125 apart. At FLT_MAX itself nextafter returns its
    // argument, the spacing is 0 and the result is false.
    const double spacing = static_cast<double>(std::nextafter(largest, FLT_MAX) - largest);
    // Both limits are needed. In 0:10:3, k = 4 gives 12, and its miss of 2 is just within the
    // rounding allowed for a whole-number step (4 * 0.5); the float spacing near 10 rejects it, so
    // the range ends at 9.
    return miss < written && miss < spacing / 2.0;
}

static bool parse_range(const std::string& text, std::vector<FrameTime>& times,
                        std::string& reason) {
    // parse_time_argument calls this only for text with a colon, so first is a real position.
    // Empty parts, as in "::", get past the colon check and fail in is_decimal.
    const std::size_t first = text.find(':');
    const std::size_t second = text.find(':', first + 1);
    if (second == std::string::npos || text.find(':', second + 1) != std::string::npos) {
        reason = "the range \"" + text + "\" must be START:END:STEP";
        return false;
    }
    const std::string parts[3] = {text.substr(0, first), text.substr(first + 1, second - first - 1),
                                  text.substr(second + 1)};
    double values[3];
    for (int i = 0; i < 3; ++i) {
        if (!is_decimal(parts[i])) {
            reason = "\"" + parts[i] + "\" in the range \"" + text +
                     "\" is not a decimal number of milliseconds";
            return false;
        }
        values[i] = std::strtod(parts[i].c_str(), nullptr);
    }
    const double start = values[0];
    const double end = values[1];
    const double step = values[2];
    // Also catches a STEP so small that strtod returns 0, which would never move the loop on.
    if (!(step > 0.0)) {
        reason = "the step of the range \"" + text + "\" must be above 0";
        return false;
    }
    if (end < start) {
        reason = "the range \"" + text + "\" ends before it starts";
        return false;
    }
    const double rounding = step_rounding(parts[2]);
    // The last value stored, so that END is not stored twice. With START equal to END, k = 0
    // stores it and k = 1 stops the loop.
    double last = start;
    bool at_end = false;
    // Each value from k, not by adding steps, so that no error accumulates.
    for (double k = 0.0; !at_end; k += 1.0) {
        double value = start + k * step;
        if (value > end) {
            if (last == end || !lands_on_end(value, start, end, k, step, rounding)) {
                break;
            }
            value = end;
            at_end = true;
        }
        // Counts the times of earlier operands too. It also ends the loop when STEP is too small
        // beside START to change the sum.
        if (times.size() >= max_frame_times) {
            reason = "more than " + std::to_string(max_frame_times) + " times asked for";
            return false;
        }
        // Written as a negated comparison so that NaN fails as well: a STEP that overflows to
        // infinity makes 0 * STEP NaN. It must precede the cast to float.
        if (!(std::fabs(value) <= static_cast<double>(FLT_MAX))) {
            reason = "the range \"" + text + "\" goes beyond what a time can hold";
            return false;
        }
        // The text comes from the double, so it keeps digits that the float loses.
        times.push_back(FrameTime{static_cast<float>(value), shortest_text(value)});
        last = value;
    }
    return true;
}

bool parse_time_argument(const char* text, std::vector<FrameTime>& times, std::string& reason) {
    const std::string argument = text;
    if (argument.find(':') != std::string::npos) {
        return parse_range(argument, times, reason);
    }
    if (!is_decimal(argument)) {
        reason = "\"" + argument +
                 "\" is not a time: give milliseconds as a decimal (such as 1500 or 12.5) or a "
                 "range START:END:STEP";
        return false;
    }
    if (times.size() >= max_frame_times) {
        reason = "more than " + std::to_string(max_frame_times) + " times asked for";
        return false;
    }
    // Read straight to float, so the decimal is rounded once and not first to double. Overflow
    // gives infinity, which the next check refuses.
    const float t = std::strtof(text, nullptr);
    if (!std::isfinite(t)) {
        reason = "the time \"" + argument + "\" is too large";
        return false;
    }
    // The text is kept as typed, so "+5" stays "+5".
    times.push_back(FrameTime{t, argument});
    return true;
}

bool parse_time_arguments(const std::vector<const char*>& operands, std::vector<FrameTime>& times,
                          std::string& reason) {
    for (const char* argument : operands) {
        if (!parse_time_argument(argument, times, reason)) {
            return false;
        }
    }
    return true;
}

bool parse_seconds(const char* text, double& seconds, std::string& reason) {
    if (!is_decimal(text)) {
        reason = std::string("\"") + text + "\" is not a decimal number of seconds";
        return false;
    }
    // seconds is overwritten before the range check, so after a failure it may hold the refused
    // value.
    seconds = std::strtod(text, nullptr);
    if (!(seconds > 0.0) || seconds > 3600.0) {
        reason = std::string("the seconds must be above 0 and at most 3600, not ") + text;
        return false;
    }
    return true;
}

// Also keeps the sum in parse_output_pattern small: width is at most 20 before another digit is
// added, so it can't overflow an int.
static constexpr int max_pattern_width = 20;

bool parse_output_pattern(const char* text, OutputPattern& pattern, std::string& reason) {
    pattern = OutputPattern{"", "", false, false, 0};
    const std::string whole = text;
    const auto bad = [&](const char* why) {
        reason = "the output pattern \"" + whole + "\" " + why;
        return false;
    };
    if (whole.empty()) {
        return bad("is empty");
    }
    // Points at the piece being filled: before until %d is met, after from then on. "a%04db%%"
    // gives "a", zero fill, width 4 and "b%".
    std::string* part = &pattern.before;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] != '%') {
            part->push_back(whole[i]);
            continue;
        }
        // A lone % at the end leaves i at the size; the bounds checks below then lead to the error
        // for a missing d.
        ++i;
        if (i < whole.size() && whole[i] == '%') {
            part->push_back('%');
            continue;
        }
        if (pattern.numbered) {
            return bad("has more than one %d");
        }
        // Only the first zero is the fill flag, later ones belong to the width: "%004d" means the
        // same as "%04d", and "%0d" pads nothing.
        if (i < whole.size() && whole[i] == '0') {
            pattern.zero_fill = true;
            ++i;
        }
        int width = 0;
        while (i < whole.size() && whole[i] >= '0' && whole[i] <= '9') {
            width = width * 10 + (whole[i] - '0');
            if (width > max_pattern_width) {
                return bad("asks for a number wider than 20 digits");
            }
            ++i;
        }
        if (i >= whole.size() || whole[i] != 'd') {
            return bad("may hold only %d (such as %04d) and %% for a percent sign");
        }
        pattern.numbered = true;
        pattern.width = width;
        part = &pattern.after;
    }
    return true;
}

std::string output_name(const OutputPattern& pattern, std::size_t index) {
    if (!pattern.numbered) {
        return pattern.before;
    }
    std::string digits = std::to_string(index);
    const char fill = pattern.zero_fill ? '0' : ' ';
    // The width is a minimum: with %04d, 7 becomes 0007 and 12345 stays whole. The comparison also
    // keeps the unsigned subtraction from wrapping.
    if (digits.size() < static_cast<std::size_t>(pattern.width)) {
        digits.insert(0, static_cast<std::size_t>(pattern.width) - digits.size(), fill);
    }
    return pattern.before + digits + pattern.after;
}
