// Frame files. A PNG goes through libpng; each RGB565 channel is widened to
// 8 bits by repeating its top bits, so black stays 0 and white becomes 255.
// Both are encoded in memory and written whole through atomic_write_file, so
// a failed write never leaves a cut-short frame.
#include "tools/tool.h"

#include "demosys/demosys.h"
#include "tools/atomic_file.h"

#include <cstring>
#include <png.h>
#include <vector>

static constexpr std::size_t frame_pixels = frame_width * frame_height;

// The 153600 bytes of a raw frame.
static void frame_raw_bytes(const std::uint16_t* frame, std::uint8_t* bytes) {
    for (std::size_t i = 0; i < frame_pixels; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(frame[i] & 0xFFu);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(frame[i] >> 8);
    }
}

bool write_frame_raw(const std::string& path, const std::uint16_t* frame, std::string& reason) {
    static std::uint8_t bytes[frame_pixels * 2];
    frame_raw_bytes(frame, bytes);
    return atomic_write_file(path, bytes, sizeof bytes, reason);
}

static std::uint8_t widen(std::uint32_t value, int bits) {
    return static_cast<std::uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

bool write_frame_png(const std::string& path, const std::uint16_t* frame, std::string& reason) {
    static std::uint8_t rgb[frame_pixels * 3];
    for (std::size_t i = 0; i < frame_pixels; ++i) {
        const std::uint32_t pixel = frame[i];
        rgb[3 * i] = widen(pixel >> 11, 5);
        rgb[3 * i + 1] = widen((pixel >> 5) & 0x3Fu, 6);
        rgb[3 * i + 2] = widen(pixel & 0x1Fu, 5);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = frame_width;
    image.height = frame_height;
    image.format = PNG_FORMAT_RGB;
    // The first call measures, the second encodes.
    png_alloc_size_t size = 0;
    std::vector<std::uint8_t> encoded;
    bool made =
        png_image_write_to_memory(&image, nullptr, &size, 0, rgb, frame_width * 3, nullptr) != 0;
    if (made) {
        encoded.resize(size);
        made = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb, frame_width * 3,
                                         nullptr) != 0;
    }
    if (!made) {
        reason = "cannot encode \"" + path + "\": " + image.message;
        png_image_free(&image);
        return false;
    }
    return atomic_write_file(path, encoded.data(), size, reason);
}
