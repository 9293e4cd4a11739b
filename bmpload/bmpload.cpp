// The BMP loader. The file is read strictly in sequence (no seeking): the 54
// header bytes, the palette if one is read, then the rows, each row straight
// into its final place. Every read must deliver all it asked for; anything
// that cannot be loaded completely leaves a zero record and a closed file.
#include "bmpload/bmpload.h"

#include "demosys/demosys.h"
#include "platform/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static constexpr UINT file_header_size = 14;
static constexpr UINT info_header_size = 40;
static constexpr std::uint32_t palette_entries = 256;
// Far above any picture the demo loads, and small enough that a lying header
// cannot make the loader take the machine's memory.
static constexpr std::int64_t max_pixel_block = std::int64_t{256} << 20;

// Why the last load on this thread failed; empty after a success.
static thread_local char failure_text[128];

static void set_failure(const char* text) {
    std::snprintf(failure_text, sizeof failure_text, "%s", text);
}

const char* bmp_failure_text() {
    return failure_text;
}

namespace {

// The header fields the loader looks at, decoded from the file's bytes.
struct bmp_header_fields {
    std::uint16_t bfType;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biClrUsed;
};

} // namespace

static std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

static std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// The palette entries the loader reads for a file of these fields.
static std::uint32_t loaded_palette_entries(std::uint16_t bits, std::uint32_t colours_used) {
    return colours_used == 0 && bits == 8 ? palette_entries : colours_used;
}

BmpLayout bmp_layout(const unsigned char* headers) {
    const unsigned char* info = headers + 14;
    BmpLayout layout{};
    layout.pixel_offset = le32(headers + 10);
    layout.header_size = le32(info + 0);
    layout.bits = le16(info + 14);
    layout.compression = le32(info + 16);
    layout.colours_used = le32(info + 32);
    layout.palette_entries = loaded_palette_entries(layout.bits, layout.colours_used);
    return layout;
}

static bmp_header_fields decode_headers(const unsigned char* file, const unsigned char* info) {
    bmp_header_fields h{};
    h.bfType = le16(file + 0);
    h.biWidth = static_cast<std::int32_t>(le32(info + 4));
    h.biHeight = static_cast<std::int32_t>(le32(info + 8));
    h.biPlanes = le16(info + 12);
    h.biBitCount = le16(info + 14);
    h.biCompression = le32(info + 16);
    h.biClrUsed = le32(info + 32);
    return h;
}

// Reads exactly count bytes; false (with the reason) when the file ends
// first or the read fails.
static bool read_part(HFILE file, void* buffer, UINT count, const char* part) {
    const UINT got = _lread(file, buffer, count);
    if (got == count) {
        return true;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%s inside the %s",
                  got == static_cast<UINT>(HFILE_ERROR) ? "read error" : "ends", part);
    set_failure(text);
    return false;
}

// Reads and drops bytes, in sequence, in small pieces.
static bool skip_part(HFILE file, std::uint64_t count, const char* part) {
    unsigned char sink[1024];
    while (count > 0) {
        const UINT piece = count < sizeof sink ? static_cast<UINT>(count) : UINT{sizeof sink};
        if (!read_part(file, sink, piece, part)) {
            return false;
        }
        count -= piece;
    }
    return true;
}

// The four format tests, in this order; the first that fails is the reason.
static bool accepted_format(const bmp_header_fields& h) {
    char text[96];
    if (h.biPlanes != 1) {
        std::snprintf(text, sizeof text, "%u planes; needs 1", unsigned{h.biPlanes});
    } else if (h.biCompression != BI_RGB) {
        std::snprintf(text, sizeof text,
                      "compressed (biCompression %u); save it uncompressed (BI_RGB), 8 bits with "
                      "a palette",
                      static_cast<unsigned>(h.biCompression));
    } else if (h.biBitCount < 8) {
        std::snprintf(text, sizeof text, "%u bits per pixel; needs 8 or more",
                      unsigned{h.biBitCount});
    } else if (h.bfType != 0x4D42) {
        std::snprintf(text, sizeof text, "no \"BM\" signature; not a BMP file");
    } else {
        return true;
    }
    set_failure(text);
    return false;
}

// Sizes in 64-bit so that no header can overflow them; pitch must fit the
// record's 32-bit field and the whole block the limit.
static bool sane_size(const bmp_header_fields& h, std::int64_t& pitch, std::int64_t& block) {
    char text[96];
    if (h.biWidth <= 0) {
        std::snprintf(text, sizeof text, "width %d; needs 1 or more", static_cast<int>(h.biWidth));
        set_failure(text);
        return false;
    }
    pitch = ((std::int64_t{h.biWidth} * h.biBitCount + 31) >> 5) << 2;
    if (pitch > INT32_MAX) {
        set_failure("rows too long to address");
        return false;
    }
    const std::int64_t rows = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
    block = rows * pitch;
    if (block > max_pixel_block) {
        std::snprintf(text, sizeof text, "pixel block of %lld bytes; the limit is 256 MiB",
                      static_cast<long long>(block));
        set_failure(text);
        return false;
    }
    return true;
}

// From blue, green, red, reserved to red | green << 8 | blue << 16, in place.
static void convert_palette_to_colorref(std::uint32_t* palette) {
    for (std::uint32_t i = 0; i < palette_entries; ++i) {
        unsigned char quad[4];
        std::memcpy(quad, &palette[i], 4);
        palette[i] =
            std::uint32_t{quad[2]} | (std::uint32_t{quad[1]} << 8) | (std::uint32_t{quad[0]} << 16);
    }
}

// At most 256 entries go into the block; entries beyond that are read and
// dropped so that the rows are still taken from behind the whole palette.
// The block starts zeroed, so entries the file does not give are black.
static bool read_palette(HFILE file, std::uint32_t count, bitmaptype& bmp) {
    auto* palette = static_cast<std::uint32_t*>(std::calloc(palette_entries, 4));
    if (palette == nullptr) {
        set_failure("out of memory for the palette");
        return false;
    }
    bmp.palette = palette;
    const std::uint32_t kept = count < palette_entries ? count : palette_entries;
    if (!read_part(file, palette, 4 * kept, "palette")) {
        return false;
    }
    if (!skip_part(file, 4 * std::uint64_t{count - kept}, "palette entries beyond 256")) {
        return false;
    }
    convert_palette_to_colorref(palette);
    return true;
}

// Bottom-up files (height >= 0) fill the block from its last row upward.
static bool read_rows(HFILE file, bitmaptype& bmp, std::int64_t block) {
    if (block == 0) {
        return true; // no rows: an empty picture owns no pixel block
    }
    bmp.pixels = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(block)));
    if (bmp.pixels == nullptr) {
        set_failure("out of memory for the pixels");
        return false;
    }
    const std::int64_t rows = block / bmp.pitch;
    const auto pitch = static_cast<UINT>(bmp.pitch);
    for (std::int64_t i = 0; i < rows; ++i) {
        const std::int64_t row = bmp.height >= 0 ? rows - 1 - i : i;
        if (!read_part(file, bmp.pixels + row * bmp.pitch, pitch, "pixel rows")) {
            return false;
        }
    }
    return true;
}

static std::int32_t refuse(HFILE file, bitmaptype& bmp) {
    bmp_free(bmp);
    _lclose(file);
    return -2;
}

std::int32_t bmp_load(const char* filename, bitmaptype& bmp) {
    bmp = bitmaptype{};
    failure_text[0] = '\0';
    const HFILE file = _lopen(filename, OF_READ);
    if (file == HFILE_ERROR) {
        set_failure("cannot be opened");
        return -1;
    }
    unsigned char file_header[file_header_size];
    unsigned char info_header[info_header_size];
    if (!read_part(file, file_header, file_header_size, "file header") ||
        !read_part(file, info_header, info_header_size, "info header")) {
        return refuse(file, bmp);
    }
    const bmp_header_fields h = decode_headers(file_header, info_header);
    std::int64_t pitch = 0;
    std::int64_t block = 0;
    if (!accepted_format(h) || !sane_size(h, pitch, block)) {
        return refuse(file, bmp);
    }
    bmp.width = h.biWidth;
    bmp.height = h.biHeight;
    bmp.pitch = static_cast<std::int32_t>(pitch);
    bmp.bpp = h.biBitCount;

    const std::uint32_t count = loaded_palette_entries(h.biBitCount, h.biClrUsed);
    if (count != 0 && !read_palette(file, count, bmp)) {
        return refuse(file, bmp);
    }
    if (!read_rows(file, bmp, block)) {
        return refuse(file, bmp);
    }
    _lclose(file);
    return 1;
}

void bmp_free(bitmaptype& bmp) {
    std::free(bmp.pixels);
    std::free(bmp.palette);
    bmp = bitmaptype{};
}

// In place, in the palette's own block: entry i's two bytes go to offset
// 2i, where only COLORREF entries already converted lie (i / 2 <= i), and the
// 1024-byte block has room for the 512 bytes. So nothing is taken from the
// heap and nothing can fail.
void bmp_make16bitpalette(bitmaptype& bmp) {
    if (bmp.palette == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(bmp.palette);
    for (std::uint32_t i = 0; i < palette_entries; ++i) {
        std::uint32_t colour;
        std::memcpy(&colour, block + 4 * i, 4);
        const auto pixel = static_cast<std::uint16_t>(
            Rtab[colour & 0xFF] | Gtab[(colour >> 8) & 0xFF] | Btab[(colour >> 16) & 0xFF]);
        std::memcpy(block + 2 * i, &pixel, 2);
    }
}
