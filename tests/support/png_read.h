// A frame written as PNG, read back through libpng, for the tests that
// compare it with the frame's raw pixels or another encoder's file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A 320 x 240 PNG's pixels as RGB bytes, rows from the top; empty when the
// file does not decode or holds a picture of another size.
std::vector<std::uint8_t> frame_png_pixels(const std::string& path);

// The same for a PNG of width x height.
std::vector<std::uint8_t> png_pixels(const std::string& path, std::uint32_t width,
                                     std::uint32_t height);

} // namespace testsupport
