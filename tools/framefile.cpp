// Frame files. A PNG goes through libpng (on Windows through stb's writer,
// which takes the same pixels); each RGB565 channel is widened to 8 bits by
// repeating its top bits, so black stays 0 and white becomes 255.
// Both are encoded in memory and written whole through atomic_write_file, so
// a failed write never leaves a cut-short frame.
#include "tools/tool.h"

#include "demosys/demosys.h"
#include "tools/atomic_file.h"

#include <cstring>
#include <vector>
#ifdef KORVENT_PNG_STB
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#else
#include <png.h>
#endif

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

static void frame_rgb_bytes(const std::uint16_t* frame, std::uint8_t* rgb) {
    for (std::size_t i = 0; i < frame_pixels; ++i) {
        const std::uint32_t pixel = frame[i];
        rgb[3 * i] = widen(pixel >> 11, 5);
        rgb[3 * i + 1] = widen((pixel >> 5) & 0x3Fu, 6);
        rgb[3 * i + 2] = widen(pixel & 0x1Fu, 5);
    }
}

#ifdef KORVENT_PNG_STB

static void append_bytes(void* context, void* data, int size) {
    auto* encoded = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    encoded->insert(encoded->end(), bytes, bytes + size);
}

bool write_frame_png(const std::string& path, const std::uint16_t* frame, std::string& reason) {
    static std::uint8_t rgb[frame_pixels * 3];
    frame_rgb_bytes(frame, rgb);
    std::vector<std::uint8_t> encoded;
    if (stbi_write_png_to_func(append_bytes, &encoded, frame_width, frame_height, 3, rgb,
                               frame_width * 3) == 0) {
        reason = "cannot encode \"" + path + "\"";
        return false;
    }
    return atomic_write_file(path, encoded.data(), encoded.size(), reason);
}

#else

bool write_frame_png(const std::string& path, const std::uint16_t* frame, std::string& reason) {
    static std::uint8_t rgb[frame_pixels * 3];
    frame_rgb_bytes(frame, rgb);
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

#endif
