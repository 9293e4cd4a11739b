// The BMP writer. Every field bmp_load looks at is written as it reads it;
// the fields it ignores carry the values other programs expect (bfSize,
// bfOffBits, biSize, biSizeImage, a resolution of 72 dpi).
#include "bmpload/bmp_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Builds a BMP image in memory by appending and, on request, saves it to disk. bmp_encode first
// lets unwritable turn down bad records, then works out the sizes in 64 bits, and only then
// appends headers, palette and rows. No byte is patched later, so both sizes must be final before
// the headers go out. bmp_write encodes completely before it opens the file, so a refused picture
// leaves an existing file as it was.
static constexpr std::uint32_t headers_size = 14 + 40;
static constexpr std::uint32_t palette_entries = 256;
static constexpr std::uint32_t pixels_per_metre = 2835; // 72 dpi

// Low byte first whatever the host's byte order: 0x4D42 goes out as 42 4D, the letters B and M.
static void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFu));
}

static void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFFu);
    put16(out, value >> 16);
}

// Widened before the sign is turned, because the lowest 32-bit height, -2147483648, has no
// positive 32-bit counterpart.
static std::int64_t row_count(const bitmaptype& picture) {
    const std::int64_t height = picture.height;
    return height < 0 ? -height : height;
}

// Rounds a row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) >> 5 is 3
// words, so 12 bytes, 3 of them padding.
static std::int64_t expected_pitch(const bitmaptype& picture) {
    return ((std::int64_t{picture.width} * picture.bpp + 31) >> 5) << 2;
}

// Why the record cannot be written as bmp_load reads it; null when it can.
static const char* unwritable(const bitmaptype& picture) {
    if (picture.bpp < 8) {
        return "fewer than 8 bits per pixel";
    }
    // Needed besides the pitch test: width 0 with pitch 0 would pass that one.
    if (picture.width <= 0) {
        return "a width of 0 or less";
    }
    // The file has no field for the pitch. A reader derives it from width and depth, so any other
    // value would shift every row after the first.
    if (picture.pitch != expected_pitch(picture)) {
        return "a row length that does not follow from its width and depth";
    }
    if (picture.pixels == nullptr && picture.height != 0) {
        return "no pixels";
    }
    if (picture.bpp == 8 && picture.palette == nullptr) {
        return "8 bits per pixel but no palette";
    }
    return nullptr;
}

// Appends exactly 54 bytes. The caller must have checked the total, since the sums here are
// 32-bit. An 8-bit picture of 320 x 240 has its pixels at 54 + 1024 = 1078 and a file size of
// 77878.
static void put_headers(const bitmaptype& picture, std::uint32_t palette_size,
                        std::uint32_t image_size, std::vector<std::uint8_t>& out) {
    const std::uint32_t offset = headers_size + palette_size;
    // BITMAPFILEHEADER
    put16(out, 0x4D42); // "BM"
    put32(out, offset + image_size);
    put16(out, 0);
    put16(out, 0);
    put32(out, offset);
    // BITMAPINFOHEADER
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(picture.width));
    // The cast keeps the bit pattern, so a negative height survives: -2 is stored as FE FF FF FF
    // and reads back as -2.
    put32(out, static_cast<std::uint32_t>(picture.height));
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(picture.bpp));
    put32(out, 0); // BI_RGB
    put32(out, image_size);
    put32(out, pixels_per_metre);
    put32(out, pixels_per_metre);
    // At other depths bmp_load takes 0 as no palette and would read the palette bytes as pixels,
    // so 256 must be stated there.
    put32(out, palette_size == 0 || picture.bpp == 8 ? 0 : palette_entries);
    put32(out, 0);
}

// Expects 256 entries of 32 bits, so encode before bmp_make16bitpalette overwrites the block.
// Entry 0x00112233 becomes 11 22 33 00.
static void put_palette(const std::uint32_t* palette, std::vector<std::uint8_t>& out) {
    for (std::uint32_t i = 0; i < palette_entries; ++i) {
        const std::uint32_t colour = palette[i];
        out.push_back(static_cast<std::uint8_t>((colour >> 16) & 0xFFu)); // blue
        out.push_back(static_cast<std::uint8_t>((colour >> 8) & 0xFFu));  // green
        out.push_back(static_cast<std::uint8_t>(colour & 0xFFu));         // red
        out.push_back(0);
    }
}

// The record's rows in file order: bottom row first for a positive height.
static void put_rows(const bitmaptype& picture, std::vector<std::uint8_t>& out) {
    const std::int64_t rows = row_count(picture);
    const auto pitch = static_cast<std::size_t>(picture.pitch);
    for (std::int64_t i = 0; i < rows; ++i) {
        // With 3 rows and a positive height, i = 0, 1, 2 takes rows 2, 1, 0. Height 0 never gets
        // here, which is why null pixels are allowed for it.
        const std::int64_t row = picture.height > 0 ? rows - 1 - i : i;
        const std::uint8_t* line = picture.pixels + static_cast<std::size_t>(row) * pitch;
        out.insert(out.end(), line, line + pitch);
    }
}

bool bmp_encode(const bitmaptype& picture, std::vector<std::uint8_t>& bytes, std::string& reason) {
    bytes.clear();
    if (const char* why = unwritable(picture)) {
        reason = std::string("cannot write a BMP of ") + why;
        return false;
    }
    const std::int64_t palette_size = picture.palette != nullptr ? 4 * palette_entries : 0;
    const std::int64_t image_size = row_count(picture) * picture.pitch;
    // Below this limit the casts to 32 bits further down lose nothing. The 64-bit product itself
    // cannot overflow, as both factors are at most 2^31.
    if (headers_size + palette_size + image_size >= (std::int64_t{1} << 31)) {
        reason = "cannot write a BMP of 2 GiB or more";
        return false;
    }
    bytes.reserve(static_cast<std::size_t>(headers_size + palette_size + image_size));
    put_headers(picture, static_cast<std::uint32_t>(palette_size),
                static_cast<std::uint32_t>(image_size), bytes);
    if (picture.palette != nullptr) {
        put_palette(static_cast<const std::uint32_t*>(picture.palette), bytes);
    }
    put_rows(picture, bytes);
    return true;
}

// The pitch is simply the width, hence the multiple of 4: width 6 would need a pitch of 8, and
// bmp_encode would refuse the record.
bitmaptype bmp_view_8bit(std::int32_t width, std::int32_t rows, std::uint8_t* pixels,
                         std::uint32_t* palette) {
    return bitmaptype{width, rows, 8, width, pixels, palette};
}

bool bmp_write(const char* filename, const bitmaptype& picture, std::string& reason) {
    std::vector<std::uint8_t> bytes;
    if (!bmp_encode(picture, bytes, reason)) {
        return false;
    }
    // Binary mode keeps Windows from expanding each byte 10 into two. Opening also empties an
    // existing file at once.
    std::FILE* file = std::fopen(filename, "wb");
    if (file == nullptr) {
        reason = std::string("cannot write \"") + filename + "\": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which may set errno itself.
    const int write_errno = errno;
    // fclose writes out what is still buffered, so a full disk may show only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        reason = std::string("cannot write \"") + filename +
                 "\": " + std::strerror(!written ? write_errno : errno);
        // Removes the partial file, and only after the reason is built, because remove may change
        // errno.
        std::remove(filename);
        return false;
    }
    return true;
}
