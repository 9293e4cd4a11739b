// --size WxH and --no-smooth: the detail frame's size and mode, shared by
// the commands that draw detail frames.
#include "tools/tool.h"

#include "voxel/detail.h"

#include <cstring>

const OptionSpec size_option = {"size", "WxH",
                                "draw detail frames of W x H pixels (320x240 to\n"
                                "3840x2160), 8 bits a channel, instead of the exact\n"
                                "320 x 240 RGB565 frame; --jobs threads draw each"};

const OptionSpec no_smooth_option = {"no-smooth", nullptr,
                                     "with --size: nearest map cells, one-cell steps and\n"
                                     "fog levels (at 320x240 the exact frame's pixels)"};

bool parse_size(const OptionResults& options, DetailSize& size, std::string& reason) {
    // Filled in before any check, so a return without --size, or with an error, leaves given
    // false.
    size = DetailSize{false, 0, 0, true};
    if (!option_given(options, "size")) {
        if (option_given(options, "no-smooth")) {
            reason = "--no-smooth needs --size";
            return false;
        }
        return true;
    }
    const char* text = option_value(options, "size", "");
    const char* cross = std::strchr(text, 'x');
    const std::string whole = text;
    // Split at the first x: in "1920x1080" it is at offset 4, so the width is "1920" and the
    // height starts at offset 5. A further x stays in the height text and is left to the number
    // check.
    const std::string width =
        cross != nullptr ? whole.substr(0, static_cast<std::size_t>(cross - text)) : "";
    const std::string height = cross != nullptr ? whole.substr(width.size() + 1) : "";
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    // This upper limit keeps the casts to 32 bits below exact. Without one, 4294967616 would wrap
    // to 320 and look like a valid width.
    const std::uint64_t large = 1000000;
    // The missing x is tested first; either side may also be empty, as in "x1080", and goes to the
    // number check as it is.
    if (cross == nullptr || !option_whole_number(width.c_str(), 0, large, w) ||
        !option_whole_number(height.c_str(), 0, large, h)) {
        reason = "--size must be WIDTHxHEIGHT in pixels, such as 1920x1080, not \"" + whole + "\"";
        return false;
    }
    // Kept apart from the check above so that a well-formed but unsupported size, such as 100x100,
    // gets a message about the range and not about the form.
    if (!detail_size_valid(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h))) {
        reason = "--size " + whole + " is outside 320x240 to 3840x2160";
        return false;
    }
    size = DetailSize{true, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
                      !option_given(options, "no-smooth")};
    return true;
}
