/*
 * Encodes a described picture as PNG in memory through libpng, and builds BMP files with longer
 * info headers. png_bytes packs the samples into rows and hands pointers to them to encode, whose
 * output comes back through append into one byte vector. The rows and the pointer array must
 * outlive the encode call, because libpng keeps pointers to them instead of copies.
 */
#include "tests/support/png_writer.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

namespace importtest {

// The io pointer is the vector that png_bytes registers; libpng calls this repeatedly, so each
// chunk goes at the end.
static void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

static void flush(png_structp) {}

int png_channels(int colour_type) {
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    // Grey and palette pictures both store one sample per pixel.
    default:
        return 1;
    }
}

// The rows packed as PNG stores them: samples of less than 8 bits from the
// high bits down, 16-bit samples big-endian.
static std::vector<std::vector<std::uint8_t>> packed_rows(const PngPicture& layout) {
    const int channels = png_channels(layout.colour_type);
    // Rounded up to whole bytes below: 3 grey pixels of 4 bits make 12 bits, so 2 bytes.
    const std::size_t bits_per_row =
        static_cast<std::size_t>(layout.width) * channels * layout.bit_depth;
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(layout.height),
                                                std::vector<std::uint8_t>((bits_per_row + 7) / 8));
    for (int y = 0; y < layout.height; ++y) {
        std::vector<std::uint8_t>& row = rows[static_cast<std::size_t>(y)];
        std::size_t bit = 0;
        for (int x = 0; x < layout.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const unsigned v = static_cast<unsigned>(layout.sample(x, y, c));
                if (layout.bit_depth == 16) {
                    row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
                    row[bit / 8 + 1] = static_cast<std::uint8_t>(v);
                } else {
                    // At depth 2 the third sample has bit = 4, so the shift is 2 and a value of 3
                    // becomes 0x0C. The OR relies on the row starting zeroed and on the sample
                    // fitting its depth; a larger value would spill into its neighbours.
                    const unsigned shift = 8 - layout.bit_depth - static_cast<unsigned>(bit % 8);
                    row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << shift));
                }
                bit += static_cast<std::size_t>(layout.bit_depth);
            }
        }
    }
    return rows;
}

static bool encode(png_structp png, png_infop info, const PngPicture& layout, png_bytepp rows,
                   const png_color* palette, int palette_size) {
    // A libpng error jumps back here. The vectors live in the caller, so the jump skips no
    // destructors.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
                 static_cast<png_uint_32>(layout.height), layout.bit_depth, layout.colour_type,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette_size > 0) {
        png_set_PLTE(png, info, palette, palette_size);
    }
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

std::vector<std::uint8_t> png_bytes(const PngPicture& layout) {
    std::vector<std::uint8_t> out;
    std::vector<std::vector<std::uint8_t>> rows = packed_rows(layout);
    std::vector<png_bytep> pointers;
    for (std::vector<std::uint8_t>& row : rows) {
        pointers.push_back(row.data());
    }
    std::vector<png_color> palette;
    for (const auto& entry : layout.palette) {
        palette.push_back({entry[0], entry[1], entry[2]});
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append, flush);
    const bool ok = encode(png, info, layout, pointers.data(), palette.data(),
                           static_cast<int>(palette.size()));
    png_destroy_write_struct(&png, &info);
    // An error can leave part of a file in out; callers get an empty vector instead.
    if (!ok) {
        out.clear();
    }
    return out;
}

bool write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it can also fail
    // itself while flushing buffered bytes.
    return std::fclose(file) == 0 && ok;
}

std::vector<std::uint8_t> bmp_with_header(testsupport::BmpFile layout, std::uint32_t header_size) {
    layout.header.biSize = header_size;
    const std::size_t palette_bytes = 4 * layout.palette.size();
    layout.header.bfOffBits = static_cast<std::uint32_t>(14 + header_size + palette_bytes);
    std::vector<std::uint8_t> bytes = testsupport::bmp_bytes(layout);
    // bmp_bytes puts the palette at offset 54, right after a 40-byte info header, so the extra
    // header bytes are inserted there as zeros. With header_size 124 and 256 entries, 84 zeros
    // move the palette to 138 and the pixels start at 14 + 124 + 1024 = 1162. header_size must be
    // at least 40, or the unsigned subtraction wraps.
    bytes.insert(bytes.begin() + 54, header_size - 40, 0);
    return bytes;
}

} // namespace importtest
