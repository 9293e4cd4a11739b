// Frame files. A PNG goes through libpng (on Windows through stb's writer,
// which takes the same pixels); each RGB565 channel is widened to 8 bits by
// repeating its top bits, so black stays 0 and white becomes 255.
// Both are encoded in memory and written whole through atomic_write_file, so
// a failed write never leaves a cut-short frame. The encoders keep no state:
// several threads may encode at once, each with its own buffers.
#include "tools/tool.h"

#include "demosys/demosys.h"
#include "scene/atomic_file.h"

#include <csetjmp>
#include <cstdio>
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

void encode_frame_raw(const std::uint16_t* frame, std::vector<std::uint8_t>& encoded) {
    encoded.resize(frame_pixels * 2);
    for (std::size_t i = 0; i < frame_pixels; ++i) {
        encoded[2 * i] = static_cast<std::uint8_t>(frame[i] & 0xFFu);
        encoded[2 * i + 1] = static_cast<std::uint8_t>(frame[i] >> 8);
    }
}

static std::uint8_t widen(std::uint32_t value, int bits) {
    return static_cast<std::uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

void frame_rgb_bytes(const std::uint16_t* frame, std::vector<std::uint8_t>& rgb) {
    rgb.resize(frame_pixels * 3);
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

bool encode_frame_png(const std::uint16_t* frame, std::vector<std::uint8_t>& rgb,
                      std::vector<std::uint8_t>& encoded, std::string& reason) {
    frame_rgb_bytes(frame, rgb);
    encoded.clear();
    if (stbi_write_png_to_func(append_bytes, &encoded, frame_width, frame_height, 3, rgb.data(),
                               frame_width * 3) == 0) {
        reason = "the PNG encoder failed";
        return false;
    }
    return true;
}

#else

// zlib level 2 with no row filters: the frame's flat runs of sky, band and
// fogged terrain compress about as well as with libpng's defaults (level 6
// and every filter tried per row), in a tenth of the time.
static constexpr int png_zlib_level = 2;

// The most bytes a frame's PNG can take: every row stored uncompressed, with
// its filter byte, plus chunk and zlib framing; reserved before encoding so
// that the write callback never allocates inside libpng.
static std::size_t png_most_bytes(std::size_t width, std::size_t height) {
    return width * height * 3 + height + 64 * 1024;
}

namespace {

struct PngSink {
    std::vector<std::uint8_t>* encoded;
    char message[128];
};

} // namespace

static void png_sink_write(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    std::vector<std::uint8_t>& encoded = *sink->encoded;
    if (encoded.capacity() - encoded.size() < size) {
        png_error(png, "the frame's PNG does not fit its buffer");
    }
    encoded.insert(encoded.end(), data, data + size);
}

static void png_sink_flush(png_structp) {}

static void png_failed(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

static void png_warned(png_structp, png_const_charp) {}

// Only plain values live in this frame across setjmp, as libpng's error
// return requires.
static bool png_encode_rows(const std::uint8_t* rgb, std::int32_t width, std::int32_t height,
                            PngSink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_failed, png_warned);
    if (png == nullptr) {
        std::snprintf(sink.message, sizeof sink.message, "no memory for the PNG encoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, png_sink_write, png_sink_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, png_zlib_level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < height; ++y) {
        png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

static bool encode_rgb_png(const std::vector<std::uint8_t>& rgb, std::int32_t width,
                           std::int32_t height, std::vector<std::uint8_t>& encoded,
                           std::string& reason) {
    encoded.clear();
    encoded.reserve(
        png_most_bytes(static_cast<std::size_t>(width), static_cast<std::size_t>(height)));
    PngSink sink{&encoded, ""};
    if (!png_encode_rows(rgb.data(), width, height, sink)) {
        reason = std::string("the PNG encoder failed: ") + sink.message;
        return false;
    }
    return true;
}

bool encode_frame_png(const std::uint16_t* frame, std::vector<std::uint8_t>& rgb,
                      std::vector<std::uint8_t>& encoded, std::string& reason) {
    frame_rgb_bytes(frame, rgb);
    return encode_rgb_png(rgb, frame_width, frame_height, encoded, reason);
}

#endif

static void detail_rgb_bytes(const std::uint32_t* frame, std::int32_t width, std::int32_t height,
                             std::vector<std::uint8_t>& rgb) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(frame[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(frame[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(frame[i]);
    }
}

void encode_detail_raw(const std::uint32_t* frame, std::int32_t width, std::int32_t height,
                       std::vector<std::uint8_t>& encoded) {
    detail_rgb_bytes(frame, width, height, encoded);
}

bool encode_detail_png(const std::uint32_t* frame, std::int32_t width, std::int32_t height,
                       std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& encoded,
                       std::string& reason) {
    detail_rgb_bytes(frame, width, height, rgb);
#ifdef KORVENT_PNG_STB
    encoded.clear();
    if (stbi_write_png_to_func(append_bytes, &encoded, width, height, 3, rgb.data(), width * 3) ==
        0) {
        reason = "the PNG encoder failed";
        return false;
    }
    return true;
#else
    return encode_rgb_png(rgb, width, height, encoded, reason);
#endif
}

bool write_frame_raw(const std::string& path, const std::uint16_t* frame, std::string& reason) {
    std::vector<std::uint8_t> bytes;
    encode_frame_raw(frame, bytes);
    return atomic_write_file(path, bytes.data(), bytes.size(), reason);
}

bool write_frame_png(const std::string& path, const std::uint16_t* frame, std::string& reason) {
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> encoded;
    if (!encode_frame_png(frame, rgb, encoded, reason)) {
        reason = "cannot encode \"" + path + "\": " + reason;
        return false;
    }
    return atomic_write_file(path, encoded.data(), encoded.size(), reason);
}
