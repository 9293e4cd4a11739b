#include "tests/support/bmp_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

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

static void put32s(std::vector<std::uint8_t>& out, std::int32_t v) {
    put32(out, static_cast<std::uint32_t>(v));
}

std::size_t row_pitch(std::int32_t width, std::int32_t bits_per_pixel) {
    const std::int64_t bits = std::int64_t{width} * bits_per_pixel;
    if (bits <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(((bits + 31) >> 5) << 2);
}

std::vector<std::uint8_t> header_bytes(const BmpHeader& h) {
    std::vector<std::uint8_t> out;
    out.reserve(54);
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

std::vector<std::uint8_t> bmp_bytes(const BmpSpec& spec) {
    std::size_t rows_size = 0;
    for (const auto& row : spec.file_rows) {
        rows_size += row.size();
    }
    const std::size_t palette_size = 4 * spec.palette.size();
    const std::size_t total = 54 + palette_size + rows_size + spec.trailing.size();

    BmpHeader header = spec.header;
    if (!header.bfSize) {
        header.bfSize = static_cast<std::uint32_t>(total);
    }
    if (!header.bfOffBits) {
        header.bfOffBits = static_cast<std::uint32_t>(54 + palette_size);
    }

    std::vector<std::uint8_t> out = header_bytes(header);
    out.reserve(total);
    for (const PaletteEntry& e : spec.palette) {
        out.push_back(e.blue);
        out.push_back(e.green);
        out.push_back(e.red);
        out.push_back(e.reserved);
    }
    for (const auto& row : spec.file_rows) {
        out.insert(out.end(), row.begin(), row.end());
    }
    out.insert(out.end(), spec.trailing.begin(), spec.trailing.end());
    if (spec.truncate_to && *spec.truncate_to < out.size()) {
        out.resize(*spec.truncate_to);
    }
    return out;
}

std::vector<std::uint8_t> truncated(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))};
}

std::vector<std::uint8_t> padded_row(std::vector<std::uint8_t> row, std::size_t pitch,
                                     std::uint8_t fill) {
    if (row.size() < pitch) {
        row.resize(pitch, fill);
    }
    return row;
}

void set_rows_top_down(BmpSpec& spec, const std::vector<std::vector<std::uint8_t>>& picture) {
    const std::size_t pitch = row_pitch(spec.header.biWidth, spec.header.biBitCount);
    spec.file_rows.clear();
    for (const auto& row : picture) {
        spec.file_rows.push_back(padded_row(row, pitch));
    }
    if (spec.header.biHeight > 0) {
        std::reverse(spec.file_rows.begin(), spec.file_rows.end());
    }
}

Palette256 grey_palette() {
    Palette256 palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        palette[i] = PaletteEntry{v, v, v, 0};
    }
    return palette;
}

BmpSpec picture_8bit(std::int32_t width, std::int32_t height,
                     const std::function<std::uint8_t(std::int32_t x, std::int32_t y)>& pixel,
                     const Palette256& palette, bool top_down) {
    BmpSpec spec;
    spec.header.biWidth = width;
    spec.header.biHeight = top_down ? -height : height;
    spec.header.biBitCount = 8;
    spec.palette.assign(palette.begin(), palette.end());
    std::vector<std::vector<std::uint8_t>> picture;
    for (std::int32_t y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row;
        for (std::int32_t x = 0; x < width; ++x) {
            row.push_back(pixel(x, y));
        }
        picture.push_back(std::move(row));
    }
    set_rows_top_down(spec, picture);
    return spec;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/korvent-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory from " + pattern);
    }
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return path + "/" + name;
}

} // namespace testsupport
