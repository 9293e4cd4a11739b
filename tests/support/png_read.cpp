/*
 * Decodes a PNG through libpng's simplified API into tightly packed RGB bytes, giving an empty
 * vector on failure.
 */
#include "tests/support/png_read.h"

#include <png.h>

#include <cstring>

namespace testsupport {

std::vector<std::uint8_t> frame_png_pixels(const std::string& path) {
    return png_pixels(path, 320, 240);
}

std::vector<std::uint8_t> png_pixels(const std::string& path, std::uint32_t width,
                                     std::uint32_t height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return {};
    }
    // Must precede PNG_IMAGE_SIZE, which depends on it: 320 x 240 at 3 bytes gives 230400.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A size mismatch skips the final read, so libpng's state is freed here by hand.
    if (image.width != width || image.height != height ||
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return {};
    }
    return pixels;
}

} // namespace testsupport
