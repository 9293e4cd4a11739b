// The size limits and the samples of a decoded picture, whatever it was
// decoded from.
#include "import/source.h"

// Judges a picture's sides and memory against the limits, and reads a decoded picture's pixels on
// the 16-bit scale. rgb16 and luminance16 both go through sample16, the one place that knows the
// byte layout, and is_colour decides whether they read three channels or the single grey one. None
// of the readers checks x, y or channel, so callers must keep them in range.
bool picture_size_fits(std::int64_t width, std::int64_t height, std::int64_t sample_bytes,
                       std::string& reason) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width > most_picture_side || height > most_picture_side) {
        reason =
            "too large: " + size + ", at most " + std::to_string(most_picture_side) + " a side";
        return false;
    }
    if (width < least_picture_side || height < least_picture_side) {
        reason = "too small: " + size + ", needs at least " + std::to_string(least_picture_side) +
                 " x " + std::to_string(least_picture_side);
        return false;
    }
    // Both sides are at most 16384 by now, which keeps the product small; 16384 x 16384 at 4 bytes
    // is exactly the limit and passes.
    if (width * height * sample_bytes > most_picture_bytes) {
        reason = "too large: " + size + " takes " +
                 std::to_string(width * height * sample_bytes >> 20) + " MiB, at most " +
                 std::to_string(most_picture_bytes >> 20);
        return false;
    }
    return true;
}

int sample16(const SourcePicture& picture, int x, int y, int channel) {
    const std::size_t index =
        (static_cast<std::size_t>(y) * picture.width + x) * picture.channels + channel;
    if (picture.bits == 16) {
        // High byte first: 0x12 then 0x34 gives 0x1234.
        return (picture.data[2 * index] << 8) | picture.data[2 * index + 1];
    }
    return picture.data[index] * 257;
}

bool is_colour(const SourcePicture& picture) {
    return picture.channels >= 3;
}

void rgb16(const SourcePicture& picture, int x, int y, int rgb[3]) {
    for (int c = 0; c < 3; ++c) {
        // Grey repeats channel 0, since channel 1 would be alpha or the next pixel.
        rgb[c] = sample16(picture, x, y, is_colour(picture) ? c : 0);
    }
}

int luminance16(const SourcePicture& picture, int x, int y) {
    if (!is_colour(picture)) {
        return sample16(picture, x, y, 0);
    }
    int rgb[3];
    rgb16(picture, x, y, rgb);
    return static_cast<int>(luminance(rgb[0], rgb[1], rgb[2]));
}
