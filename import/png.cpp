// PNG decoding from the file's bytes in memory: through libpng, or on
// Windows, where Debian has no libpng for the cross compiler, through
// stb_image (the same header family the frame writer uses there).
//
// libpng reports errors by longjmp; the two functions that call it with a
// jump buffer set hold no object with a destructor, so the jump skips
// nothing that needed to run. Everything that owns memory lives in
// decode_png.
#include "import/png.h"

#include <cstdio>
#include <cstring>

static constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The header chunk (IHDR) comes first, behind the signature, its length and
// its type, then width and height: where its colour type stands (its bit
// depth is the byte before, which only the stb reader looks at).
static constexpr std::size_t header_colour_type_at = 25;

// The colour types the header gives, as the format numbers them.
static constexpr int colour_type_grey = 0;
static constexpr int colour_type_rgb = 2;
static constexpr int colour_type_palette = 3;
static constexpr int colour_type_grey_alpha = 4;
static constexpr int colour_type_rgba = 6;

// gAMA holds 100000 / gamma; 45455 is the 1/2.2 every picture is shown with
// anyway.
static constexpr std::uint32_t usual_gamma = 45455;

static std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

bool looks_like_png(const std::vector<std::uint8_t>& bytes) {
    return (!bytes.empty() && bytes[0] == png_signature[0]) ||
           (bytes.size() >= 4 && std::memcmp(bytes.data() + 1, png_signature + 1, 3) == 0);
}

// The one wording of a signature fault; "" when the signature is whole.
static std::string signature_fault(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), png_signature, 8) == 0) {
        return "";
    }
    if (bytes.size() < 8 && std::memcmp(bytes.data(), png_signature, bytes.size()) == 0) {
        return "truncated (the file ends inside its PNG signature)";
    }
    // A copy that rewrote line ends turns "\r\n" into "\n" or "\n" into "\r\n".
    static const std::uint8_t unix_ends[7] = {0x89, 'P', 'N', 'G', '\n', 0x1A, '\n'};
    static const std::uint8_t dos_ends[9] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\r', '\n'};
    const bool line_ends = (bytes.size() >= 7 && std::memcmp(bytes.data(), unix_ends, 7) == 0) ||
                           (bytes.size() >= 9 && std::memcmp(bytes.data(), dos_ends, 9) == 0);
    return std::string("damaged PNG signature (the first 8 bytes are not 89 50 4E 47 0D 0A 1A "
                       "0A") +
           (line_ends ? "; a copy in text mode changed its line ends" : "") + ")";
}

std::vector<std::string> png_unused(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> unused;
    if (bytes.size() > header_colour_type_at &&
        (bytes[header_colour_type_at] == colour_type_grey_alpha ||
         bytes[header_colour_type_at] == colour_type_rgba)) {
        unused.push_back("alpha channel");
    }
    // The chunks: length, type, data, checksum.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = be32(bytes, at);
        if (length > bytes.size() - at - 8) {
            break;
        }
        const std::uint8_t* type = bytes.data() + at + 4;
        if (std::memcmp(type, "tRNS", 4) == 0) {
            unused.push_back("transparent colour (tRNS)");
        } else if (std::memcmp(type, "gAMA", 4) == 0 && length == 4) {
            const std::uint32_t gamma = be32(bytes, at + 8);
            if (gamma != 0 && (gamma < usual_gamma - 2 || gamma > usual_gamma + 2)) {
                char words[48];
                std::snprintf(words, sizeof words, "gamma of 1/%.2f (gAMA)", 100000.0 / gamma);
                unused.push_back(words);
            }
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            break; // the chunks that matter here come before the pixels
        }
        at += 12 + std::size_t{length};
    }
    return unused;
}

// Our words for what a decoder's message says is wrong, one per kind of
// fault, the decoder's own words after them.
static std::string damage_words(const char* decoder, const char* message) {
    std::string lower = message;
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    const auto has = [&](const char* words) { return lower.find(words) != std::string::npos; };
    const char* what = "it cannot be decoded";
    if (has("crc")) {
        what = "a chunk's checksum does not match its contents";
    } else if (has("out of place") || has("missing") || has("too many") || has("duplicate") ||
               has("first not") || has("no idat") || has("multiple")) {
        what = "its chunks are missing or out of order";
    } else if (has("ihdr")) {
        what = "its header (IHDR) gives an impossible size, depth or colour type";
    } else if (has("plte") || has("palette")) {
        what = "its palette is invalid";
    } else if (has("idat") || has("image data") || has("compressed") || has("zlib") ||
               has("filter") || has("distance") || has("header check") || has("pixels") ||
               has("huffman") || has("code") || has("block")) {
        what = "its compressed pixels do not decode";
    }
    return std::string("damaged PNG: ") + what + " (" + decoder + ": " + message + ")";
}

// "8-bit grey PNG": the file's own depth and colour type, whichever
// decoder read it.
static std::string png_kind(int file_bits, int colour_type) {
    const char* words = "RGBA";
    switch (colour_type) {
    case colour_type_grey:
        words = "grey";
        break;
    case colour_type_grey_alpha:
        words = "grey + alpha";
        break;
    case colour_type_palette:
        words = "palette";
        break;
    case colour_type_rgb:
        words = "RGB";
        break;
    default:
        break;
    }
    return std::to_string(file_bits) + "-bit " + words + " PNG";
}

#ifndef KORVENT_PNG_STB

#include <csetjmp>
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

static std::string failure(const PngInput& input) {
    if (input.ran_out) {
        return "truncated (the file ends before the picture is complete)";
    }
    return damage_words("libpng", input.message);
}

bool decode_png(const std::vector<std::uint8_t>& bytes, SourcePicture& picture,
                std::string& reason) {
    reason = signature_fault(bytes);
    if (!reason.empty()) {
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
        picture.kind = png_kind(shape.file_bits, shape.colour_type);
        picture.unused = png_unused(bytes);
    }
    return ok;
}

#else // KORVENT_PNG_STB

static constexpr std::size_t header_bits_at = header_colour_type_at - 1;

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

// stb_image does not say where a file ended early; a PNG ends with an IEND
// chunk, so one without it was cut short.
static bool ends_complete(const std::vector<std::uint8_t>& bytes) {
    static const std::uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    return bytes.size() >= 8 + 25 + 12 &&
           std::memcmp(bytes.data() + bytes.size() - 12, iend, sizeof iend) == 0;
}

bool decode_png(const std::vector<std::uint8_t>& bytes, SourcePicture& picture,
                std::string& reason) {
    reason = signature_fault(bytes);
    if (!reason.empty()) {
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
        reason = damage_words("stb_image", stbi_failure_reason());
        return false;
    }
    const bool wide = stbi_is_16_bit_from_memory(bytes.data(), length) != 0;
    if (!picture_size_fits(width, height, std::int64_t{channels} * (wide ? 2 : 1), reason)) {
        return false;
    }
    const int file_bits = bytes[header_bits_at];
    const int colour_type = bytes[header_colour_type_at];
    void* pixels = wide ? static_cast<void*>(stbi_load_16_from_memory(bytes.data(), length, &width,
                                                                      &height, &channels, 0))
                        : static_cast<void*>(stbi_load_from_memory(bytes.data(), length, &width,
                                                                   &height, &channels, 0));
    if (pixels == nullptr) {
        reason = damage_words("stb_image", stbi_failure_reason());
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
    picture.kind = png_kind(file_bits, colour_type);
    picture.unused = png_unused(bytes);
    return true;
}

#endif // KORVENT_PNG_STB
