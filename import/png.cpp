// PNG decoding from the file's bytes in memory: through libpng, or on
// Windows, where Debian has no libpng for the cross compiler, through
// stb_image (the same header family the frame writer uses there).
//
// libpng reports errors by longjmp; the two functions that call it with a
// jump buffer set hold no object with a destructor, so the jump skips
// nothing that needed to run. Everything that owns memory lives in
// decode_png.
#include "import/png.h"

#ifndef KORVENT_PNG_STB

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace {

struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    bool ran_out;      // the file ended before libpng had what it needed
    char message[160]; // libpng's own words for any other error
};

struct PngShape {
    png_uint_32 width;
    png_uint_32 height;
    int channels;
    int bits;
    int file_bits;
    int colour_type; // as the file has it, before any transformation
    std::size_t row_bytes;
};

} // namespace

static void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    PngInput& input = *static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > input.size - input.at) {
        input.ran_out = true;
        png_error(png, "the file ends early");
    }
    std::memcpy(out, input.data + input.at, count);
    input.at += count;
}

static void on_error(png_structp png, png_const_charp message) {
    PngInput& input = *static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(input.message, sizeof input.message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings (a colour profile libpng dislikes, a damaged ancillary chunk)
// change nothing in the pixels read.
static void on_warning(png_structp, png_const_charp) {}

// Reads the header and sets the transformations: palettes and grey below 8
// bits become 8-bit samples, 16 bits stay 16, and nothing is done about
// transparency or gamma. False after a libpng error.
static bool read_shape(png_structp png, png_infop info, PngShape* shape) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    shape->colour_type = png_get_color_type(png, info);
    shape->file_bits = png_get_bit_depth(png, info);
    if (shape->colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (shape->colour_type == PNG_COLOR_TYPE_GRAY && shape->file_bits < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    shape->width = png_get_image_width(png, info);
    shape->height = png_get_image_height(png, info);
    shape->channels = png_get_channels(png, info);
    shape->bits = png_get_bit_depth(png, info);
    shape->row_bytes = png_get_rowbytes(png, info);
    return true;
}

// Reads every row (all passes of an interlaced file) and the chunks after
// the picture data, so a file cut short anywhere is noticed.
static bool read_rows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

static const char* colour_type_words(int colour_type) {
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
        return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return "grey + alpha";
    case PNG_COLOR_TYPE_PALETTE:
        return "palette";
    case PNG_COLOR_TYPE_RGB:
        return "RGB";
    default:
        return "RGBA";
    }
}

static std::string failure(const PngInput& input) {
    if (input.ran_out) {
        return "truncated (the file ends before the picture is complete)";
    }
    return std::string("unreadable PNG (libpng: ") + input.message + ")";
}

bool decode_png(const std::vector<std::uint8_t>& bytes, SourcePicture& picture,
                std::string& reason) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        reason = bytes.size() < 8 ? "truncated (shorter than a PNG signature)" : "not a PNG";
        return false;
    }
    PngInput input{bytes.data(), bytes.size(), 0, false, ""};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, on_error, on_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        reason = "out of memory for libpng";
        return false;
    }
    png_set_read_fn(png, &input, read_bytes);
    PngShape shape{};
    bool ok = read_shape(png, info, &shape);
    if (!ok) {
        reason = failure(input);
    } else if (!picture_size_fits(shape.width, shape.height,
                                  std::int64_t{shape.channels} * (shape.bits / 8), reason)) {
        ok = false;
    }
    if (ok) {
        picture.width = static_cast<int>(shape.width);
        picture.height = static_cast<int>(shape.height);
        picture.channels = shape.channels;
        picture.bits = shape.bits;
        picture.data.assign(shape.row_bytes * shape.height, 0);
        std::vector<png_bytep> rows(shape.height);
        for (png_uint_32 y = 0; y < shape.height; ++y) {
            rows[y] = picture.data.data() + y * shape.row_bytes;
        }
        ok = read_rows(png, info, rows.data());
        if (!ok) {
            reason = failure(input);
            picture = SourcePicture{};
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (ok) {
        picture.kind = std::to_string(shape.file_bits) + "-bit " +
                       colour_type_words(shape.colour_type) + " PNG";
    }
    return ok;
}

#else // KORVENT_PNG_STB

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <cstring>

static const char* colour_type_words(int colour_type) {
    switch (colour_type) {
    case 0:
        return "grey";
    case 4:
        return "grey + alpha";
    case 3:
        return "palette";
    case 2:
        return "RGB";
    default:
        return "RGBA";
    }
}

// stb_image does not say where a file ended early; a PNG ends with an IEND
// chunk, so one without it was cut short.
static bool ends_complete(const std::vector<std::uint8_t>& bytes) {
    static const std::uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    return bytes.size() >= 8 + 25 + 12 &&
           std::memcmp(bytes.data() + bytes.size() - 12, iend, sizeof iend) == 0;
}

bool decode_png(const std::vector<std::uint8_t>& bytes, SourcePicture& picture,
                std::string& reason) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) {
        reason = bytes.size() < 8 ? "truncated (shorter than a PNG signature)" : "not a PNG";
        return false;
    }
    if (!ends_complete(bytes)) {
        reason = "truncated (the file ends before the picture is complete)";
        return false;
    }
    const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
        reason = std::string("unreadable PNG (stb_image: ") + stbi_failure_reason() + ")";
        return false;
    }
    const bool wide = stbi_is_16_bit_from_memory(bytes.data(), length) != 0;
    if (!picture_size_fits(width, height, std::int64_t{channels} * (wide ? 2 : 1), reason)) {
        return false;
    }
    const int file_bits = bytes[24];
    const int colour_type = bytes[25];
    void* pixels = wide ? static_cast<void*>(stbi_load_16_from_memory(bytes.data(), length, &width,
                                                                      &height, &channels, 0))
                        : static_cast<void*>(stbi_load_from_memory(bytes.data(), length, &width,
                                                                   &height, &channels, 0));
    if (pixels == nullptr) {
        reason = std::string("unreadable PNG (stb_image: ") + stbi_failure_reason() + ")";
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.channels = channels;
    picture.bits = wide ? 16 : 8;
    const std::size_t samples = static_cast<std::size_t>(width) * height * channels;
    picture.data.resize(samples * (wide ? 2 : 1));
    if (wide) {
        // Stored big-endian, as libpng gives them.
        const std::uint16_t* wide_pixels = static_cast<const std::uint16_t*>(pixels);
        for (std::size_t i = 0; i < samples; ++i) {
            picture.data[2 * i] = static_cast<std::uint8_t>(wide_pixels[i] >> 8);
            picture.data[2 * i + 1] = static_cast<std::uint8_t>(wide_pixels[i]);
        }
    } else {
        std::memcpy(picture.data.data(), pixels, samples);
    }
    stbi_image_free(pixels);
    picture.kind = std::to_string(file_bits) + "-bit " + colour_type_words(colour_type) + " PNG";
    return true;
}

#endif // KORVENT_PNG_STB
