/*
 * Builds BMP byte streams by two routes and puts them on disk for tests. On the first route a
 * layout is filled in, its rows are padded and ordered by its header, and bmp_bytes serialises it
 * without validating anything. On the second a plain pixel buffer and colour table go to
 * bmp_encode, which can refuse them. Both take palette indices from the same kind of pixel
 * callback, so one picture can be made either way and compared. The rest writes bytes to files
 * inside temporary directories that delete themselves.
 */
#include "tests/support/bmp_builder.h"

#include "bmpload/bmp_write.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#ifdef _WIN32
#include <process.h>
#endif

namespace testsupport {

static void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

static void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
    }
}

// The cast keeps the two's complement bits, so -5 is stored as FB FF FF FF.
static void put32s(std::vector<std::uint8_t>& out, std::int32_t v) {
    put32(out, static_cast<std::uint32_t>(v));
}

std::size_t row_pitch(std::int32_t width, std::int32_t bits_per_pixel) {
    // The product is taken in 64 bits because a large width times the depth can overflow 32.
    const std::int64_t bits = std::int64_t{width} * bits_per_pixel;
    if (bits <= 0) {
        return 0;
    }
    // Adding 31 before the shift rounds up to whole words: 10 pixels of 24 bits are 240 bits, 271
    // >> 5 is 8 words, so 32 bytes.
    return static_cast<std::size_t>(((bits + 31) >> 5) << 2);
}

std::vector<std::uint8_t> header_bytes(const BmpHeader& h) {
    std::vector<std::uint8_t> out;
    out.reserve(54);
    // The order of these calls is the file format: each field's offset is the sum of the sizes
    // written before it, so none may be moved or dropped.
    put16(out, h.bfType);
    put32(out, h.bfSize.value_or(0));
    put16(out, h.bfReserved1);
    put16(out, h.bfReserved2);
    put32(out, h.bfOffBits.value_or(0));
    put32(out, h.biSize);
    put32s(out, h.biWidth);
    put32s(out, h.biHeight);
    put16(out, h.biPlanes);
    put16(out, h.biBitCount);
    put32(out, h.biCompression);
    put32(out, h.biSizeImage);
    put32s(out, h.biXPelsPerMeter);
    put32s(out, h.biYPelsPerMeter);
    put32(out, h.biClrUsed);
    put32(out, h.biClrImportant);
    return out;
}

std::vector<std::uint8_t> bmp_bytes(const BmpFile& layout) {
    std::size_t rows_size = 0;
    for (const auto& row : layout.file_rows) {
        rows_size += row.size();
    }
    const std::size_t palette_size = 4 * layout.palette.size();
    const std::size_t total = 54 + palette_size + rows_size + layout.trailing.size();

    // Sizes are filled in on a copy, since the layout is const and its unset fields must stay
    // unset for a later call.
    BmpHeader header = layout.header;
    // Only an unset field is computed; a value set by the test, even 0, goes out unchanged.
    if (!header.bfSize) {
        header.bfSize = static_cast<std::uint32_t>(total);
    }
    if (!header.bfOffBits) {
        header.bfOffBits = static_cast<std::uint32_t>(54 + palette_size);
    }

    std::vector<std::uint8_t> out = header_bytes(header);
    out.reserve(total);
    for (const PaletteEntry& e : layout.palette) {
        out.push_back(e.blue);
        out.push_back(e.green);
        out.push_back(e.red);
        out.push_back(e.reserved);
    }
    for (const auto& row : layout.file_rows) {
        out.insert(out.end(), row.begin(), row.end());
    }
    out.insert(out.end(), layout.trailing.begin(), layout.trailing.end());
    // The cut comes last, so bfSize and bfOffBits still describe the whole file. A limit at or
    // above the full size changes nothing.
    if (layout.truncate_to && *layout.truncate_to < out.size()) {
        out.resize(*layout.truncate_to);
    }
    return out;
}

std::vector<std::uint8_t> truncated(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))};
}

// Pads a row shorter than pitch with zeros; a longer one is kept whole.
static std::vector<std::uint8_t> padded_row(std::vector<std::uint8_t> row, std::size_t pitch) {
    if (row.size() < pitch) {
        row.resize(pitch, 0);
    }
    return row;
}

void set_rows_top_down(BmpFile& layout, const std::vector<std::vector<std::uint8_t>>& picture) {
    // Pitch and row order both come from the header, so width, depth and height must be set before
    // this call. A pitch of 0 leaves the rows unpadded.
    const std::size_t pitch = row_pitch(layout.header.biWidth, layout.header.biBitCount);
    layout.file_rows.clear();
    for (const auto& row : picture) {
        layout.file_rows.push_back(padded_row(row, pitch));
    }
    if (layout.header.biHeight > 0) {
        std::reverse(layout.file_rows.begin(), layout.file_rows.end());
    }
}

Palette256 grey_palette() {
    Palette256 palette{};
    // The counter is wider than a byte because a uint8_t would wrap at 255 and never reach 256.
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        palette[i] = PaletteEntry{v, v, v, 0};
    }
    return palette;
}

BmpFile picture_8bit(std::int32_t width, std::int32_t height,
                     const std::function<std::uint8_t(std::int32_t x, std::int32_t y)>& pixel,
                     const Palette256& palette, bool top_down) {
    BmpFile layout;
    layout.header.biWidth = width;
    // The sign of the height carries the row order; set_rows_top_down reads it below to decide
    // whether to reverse.
    layout.header.biHeight = top_down ? -height : height;
    layout.header.biBitCount = 8;
    layout.palette.assign(palette.begin(), palette.end());
    std::vector<std::vector<std::uint8_t>> picture;
    for (std::int32_t y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row;
        for (std::int32_t x = 0; x < width; ++x) {
            row.push_back(pixel(x, y));
        }
        picture.push_back(std::move(row));
    }
    set_rows_top_down(layout, picture);
    return layout;
}

std::vector<std::uint8_t>
good_picture_8bit(std::int32_t width, std::int32_t height,
                  const std::function<std::uint8_t(std::int32_t x, std::int32_t y)>& pixel,
                  const Palette256& palette, bool top_down) {
    const std::size_t pitch = row_pitch(width, 8);
    // The buffer starts zeroed, so the padding after each row's last pixel is 0, as in the layout
    // route.
    std::vector<std::uint8_t> pixels(pitch * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Rows are stored top row first for both values of top_down; only the sign of the
            // height passed to the writer differs.
            pixels[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x)] = pixel(x, y);
        }
    }
    std::uint32_t colours[256];
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // Red goes in the low byte and blue in the third: red 0x10, green 0x20, blue 0x30 give
        // 0x00302010. The reserved byte is not carried over.
        colours[i] = std::uint32_t{palette[i].red} | std::uint32_t{palette[i].green} << 8 |
                     std::uint32_t{palette[i].blue} << 16;
    }
    // The picture points into pixels, which must therefore stay alive and unresized until
    // bmp_encode returns.
    const bitmaptype picture{
        width,  top_down ? -height : height, 8, static_cast<std::int32_t>(pitch), pixels.data(),
        colours};
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!bmp_encode(picture, bytes, reason)) {
        throw std::invalid_argument("good_picture_8bit: " + reason);
    }
    return bytes;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    // Empty input skips fwrite, as data() may then be null, and still leaves an empty file.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and the result counts because buffered bytes
    // may only reach the disk here.
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

#ifdef _WIN32
// No mkdtemp on Windows: the first name of the process's own series that
// create_directory can make (it refuses one that exists).
static std::string make_temp_dir(const std::string& prefix) {
    // Shared by all calls in the process, so a later call goes on from the last number tried.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const std::string candidate =
            prefix + std::to_string(_getpid()) + "-" + std::to_string(counter++);
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            return candidate;
        }
    }
    throw std::runtime_error("cannot make a temporary directory from " + prefix);
}

static std::string default_temp_base() {
    return std::filesystem::temp_directory_path().string();
}
#else
static std::string make_temp_dir(const std::string& prefix) {
    // mkdtemp replaces the six X's in place, so the string must be writable and holds the real
    // name afterwards.
    std::string pattern = prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory from " + pattern);
    }
    return pattern;
}

static std::string default_temp_base() {
    return "/tmp";
}
#endif

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. If no directory can be made the constructor throws, and the
    // destructor does not run.
    path =
        make_temp_dir(std::string(base != nullptr && *base != '\0' ? base : default_temp_base()) +
                      "/korvent-test-");
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure instead of throwing a filesystem error out of
    // the destructor; a failed removal goes unnoticed.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return path + "/" + name;
}

} // namespace testsupport
