// BMPs go to the project's own loader. The loader reads every file as if it
// had a 40-byte header with the palette and the pixels right behind it, so a
// BMP laid out otherwise (the 108- and 124-byte headers most tools write, a
// gap before the pixels) is first rewritten into that layout in a scratch
// file.
#include "import/bmp.h"

#include "bmpload/bmpload.h"
#include "platform/win32.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

// The file header (bfType, bfSize, two reserved words, bfOffBits) and the
// info header the loader reads; the fields rewritten, by where they stand.
static constexpr std::size_t file_header_bytes = 14;
static constexpr std::size_t info_header_bytes = sizeof(BITMAPINFOHEADER);
static constexpr std::size_t pixel_offset_at = 10; // bfOffBits
static constexpr std::size_t header_size_at =
    file_header_bytes + offsetof(BITMAPINFOHEADER, biSize);
static constexpr std::size_t compression_at =
    file_header_bytes + offsetof(BITMAPINFOHEADER, biCompression);
static constexpr std::size_t colours_used_at =
    file_header_bytes + offsetof(BITMAPINFOHEADER, biClrUsed);
// Red, green and blue masks behind a 40-byte header; a V3 header has them
// in its own fields at the same place, and an alpha mask after them.
static constexpr std::size_t masks_at = file_header_bytes + info_header_bytes;
static constexpr std::size_t alpha_mask_at = masks_at + 12;

static std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

static void put_le32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Bit fields that say what plain 16- and 32-bit files mean anyway (5-5-5
// and 8-8-8) can be read as uncompressed; any other masks cannot.
static bool plain_bitfields(const std::vector<std::uint8_t>& bytes, const BmpLayout& layout) {
    if (bytes.size() < masks_at + 12) {
        return false;
    }
    const std::uint32_t red = le32(bytes, masks_at);
    const std::uint32_t green = le32(bytes, masks_at + 4);
    const std::uint32_t blue = le32(bytes, masks_at + 8);
    if (layout.bits == 32) {
        return red == 0xFF0000u && green == 0xFF00u && blue == 0xFFu;
    }
    return layout.bits == 16 && red == 0x7C00u && green == 0x3E0u && blue == 0x1Fu;
}

// The file in the layout the loader reads: a 40-byte header, the palette
// right behind it and the pixels right behind that. False when the file's
// own layout cannot be made sense of.
static bool loader_layout(const std::vector<std::uint8_t>& bytes, const BmpLayout& layout,
                          std::vector<std::uint8_t>& out, std::string& reason) {
    if (layout.header_size < info_header_bytes) {
        reason = "an old OS/2 BMP (" + std::to_string(layout.header_size) +
                 "-byte header), not supported";
        return false;
    }
    const std::uint64_t palette_at = file_header_bytes + std::uint64_t{layout.header_size};
    const std::uint64_t palette_bytes = 4 * std::uint64_t{std::min(layout.palette_entries, 256u)};
    if (palette_at + palette_bytes > bytes.size() || layout.pixel_offset > bytes.size()) {
        reason = "truncated (the file ends inside its header or palette)";
        return false;
    }
    out.assign(bytes.begin(), bytes.begin() + file_header_bytes + info_header_bytes);
    put_le32(out, header_size_at, info_header_bytes);
    if (layout.compression == BI_BITFIELDS) {
        put_le32(out, compression_at, BI_RGB);
    }
    const std::uint32_t entries = std::min(layout.palette_entries, 256u);
    put_le32(out, colours_used_at, entries);
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(palette_at),
               bytes.begin() + static_cast<std::ptrdiff_t>(palette_at + palette_bytes));
    put_le32(out, pixel_offset_at, static_cast<std::uint32_t>(out.size()));
    // The pixels begin where the file header says, unless that points into
    // the headers or the palette (some writers leave it 0): then right
    // behind them.
    std::uint64_t behind = palette_at + 4 * std::uint64_t{layout.palette_entries};
    if (layout.compression == BI_BITFIELDS && layout.header_size == info_header_bytes) {
        behind += 12; // the three masks follow a 40-byte header
    }
    const std::uint64_t pixels_at = std::max<std::uint64_t>(layout.pixel_offset, behind);
    if (pixels_at > bytes.size()) {
        reason = "truncated (the file ends before its pixels)";
        return false;
    }
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pixels_at), bytes.end());
    return true;
}

// bmp_load reads only named files: a scratch copy in the system's temporary
// folder under a name no other import picks, removed at once.
static std::int32_t load_bytes_as_bmp(const std::vector<std::uint8_t>& bytes, bitmaptype& bmp) {
    static std::atomic<unsigned> scratch_count{0};
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        return -1;
    }
    const std::string name =
        (folder / ("korvent-import-" + std::to_string(std::random_device{}()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                   "-" + std::to_string(scratch_count++) + ".bmp"))
            .string();
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    const std::int32_t result = file ? bmp_load(name.c_str(), bmp) : -1;
    std::filesystem::remove(name, error);
    return result;
}

static void bmp_pixel_rgb(const bitmaptype& bmp, int x, int y, std::uint8_t rgb[3]) {
    const std::uint8_t* row = bmp.pixels + static_cast<std::size_t>(y) * bmp.pitch;
    if (bmp.bpp == 8) {
        const std::uint32_t entry = static_cast<const std::uint32_t*>(bmp.palette)[row[x]];
        rgb[0] = static_cast<std::uint8_t>(entry & 0xFFu);
        rgb[1] = static_cast<std::uint8_t>((entry >> 8) & 0xFFu);
        rgb[2] = static_cast<std::uint8_t>((entry >> 16) & 0xFFu);
    } else if (bmp.bpp == 16) {
        const int v = row[2 * x] | (row[2 * x + 1] << 8);
        const int fives[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
        for (int c = 0; c < 3; ++c) {
            rgb[c] = static_cast<std::uint8_t>((fives[c] << 3) | (fives[c] >> 2));
        }
    } else {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bmp.bpp / 8);
        rgb[0] = p[2];
        rgb[1] = p[1];
        rgb[2] = p[0];
    }
}

// A BMP has no grey type: a picture whose every pixel is grey (a height map
// with a grey palette) is kept as one grey channel, so nothing downstream
// takes it for colour.
static void keep_grey_as_grey(SourcePicture& picture) {
    const std::size_t pixels = picture.data.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &picture.data[3 * i];
        if (p[0] != p[1] || p[1] != p[2]) {
            return;
        }
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        picture.data[i] = picture.data[3 * i];
    }
    picture.data.resize(pixels);
    picture.channels = 1;
}

bool decode_bmp(const std::vector<std::uint8_t>& bytes, SourcePicture& picture,
                std::string& reason) {
    if (bytes.size() < bmp_headers_bytes) {
        reason = "truncated (shorter than a BMP header)";
        return false;
    }
    const BmpLayout layout = bmp_layout(bytes.data());
    if (layout.bits != 8 && layout.bits != 16 && layout.bits != 24 && layout.bits != 32) {
        reason = std::to_string(layout.bits) + "-bit BMP, not supported (8, 16, 24 or 32 bits)";
        return false;
    }
    if (layout.compression == BI_BITFIELDS && !plain_bitfields(bytes, layout)) {
        reason = "BMP with colour masks other than 5-5-5 or 8-8-8, not supported";
        return false;
    }
    if (layout.compression != BI_RGB && layout.compression != BI_BITFIELDS) {
        reason = "compressed BMP (compression " + std::to_string(layout.compression) +
                 "), not supported: save it uncompressed (BI_RGB)";
        return false;
    }
    std::vector<std::uint8_t> rewritten;
    if (!loader_layout(bytes, layout, rewritten, reason)) {
        return false;
    }
    bitmaptype bmp{};
    const std::int32_t loaded = load_bytes_as_bmp(rewritten, bmp);
    if (loaded != 1) {
        const std::string why = bmp_failure_text();
        reason = loaded == -1 ? "unreadable (no scratch file for the loader)"
                              : "not a BMP the loader accepts (" + why + ")";
        bmp_free(bmp);
        return false;
    }
    const std::int64_t rows = bmp.height < 0 ? -std::int64_t{bmp.height} : bmp.height;
    if (!picture_size_fits(bmp.width, rows, 3, reason) ||
        (bmp.bpp == 8 && bmp.palette == nullptr)) {
        if (reason.empty()) {
            reason = "an 8-bit BMP without a palette";
        }
        bmp_free(bmp);
        return false;
    }
    picture.width = bmp.width;
    picture.height = static_cast<int>(rows);
    picture.channels = 3;
    picture.bits = 8;
    picture.data.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            bmp_pixel_rgb(bmp, x, y,
                          &picture.data[(static_cast<std::size_t>(y) * picture.width + x) * 3]);
        }
    }
    keep_grey_as_grey(picture);
    if (layout.bits == 32 && layout.header_size >= 56 && le32(bytes, alpha_mask_at) != 0) {
        picture.unused.push_back("alpha channel"); // a V3 header's fifth mask
    }
    picture.kind = std::to_string(bmp.bpp) + "-bit BMP";
    if (layout.header_size != info_header_bytes) {
        picture.kind += " (" + std::to_string(layout.header_size) + "-byte header)";
    }
    bmp_free(bmp);
    return true;
}
