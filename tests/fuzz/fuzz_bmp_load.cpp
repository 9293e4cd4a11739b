// Any bytes as a BMP file: bmp_load must either refuse them and leave a zero
// record, or deliver exactly the picture the bytes describe, completely read;
// then the palette conversion and bmp_free, with nothing leaked.
#include "bmpload/bmpload.h"
#include "demosys/demosys.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Builds the value byte by byte, low byte first, so neither host byte order nor alignment matters:
// the bytes 42 4D give 0x4D42.
static std::uint32_t le16(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

static std::uint32_t le32(const std::uint8_t* at) {
    return le16(at) | le16(at + 2) << 16;
}

// What a loaded record must hold according to the file's headers.
struct Expected {
    std::int32_t width;
    std::int32_t height;
    std::int32_t bpp;
    std::int64_t pitch;
    // Held in 64 bits because the header's count is unsigned: 0xFFFFFFFF must stay positive, and
    // four times it must not overflow.
    std::int64_t palette_entries; // entries the file carries (may exceed 256)
    std::int64_t rows;
    std::int64_t rows_offset;
};

// Reads header bytes up to offset 49 without looking at the size, so check_headers_accepted has to
// run first.
static Expected expected_from_headers(const std::uint8_t* data) {
    Expected e{};
    e.width = static_cast<std::int32_t>(le32(data + 18));
    e.height = static_cast<std::int32_t>(le32(data + 22));
    e.bpp = static_cast<std::int32_t>(le16(data + 28));
    // Rows are padded to whole 4-byte units: width 5 at 24 bits is 120 bits, (120 + 31) >> 5 = 4
    // units, so 16 bytes. The product is taken in 64 bits, since width times depth can pass 32.
    e.pitch = ((static_cast<std::int64_t>(e.width) * e.bpp + 31) >> 5) << 2;
    e.palette_entries = le32(data + 46);
    // A count of zero means a full palette at 8 bits, but no palette at other depths.
    if (e.palette_entries == 0 && e.bpp == 8) {
        e.palette_entries = 256;
    }
    // Widened before the sign changes, because the most negative height has no positive 32-bit
    // counterpart.
    e.rows = e.height < 0 ? -static_cast<std::int64_t>(e.height) : e.height;
    // Counts all entries, even those past 256 that are never compared: 300 entries put the rows at
    // 54 + 1200 = 1254.
    e.rows_offset = 54 + 4 * e.palette_entries;
    return e;
}

static void check_headers_accepted(const std::uint8_t* data, std::size_t size) {
    FUZZ_CHECK(size >= 54);
    FUZZ_CHECK(le16(data + 0) == 0x4D42);
    FUZZ_CHECK(le16(data + 26) == 1);
    FUZZ_CHECK(le16(data + 28) >= 8);
    FUZZ_CHECK(le32(data + 30) == 0);
}

static void check_palette(const std::uint8_t* data, const Expected& e, const bitmaptype& bmp) {
    if (e.palette_entries == 0) {
        FUZZ_CHECK(bmp.palette == nullptr);
        return;
    }
    FUZZ_CHECK(bmp.palette != nullptr);
    const auto* palette = static_cast<const std::uint32_t*>(bmp.palette);
    std::int64_t read = e.palette_entries < 256 ? e.palette_entries : 256;
    for (std::int64_t i = 0; i < read; ++i) {
        const std::uint8_t* quad = data + 54 + 4 * i;
        // The file stores blue, green, red and a spare byte, while the loaded entry has red
        // lowest: 10 20 30 00 becomes 0x00102030. The spare byte is dropped.
        std::uint32_t colorref = quad[2] | quad[1] << 8 | static_cast<std::uint32_t>(quad[0]) << 16;
        FUZZ_CHECK(palette[i] == colorref);
    }
}

static void check_rows(const std::uint8_t* data, std::size_t size, const Expected& e,
                       const bitmaptype& bmp) {
    // Loaded means completely read: every row the headers promise is in the file.
    FUZZ_CHECK(static_cast<std::int64_t>(size) >= e.rows_offset + e.rows * e.pitch);
    if (e.rows * e.pitch == 0) {
        return;
    }
    FUZZ_CHECK(bmp.pixels != nullptr);
    for (std::int64_t i = 0; i < e.rows; ++i) {
        // A positive height means the file runs bottom-up and the block top-down, so with 3 rows
        // file row 0 is block row 2. A negative height keeps the file's order.
        std::int64_t block_row = e.height > 0 ? e.rows - 1 - i : i;
        const std::uint8_t* file_row = data + e.rows_offset + i * e.pitch;
        // Compares the full pitch, so the padding bytes must match too.
        FUZZ_CHECK(std::memcmp(bmp.pixels + block_row * e.pitch, file_row,
                               static_cast<std::size_t>(e.pitch)) == 0);
    }
}

static void check_16bit_palette(const Expected& e, bitmaptype& bmp) {
    // The colours are copied first because the conversion leaves 16-bit entries behind the same
    // palette field. An empty copy stands for a picture without a palette, which must still have
    // none afterwards.
    std::vector<std::uint32_t> colorrefs;
    if (bmp.palette != nullptr) {
        std::size_t read =
            e.palette_entries < 256 ? static_cast<std::size_t>(e.palette_entries) : 256;
        const auto* palette = static_cast<const std::uint32_t*>(bmp.palette);
        colorrefs.assign(palette, palette + read);
    }
    bmp_make16bitpalette(bmp);
    if (colorrefs.empty()) {
        FUZZ_CHECK(bmp.palette == nullptr);
        return;
    }
    FUZZ_CHECK(bmp.palette != nullptr);
    const auto* rgb565 = static_cast<const std::uint16_t*>(bmp.palette);
    for (std::size_t i = 0; i < colorrefs.size(); ++i) {
        std::uint32_t c = colorrefs[i];
        FUZZ_CHECK(rgb565[i] == ColorCode(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitGraphic(); // bmp_make16bitpalette reads the colour tables
    fuzz_scratch_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzz_scratch_dir() + "/picture.bmp";
    FUZZ_CHECK(fuzz_write_file(path, {reinterpret_cast<const char*>(data), size}));

    // The record is overwritten, whatever it held before.
    bitmaptype bmp;
    // Over a zeroed record, a refusal that never touched it would still pass record_is_zero below.
    std::memset(&bmp, 0x5A, sizeof bmp);
    std::int32_t result = bmp_load(path.c_str(), bmp);
    FUZZ_CHECK(result == 1 || result == -2);
    fuzz_input_accepted = result == 1;
    if (result != 1) {
        FUZZ_CHECK(record_is_zero(bmp));
        FUZZ_CHECK(bmp_failure_text()[0] != '\0');
        return 0;
    }
    // Inputs share one process, so the text of an earlier refusal must be gone after a successful
    // load.
    FUZZ_CHECK(bmp_failure_text()[0] == '\0');

    check_headers_accepted(data, size);
    Expected e = expected_from_headers(data);
    FUZZ_CHECK(bmp.width == e.width && bmp.height == e.height && bmp.bpp == e.bpp);
    FUZZ_CHECK(e.pitch >= 0 && bmp.pitch == e.pitch);
    check_palette(data, e, bmp);
    check_rows(data, size, e, bmp);
    // Comes after check_palette, which needs the 32-bit entries that this step converts.
    check_16bit_palette(e, bmp);

    bmp_free(bmp);
    FUZZ_CHECK(record_is_zero(bmp));
    return 0;
}
