// A decoded picture as an import starts from it, its size limits and its
// samples on one 16-bit scale (source.cpp). Read by picture.cpp and png.cpp,
// sampled by scale.cpp. Any thread; plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A decoded picture, top row first. Each pixel holds `channels` samples of
// `bits` bits (8 or 16): 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; 16-bit
// samples are stored big-endian as PNG stores them. Alpha is never used.
struct SourcePicture {
    int width = 0;
    int height = 0;
    int channels = 0;
    int bits = 0;
    std::vector<std::uint8_t> data;
    std::string kind; // in words, e.g. "16-bit grey PNG"
    // What the file holds that the import does not use, in words: "alpha
    // channel", "transparent colour (tRNS)", "gamma of 1/1.00 (gAMA)".
    std::vector<std::string> unused;
};

// Sides a picture may have, and the most memory its decoded samples may
// take: smaller is no landscape; larger is more than a 256-cell map is
// worth. An 8193 x 8193 16-bit terrain export fits.
inline constexpr int least_picture_side = 16;
inline constexpr int most_picture_side = 16384;
inline constexpr std::int64_t most_picture_bytes = std::int64_t{1} << 30;

// False with "too large: ..." or "too small: ..." when a picture of this
// size, `sample_bytes` bytes per pixel once decoded, is refused. The limits
// are tried in that order (a side above most_picture_side, then a side
// below least_picture_side, then the memory), and the first one broken is
// named.
bool picture_size_fits(std::int64_t width, std::int64_t height, std::int64_t sample_bytes,
                       std::string& reason);

// Sample `channel` (0..channels-1) of pixel (x, y) on the 16-bit scale
// 0..65535: 8-bit samples are widened by x 257, so 255 becomes 65535.
int sample16(const SourcePicture& picture, int x, int y, int channel);

// Red, green and blue of a pixel on the 16-bit scale; grey gives three equal
// values.
void rgb16(const SourcePicture& picture, int x, int y, int rgb[3]);

// Luminance of red, green and blue on any one scale: (299 R + 587 G +
// 114 B) / 1000 rounded, the Rec. 601 weights in whole numbers, so that grey
// stays exactly the grey it was.
inline std::int64_t luminance(std::int64_t red, std::int64_t green, std::int64_t blue) {
    return (299 * red + 587 * green + 114 * blue + 500) / 1000;
}
inline constexpr const char* luminance_words = "0.299 R + 0.587 G + 0.114 B";

// A pixel's luminance on the 16-bit scale, whatever the colour type.
int luminance16(const SourcePicture& picture, int x, int y);

bool is_colour(const SourcePicture& picture);
