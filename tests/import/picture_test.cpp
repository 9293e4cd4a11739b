// Reading and scaling the pictures an import starts from: a table of PNGs of
// every bit depth and colour type (and BMPs with the headers other tools
// write), with the heights and colours that must come out at 256 x 256,
// and a table of broken files with the reason each is refused for.
#include "import/import.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/png_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <png.h>
#include <zlib.h>

namespace {

using importtest::png_bytes;
using importtest::PngPicture;
using testsupport::TempDir;

// What one map cell must hold after an import: the height taken from luminance, and the colour,
// both as 8-bit values.
struct Cell {
    int height;
    Rgb colour;
};

// One picture to write and what must come back from it. The expected function works from map
// coordinates and not source pixels, so a case that is scaled has to do its own averaging or
// interpolation there. kind is the exact text read_picture must give for the format.
struct InputCase {
    const char* name;
    PngPicture layout;
    std::function<Cell(int x, int y)> expected; // at map cell (x, y)
    int tolerance;                              // per height and channel
    const char* kind;
};

// The weights add up to 1000 and the 500 rounds to the nearest: pure red at 255 gives 76745 / 1000
// = 76. It also serves 16-bit samples, since 65535 * 1000 + 500 still fits an int.
int luma(int r, int g, int b) {
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

Rgb rgb(int r, int g, int b) {
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
            static_cast<std::uint8_t>(b)};
}

// Needs no luma call: with three equal channels the weights add up to one and the height is the
// grey itself.
Cell grey_cell(int v) {
    return {v, rgb(v, v, v)};
}

// Takes the height from channels already at 8 bits, so it suits only sources of that depth; the
// 16-bit colour cases work out their luminance before rounding.
Cell colour_cell(int r, int g, int b) {
    return {luma(r, g, b), rgb(r, g, b)};
}

// 16-bit to 8, nearest.
int to8(int v) {
    // 257 is 65535 / 255 and 128 is half of it, rounded down. So 385 becomes 513 / 257 = 1, 386
    // becomes 514 / 257 = 2, and 65535 stays within a byte at 255.
    return (v + 128) / 257;
}

// Different steps along x and y make swapped axes show up as wrong cells. The mask wraps the ramp:
// x = 100, y = 0 gives 300 & 255 = 44.
int g8(int x, int y) {
    return (x * 3 + y * 5) & 255;
}
// The x * y term bends the ramp, so neighbouring rows are not mere shifts of each other. The axes
// differ here too: g16(1, 0) is 257 and g16(0, 1) is 131.
int g16(int x, int y) {
    return (x * 257 + y * 131 + x * y * 7) & 0xFFFF;
}
// A repeatable hash, so the expected functions can work out again what the sample functions wrote.
// The casts to unsigned come before the multiplications because unsigned overflow wraps, while
// signed overflow would be undefined. The salt gives channels and cases patterns of their own, and
// the mask leaves a value from 0 to 255.
int noise(int x, int y, int salt) {
    unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^
                 static_cast<unsigned>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<int>((h ^ (h >> 15)) & 255u);
}

// No two entries are the same for a count up to 256, because 37 is odd and so i * 37 % 256 takes a
// different value for each i. A wrong index therefore always shows. Entry 30 is 1110 % 256 = 86,
// 255 - 330 % 256 = 181 and 900 % 256 = 132.
std::vector<std::array<std::uint8_t, 3>> test_palette(int count) {
    std::vector<std::array<std::uint8_t, 3>> palette;
    for (int i = 0; i < count; ++i) {
        palette.push_back({static_cast<std::uint8_t>(i * 37 % 256),
                           static_cast<std::uint8_t>(255 - i * 11 % 256),
                           static_cast<std::uint8_t>(i * i % 256)});
    }
    return palette;
}

// The default size equals the map's, so a case that leaves it out is compared pixel for pixel
// without scaling. A palette or interlacing has to be set on the result afterwards.
PngPicture png_layout(int colour_type, int depth, std::function<int(int, int, int)> sample,
                      int width = 256, int height = 256) {
    PngPicture s;
    s.width = width;
    s.height = height;
    s.colour_type = colour_type;
    s.bit_depth = depth;
    s.sample = std::move(sample);
    return s;
}

// What the import makes of a picture at 256 x 256.
void import_cells(const SourcePicture& picture, std::vector<std::uint8_t>& heights,
                  std::vector<Rgb>& colours) {
    // The height comes from a luminance plane of its own and not from the three rounded colours,
    // so rounding happens once. Plane values are on a 16-bit scale even for 8-bit sources, which
    // is why byte_from_16 is used for all four planes.
    const Plane h = scale_channel(picture, Channel::luminance, 256, 256, RowEdge::wrap);
    const Plane r = scale_channel(picture, Channel::red, 256, 256, RowEdge::wrap);
    const Plane g = scale_channel(picture, Channel::green, 256, 256, RowEdge::wrap);
    const Plane b = scale_channel(picture, Channel::blue, 256, 256, RowEdge::wrap);
    heights.resize(map_cell_count);
    colours.resize(map_cell_count);
    for (std::size_t i = 0; i < static_cast<std::size_t>(map_cell_count); ++i) {
        heights[i] = byte_from_16(h.values[i]);
        colours[i] = {byte_from_16(r.values[i]), byte_from_16(g.values[i]),
                      byte_from_16(b.values[i])};
    }
}

// Cases at the map's own size allow no difference at all, while the scaled ones allow 1 for
// rounding at the halves. The expected functions outlive this call, so those that need a palette
// capture it by value.
std::vector<InputCase> input_cases() {
    const auto palette16 = test_palette(16);
    const auto palette256 = test_palette(256);
    std::vector<InputCase> cases;
    cases.push_back({"8-bit grey",
                     png_layout(PNG_COLOR_TYPE_GRAY, 8, [](int x, int y, int) { return g8(x, y); }),
                     [](int x, int y) { return grey_cell(g8(x, y)); }, 0, "8-bit grey PNG"});
    cases.push_back(
        {"16-bit grey, rounded to the nearest 8-bit value",
         png_layout(PNG_COLOR_TYPE_GRAY, 16, [](int x, int y, int) { return g16(x, y); }),
         [](int x, int y) { return grey_cell(to8(g16(x, y))); }, 0, "16-bit grey PNG"});
    // Squares of 8 x 8 pixels alternate between 0 and 1. A set bit has to come out as full white:
    // cell (8, 0) is 1 and so 255, not 1.
    cases.push_back({"1-bit grey",
                     png_layout(PNG_COLOR_TYPE_GRAY, 1,
                                [](int x, int y, int) { return ((x >> 3) + (y >> 3)) & 1; }),
                     [](int x, int y) { return grey_cell(((x >> 3) + (y >> 3)) & 1 ? 255 : 0); }, 0,
                     "1-bit grey PNG"});
    // The index runs through all 16 values along each row, so both halves of a packed byte are
    // exercised, and the palette needs its full 16 entries.
    PngPicture four =
        png_layout(PNG_COLOR_TYPE_PALETTE, 4, [](int x, int y, int) { return (x + y) & 15; });
    four.palette = palette16;
    cases.push_back({"4-bit palette", four,
                     [palette16](int x, int y) {
                         const auto& e = palette16[static_cast<std::size_t>((x + y) & 15)];
                         return colour_cell(e[0], e[1], e[2]);
                     },
                     0, "4-bit palette PNG"});
    // noise can give any index from 0 to 255, so this picture needs the palette of 256 entries.
    PngPicture eight =
        png_layout(PNG_COLOR_TYPE_PALETTE, 8, [](int x, int y, int) { return noise(x, y, 1); });
    eight.palette = palette256;
    cases.push_back({"8-bit palette", eight,
                     [palette256](int x, int y) {
                         const auto& e = palette256[static_cast<std::size_t>(noise(x, y, 1))];
                         return colour_cell(e[0], e[1], e[2]);
                     },
                     0, "8-bit palette PNG"});
    // The channels are three different ramps, so swapped channels would show. Pixel (10, 20) is
    // 10, 20 and 245, and its height is (2990 + 11740 + 27930 + 500) / 1000 = 43.
    cases.push_back(
        {"8-bit RGB, heights from luminance",
         png_layout(PNG_COLOR_TYPE_RGB, 8,
                    [](int x, int y, int c) { return c == 0 ? x : (c == 1 ? y : 255 - x); }),
         [](int x, int y) { return colour_cell(x, y, 255 - x); }, 0, "8-bit RGB PNG"});
    // Alpha changes from pixel to pixel, so blending or premultiplying with it would shift the
    // colours, and the tolerance of 0 would catch that.
    cases.push_back(
        {"8-bit RGBA, alpha ignored",
         png_layout(PNG_COLOR_TYPE_RGB_ALPHA, 8,
                    [](int x, int y, int c) { return c == 3 ? noise(x, y, 2) : noise(x, y, c); }),
         [](int x, int y) { return colour_cell(noise(x, y, 0), noise(x, y, 1), noise(x, y, 2)); },
         0, "8-bit RGBA PNG"});
    cases.push_back(
        {"8-bit grey + alpha, alpha ignored",
         png_layout(PNG_COLOR_TYPE_GRAY_ALPHA, 8,
                    [](int x, int y, int c) { return c == 0 ? g8(x, y) : noise(x, y, 3); }),
         [](int x, int y) { return grey_cell(g8(x, y)); }, 0, "8-bit grey + alpha PNG"});
    cases.push_back(
        {"16-bit RGB",
         png_layout(PNG_COLOR_TYPE_RGB, 16, [](int x, int y, int c) { return g16(x + c * 50, y); }),
         [](int x, int y) {
             // The order of rounding matters. For 0, 129, 129 the channels round to 0, 1, 1, whose
             // luminance is 1, but the 16-bit luminance is 90, which rounds to 0.
             const int r = to8(g16(x, y));
             const int g = to8(g16(x + 50, y));
             const int b = to8(g16(x + 100, y));
             // Luminance from the 16-bit values, then rounded.
             const int l = to8(luma(g16(x, y), g16(x + 50, y), g16(x + 100, y)));
             return Cell{l, rgb(r, g, b)};
         },
         0, "16-bit RGB PNG"});
    // The arguments of g16 are exchanged here, which gives a pattern unlike the 16-bit RGB case.
    // Alpha is a constant 1234 of 65535, nearly transparent, and must leave the colours as they
    // are.
    cases.push_back(
        {"16-bit RGBA",
         png_layout(PNG_COLOR_TYPE_RGB_ALPHA, 16,
                    [](int x, int y, int c) { return c == 3 ? 1234 : g16(y, x + c); }),
         [](int x, int y) {
             const int l = to8(luma(g16(y, x), g16(y, x + 1), g16(y, x + 2)));
             return Cell{l, rgb(to8(g16(y, x)), to8(g16(y, x + 1)), to8(g16(y, x + 2)))};
         },
         0, "16-bit RGBA PNG"});
    // Has salts of its own, 4 to 6. Interlacing changes the order in which pixels are stored but
    // neither the picture nor its kind, so the expected text is that of a plain RGB PNG.
    PngPicture interlaced =
        png_layout(PNG_COLOR_TYPE_RGB, 8, [](int x, int y, int c) { return noise(x, y, c + 4); });
    interlaced.interlaced = true;
    cases.push_back(
        {"interlaced RGB", interlaced,
         [](int x, int y) { return colour_cell(noise(x, y, 4), noise(x, y, 5), noise(x, y, 6)); },
         0, "8-bit RGB PNG"});
    // The mean is taken over the 16-bit values and brought to 8 bits only at the end, so averaging
    // loses nothing to early rounding.
    cases.push_back(
        {"16-bit grey 512 x 512, each cell the mean of 2 x 2",
         png_layout(
             PNG_COLOR_TYPE_GRAY, 16, [](int x, int y, int) { return g16(x, y); }, 512, 512),
         [](int x, int y) {
             const int sum = g16(2 * x, 2 * y) + g16(2 * x + 1, 2 * y) + g16(2 * x, 2 * y + 1) +
                             g16(2 * x + 1, 2 * y + 1);
             return grey_cell(static_cast<int>(std::floor(sum / 4.0 / 257.0 + 0.5)));
         },
         1, "16-bit grey PNG"});
    // The height is worked out here from channels already rounded, while import_cells takes it
    // from unrounded luminance. Each channel is at most 0.5 off and the weights add up to one, so
    // with the final rounding the two differ by no more than 1, which the tolerance covers.
    cases.push_back(
        {"RGB 1024 x 768, each cell the mean of 4 x 3",
         png_layout(
             PNG_COLOR_TYPE_RGB, 8, [](int x, int y, int c) { return noise(x, y, c); }, 1024, 768),
         [](int x, int y) {
             double sum[3] = {0, 0, 0};
             for (int dy = 0; dy < 3; ++dy) {
                 for (int dx = 0; dx < 4; ++dx) {
                     for (int c = 0; c < 3; ++c) {
                         sum[c] += noise(4 * x + dx, 3 * y + dy, c);
                     }
                 }
             }
             const int r = static_cast<int>(std::floor(sum[0] / 12.0 + 0.5));
             const int g = static_cast<int>(std::floor(sum[1] / 12.0 + 0.5));
             const int b = static_cast<int>(std::floor(sum[2] / 12.0 + 0.5));
             return Cell{luma(r, g, b), rgb(r, g, b)};
         },
         1, "8-bit RGB PNG"});
    // Upscaled: cell 2k lies a quarter of the way from source k toward
    // k - 1, cell 2k + 1 a quarter toward k + 1, wrapping around.
    cases.push_back(
        {"8-bit grey 128 x 128, interpolated",
         png_layout(
             PNG_COLOR_TYPE_GRAY, 8, [](int x, int y, int) { return noise(x, y, 7); }, 128, 128),
         [](int x, int y) {
             // Gives the nearer source index a, the farther one b and the weight of b. Output 0
             // takes a = 0 and b = 127, output 1 takes 0 and 1, and output 255 takes 127 and 0.
             // Adding 127 instead of subtracting 1 keeps the remainder from going negative.
             auto axis = [](int o, int& a, int& b, double& wb) {
                 const int k = o / 2;
                 a = k;
                 b = (o % 2 == 0) ? (k + 127) % 128 : (k + 1) % 128;
                 wb = 0.25;
             };
             int xa = 0, xb = 0, ya = 0, yb = 0;
             double wx = 0, wy = 0;
             axis(x, xa, xb, wx);
             axis(y, ya, yb, wy);
             // With both weights at 0.25 the four source pixels count 9/16, 3/16, 3/16 and 1/16,
             // which add up to 1, so an even area keeps its value.
             const double v = (1 - wx) * (1 - wy) * noise(xa, ya, 7) +
                              wx * (1 - wy) * noise(xb, ya, 7) + (1 - wx) * wy * noise(xa, yb, 7) +
                              wx * wy * noise(xb, yb, 7);
             return grey_cell(static_cast<int>(std::floor(v + 0.5)));
         },
         1, "8-bit grey PNG"});
    return cases;
}

// Compares the whole map but stops after five wrong cells, since a systematic error would
// otherwise report up to 65536 failures. Both loop conditions test the count, because leaving the
// inner loop alone would go on with the next row.
void expect_cells(const SourcePicture& picture, const std::function<Cell(int, int)>& expected,
                  int tolerance) {
    std::vector<std::uint8_t> heights;
    std::vector<Rgb> colours;
    import_cells(picture, heights, colours);
    int wrong = 0;
    for (int y = 0; y < 256 && wrong < 5; ++y) {
        for (int x = 0; x < 256 && wrong < 5; ++x) {
            const std::size_t i = static_cast<std::size_t>(map_index(x, y));
            const Cell want = expected(x, y);
            const Rgb got = colours[i];
            const bool ok = std::abs(heights[i] - want.height) <= tolerance &&
                            std::abs(got.r - want.colour.r) <= tolerance &&
                            std::abs(got.g - want.colour.g) <= tolerance &&
                            std::abs(got.b - want.colour.b) <= tolerance;
            if (!ok) {
                ++wrong;
                // The braces turn the bytes into numbers; streamed as they are, they would print
                // as characters.
                ADD_FAILURE() << "cell (" << x << ", " << y << "): height " << int{heights[i]}
                              << " colour " << int{got.r} << "," << int{got.g} << "," << int{got.b}
                              << "; expected " << want.height << " and " << int{want.colour.r}
                              << "," << int{want.colour.g} << "," << int{want.colour.b};
            }
        }
    }
}

} // namespace

// The cases reuse one file name, so each write replaces the picture before it, and the trace tells
// which case a failure belongs to. The size is compared with the source's, not the map's, as
// read_picture does not scale.
TEST(ImportPicture, EveryDepthAndColourTypeGivesTheHeightsAndColoursOfTheSource) {
    TempDir dir;
    for (const InputCase& c : input_cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("in.png");
        ASSERT_TRUE(importtest::write_bytes(path, png_bytes(c.layout)));
        SourcePicture picture;
        std::string reason;
        ASSERT_TRUE(read_picture(path, picture, reason)) << reason;
        EXPECT_EQ(picture.kind, c.kind);
        EXPECT_EQ(picture.width, c.layout.width);
        EXPECT_EQ(picture.height, c.layout.height);
        expect_cells(picture, c.expected, c.tolerance);
    }
}

TEST(ImportPicture, BmpsWithTheHeadersOtherToolsWriteAreReadAsTheyAre) {
    TempDir dir;
    const auto grey = testsupport::grey_palette();
    auto pixel = [](std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(g8(x, y)); };
    testsupport::BmpFile eight = testsupport::picture_8bit(256, 256, pixel, grey);
    // Built by hand to cover the other row order: a negative biHeight means that the first row in
    // the file is the top one, and the rows are therefore added from y = 0 down.
    testsupport::BmpFile rgb24;
    rgb24.header.biWidth = 256;
    rgb24.header.biHeight = -256; // top row first
    rgb24.header.biBitCount = 24;
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < 256; ++y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < 256; ++x) {
            // A 24-bit BMP stores blue, green, red, so the salts go in as 2, 1, 0 while the
            // expected colour reads them as 0, 1, 2. A row is 768 bytes, a multiple of 4, and
            // needs no padding.
            row.insert(row.end(), {static_cast<std::uint8_t>(noise(x, y, 2)),
                                   static_cast<std::uint8_t>(noise(x, y, 1)),
                                   static_cast<std::uint8_t>(noise(x, y, 0))});
        }
        rows.push_back(row);
    }
    testsupport::set_rows_top_down(rgb24, rows);
    // The kind mentions the header's size only for the longer headers; the 40-byte one goes
    // unmentioned. The same pixels under two headers must give the same cells.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::function<Cell(int, int)> expected;
        const char* kind;
    } cases[] = {
        {"8-bit grey palette, 40-byte header", testsupport::bmp_bytes(eight),
         [](int x, int y) { return grey_cell(g8(x, y)); }, "8-bit BMP"},
        {"8-bit grey palette, 124-byte header", importtest::bmp_with_header(eight, 124),
         [](int x, int y) { return grey_cell(g8(x, y)); }, "8-bit BMP (124-byte header)"},
        {"24-bit, 108-byte header, top row first", importtest::bmp_with_header(rgb24, 108),
         [](int x, int y) { return colour_cell(noise(x, y, 0), noise(x, y, 1), noise(x, y, 2)); },
         "24-bit BMP (108-byte header)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("in.bmp");
        ASSERT_TRUE(importtest::write_bytes(path, c.bytes));
        SourcePicture picture;
        std::string reason;
        ASSERT_TRUE(read_picture(path, picture, reason)) << reason;
        EXPECT_EQ(picture.kind, c.kind);
        expect_cells(picture, c.expected, 0);
    }
}

namespace {

std::vector<std::uint8_t> noise_png(int width, int height) {
    return png_bytes(png_layout(
        PNG_COLOR_TYPE_RGB, 8, [](int x, int y, int c) { return noise(x, y, c); }, width, height));
}

// The smaller of the two sizes is taken because resize would otherwise lengthen a short file with
// zeros.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// The position must lie inside the file. A checksum is left as it was, which is what the case of a
// damaged checksum relies on.
std::vector<std::uint8_t> with_byte(std::vector<std::uint8_t> bytes, std::size_t at,
                                    std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// A chunk's checksum: over its type and data.
void put_crc(std::vector<std::uint8_t>& bytes, std::size_t chunk, std::size_t length) {
    // chunk is where the chunk's length field starts: 4 bytes of length, 4 of type, the data, then
    // the checksum. The sum therefore starts at chunk + 4 and covers 4 + length bytes, and it is
    // stored at chunk + 8 + length with its highest byte first. The vector must already have room
    // for it.
    const uLong crc = crc32(0L, bytes.data() + chunk + 4, static_cast<uInt>(4 + length));
    for (int i = 0; i < 4; ++i) {
        bytes[chunk + 8 + length + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
}

// One byte of the header (at its file offset) changed, its checksum mended,
// so that only the value is wrong.
std::vector<std::uint8_t> with_ihdr_byte(std::vector<std::uint8_t> bytes, std::size_t at,
                                         std::uint8_t value) {
    bytes[at] = value;
    // The header chunk starts right after the 8-byte signature and holds 13 bytes, so its data lie
    // at offsets 16 to 28 and its checksum at 29 to 32.
    put_crc(bytes, 8, 13);
    return bytes;
}

// A chunk with a right checksum inserted right after the header.
std::vector<std::uint8_t> with_chunk(std::vector<std::uint8_t> bytes, const char* type,
                                     const std::uint8_t* data, std::size_t length) {
    // Only the lowest of the four length bytes is filled in, so the data must be shorter than 256
    // bytes.
    std::vector<std::uint8_t> chunk = {0, 0, 0, static_cast<std::uint8_t>(length)};
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data, data + length);
    // Makes room for the checksum, which put_crc then writes in place.
    chunk.resize(chunk.size() + 4);
    put_crc(chunk, 0, length);
    // 33 is the 8-byte signature plus the header chunk's 4 + 4 + 13 + 4 bytes. A chunk added later
    // lands in front of one added earlier.
    bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());
    return bytes;
}

// The end chunk (the file's last 12 bytes) moved to right after the header.
std::vector<std::uint8_t> end_chunk_first(std::vector<std::uint8_t> bytes) {
    // The end chunk carries no data, so it is 12 bytes: length, type and checksum. It is copied
    // before the resize drops it.
    const std::vector<std::uint8_t> end(bytes.end() - 12, bytes.end());
    bytes.resize(bytes.size() - 12);
    bytes.insert(bytes.begin() + 33, end.begin(), end.end());
    return bytes;
}

// The bytes with one byte of the first IDAT chunk's data changed, so its
// checksum no longer matches.
std::vector<std::uint8_t> damaged_idat(std::vector<std::uint8_t> bytes) {
    // The search starts after the signature, and its bound keeps i + 10 inside the file. If no
    // such chunk is found the bytes come back unchanged.
    for (std::size_t i = 8; i + 12 < bytes.size(); ++i) {
        if (bytes[i] == 'I' && bytes[i + 1] == 'D' && bytes[i + 2] == 'A' && bytes[i + 3] == 'T') {
            // i + 10 is the seventh byte of the data. After the 2-byte zlib header and the block's
            // first byte, a stored block holds its length and that length's complement in 2 bytes
            // each; this changes the complement, so decoding fails before the checksum is reached.
            bytes[i + 10] ^= 0x55;
            break;
        }
    }
    return bytes;
}

} // namespace

TEST(ImportPicture, BrokenFilesAreRefusedWithTheReason) {
    TempDir dir;
    const std::vector<std::uint8_t> good = noise_png(64, 64);
    testsupport::BmpFile four = testsupport::picture_8bit(
        32, 32, [](std::int32_t, std::int32_t) { return std::uint8_t{0}; },
        testsupport::grey_palette());
    // Only the header field changes and the pixels stay as they were; the refusal has to come from
    // the header alone. The next picture does the same with its compression field.
    four.header.biBitCount = 4;
    testsupport::BmpFile rle = testsupport::picture_8bit(
        32, 32, [](std::int32_t, std::int32_t) { return std::uint8_t{0}; },
        testsupport::grey_palette());
    rle.header.biCompression = 1;
    const char* const damaged_signature =
        "damaged PNG signature (the first 8 bytes are not 89 50 4E 47 0D 0A 1A 0A)";
    // The cuts fall in different places: 20 bytes end inside the header's data, 5 inside the
    // signature, and size - 6 halfway through the end chunk, where the pixels are whole but the
    // file still counts as truncated. Offset 29 is the first byte of the header's checksum and 24
    // is its bit depth. Reasons are compared whole, so the text in brackets depends on the wording
    // of libpng and zlib.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string reason; // whole
    } cases[] = {
        {"cut in the picture data", cut(good, good.size() / 2),
         "truncated (the file ends before the picture is complete)"},
        {"cut before its end chunk", cut(good, good.size() - 6),
         "truncated (the file ends before the picture is complete)"},
        {"cut inside the header", cut(good, 20),
         "truncated (the file ends before the picture is complete)"},
        {"shorter than the signature", cut(good, 5),
         "truncated (the file ends inside its PNG signature)"},
        {"a damaged checksum", with_byte(good, 29, static_cast<std::uint8_t>(good[29] ^ 0xFF)),
         "damaged PNG: a chunk's checksum does not match its contents (libpng: IHDR: CRC error)"},
        {"picture data damaged", damaged_idat(good),
         "damaged PNG: its compressed pixels do not decode (libpng: IDAT: invalid stored block "
         "lengths)"},
        {"the end chunk before the pixels", end_chunk_first(good),
         "damaged PNG: its chunks are missing or out of order (libpng: IEND: out of place)"},
        {"an impossible bit depth", with_ihdr_byte(good, 24, 3),
         "damaged PNG: its header (IHDR) gives an impossible size, depth or colour type (libpng: "
         "Invalid IHDR data)"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a PNG or BMP"},
        {"damaged signature", with_byte(good, 1, 'Q'), damaged_signature},
        {"damaged first byte", with_byte(good, 0, 0x20), damaged_signature},
        {"line ends rewritten",
         [&] {
             // Byte 4 is the 0D of the signature, so what is left reads 89 50 4E 47 0A 1A 0A. The
             // expected reason drops the closing bracket of the common text and adds the hint
             // before a new one.
             std::vector<std::uint8_t> b = good;
             b.erase(b.begin() + 4); // "\r\n" became "\n"
             return b;
         }(),
         std::string(damaged_signature, std::strlen(damaged_signature) - 1) +
             "; a copy in text mode changed its line ends)"},
        {"empty", {}, "empty file"},
        {"too small", noise_png(8, 8), "too small: 8 x 8, needs at least 16 x 16"},
        {"too small on one side", noise_png(300, 10),
         "too small: 300 x 10, needs at least 16 x 16"},
        {"too large", noise_png(20000, 16), "too large: 20000 x 16, at most 16384 a side"},
        {"too large and too small: the first limit", noise_png(20000, 10),
         "too large: 20000 x 10, at most 16384 a side"},
        {"BMP cut in its rows",
         cut(testsupport::bmp_bytes(testsupport::picture_8bit(
                 64, 64, [](std::int32_t, std::int32_t) { return std::uint8_t{9}; },
                 testsupport::grey_palette())),
             2000),
         "not a BMP the loader accepts (ends inside the pixel rows)"},
        {"4-bit BMP", testsupport::bmp_bytes(four),
         "4-bit BMP, not supported (8, 16, 24 or 32 bits)"},
        {"compressed BMP", testsupport::bmp_bytes(rle),
         "compressed BMP (compression 1), not supported: save it uncompressed (BI_RGB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no extension, so the format can be told only from the contents.
        const std::string path = dir.file("broken");
        ASSERT_TRUE(importtest::write_bytes(path, c.bytes));
        SourcePicture picture;
        std::string reason;
        EXPECT_FALSE(read_picture(path, picture, reason));
        EXPECT_EQ(reason, c.reason);
    }
    // Files that are not there or not files: the system's reason.
    ASSERT_TRUE(importtest::write_bytes(dir.file("sky.bmp"), good));
    // The folder carries a picture's name, which shows that the kind of entry is looked at before
    // the name counts for anything.
    std::filesystem::create_directory(dir.file("folder.png"));
    const struct {
        const char* name;
        std::string reason;
    } absent[] = {
        {"missing.png", "no such file"},
        {"folder.png", "is a folder"},
        {"sky.BMP", "no such file (\"sky.bmp\" is there, which differs only in case)"},
    };
    for (const auto& c : absent) {
        SCOPED_TRACE(c.name);
        SourcePicture picture;
        std::string reason;
        EXPECT_FALSE(read_picture(dir.file(c.name), picture, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

// What a PNG holds that the demo's pictures cannot is told, and only that.
TEST(ImportPicture, AlphaTransparencyAndGammaAreNamedAsUnused) {
    TempDir dir;
    const std::vector<std::uint8_t> rgb = noise_png(32, 32);
    // Three 16-bit samples, highest byte first: red 1, green 2, blue 3, the form this chunk takes
    // in an RGB picture.
    const std::uint8_t trns[6] = {0, 1, 0, 2, 0, 3};
    const std::uint8_t linear[4] = {0, 1, 0x86, 0xA0}; // 100000: gamma 1.0
    const std::uint8_t usual[4] = {0, 0, 0xB1, 0x8F};  // 45455: 1/2.2
    // The notes must match in number and order. with_chunk puts the later chunk in front, so tRNS
    // comes before gAMA in the file, and both come before the pixels. A gamma of 45455 is expected
    // to pass without a note, while 100000 has to be named.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> unused;
    } cases[] = {
        {"plain RGB", rgb, {}},
        {"RGBA",
         png_bytes(png_layout(
             PNG_COLOR_TYPE_RGB_ALPHA, 8, [](int x, int y, int c) { return noise(x, y, c); }, 32,
             32)),
         {"alpha channel"}},
        {"grey + alpha",
         png_bytes(png_layout(
             PNG_COLOR_TYPE_GRAY_ALPHA, 8, [](int x, int y, int c) { return noise(x, y, c); }, 32,
             32)),
         {"alpha channel"}},
        {"a transparent colour and gamma 1.0",
         with_chunk(with_chunk(rgb, "gAMA", linear, 4), "tRNS", trns, 6),
         {"transparent colour (tRNS)", "gamma of 1/1.00 (gAMA)"}},
        {"the usual gamma", with_chunk(rgb, "gAMA", usual, 4), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("in.png");
        ASSERT_TRUE(importtest::write_bytes(path, c.bytes));
        SourcePicture picture;
        std::string reason;
        ASSERT_TRUE(read_picture(path, picture, reason)) << reason;
        EXPECT_EQ(picture.unused, c.unused);
    }
}

namespace {

// A small xorshift generator, so the damaged files are the same each run.
std::uint32_t next_random(std::uint32_t& state) {
    // The state must not start at zero, since shifts and exclusive ors of zero stay zero for good.
    // The new state is also the number returned.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace

// Writes 600 damaged files, 150 from each of four small originals, and accepts either answer from
// read_picture so long as it is consistent: a picture whose size and data agree, or a refusal with
// a reason.
TEST(ImportPicture, DamagedFilesAreReadOrRefusedNeverMisread) {
    TempDir dir;
    const auto grey = testsupport::grey_palette();
    const std::vector<std::uint8_t> originals[] = {
        noise_png(40, 24),
        png_bytes(png_layout(
            PNG_COLOR_TYPE_GRAY, 16, [](int x, int y, int) { return g16(x, y); }, 20, 30)),
        testsupport::bmp_bytes(testsupport::picture_8bit(
            32, 20, [](std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(x * y); },
            grey)),
        importtest::bmp_with_header(
            testsupport::picture_8bit(
                20, 20, [](std::int32_t x, std::int32_t) { return static_cast<std::uint8_t>(x); },
                grey),
            124),
    };
    std::uint32_t state = 0x9E3779B9u;
    int refused = 0;
    int read = 0;
    for (const std::vector<std::uint8_t>& original : originals) {
        for (int round = 0; round < 150; ++round) {
            std::vector<std::uint8_t> bytes = original;
            // A few bytes changed anywhere, the header often among them, and
            // now and then the file cut.
            const int changes = 1 + static_cast<int>(next_random(state) % 4);
            for (int k = 0; k < changes; ++k) {
                // The first change falls within the first 80 bytes, where the headers are; later
                // ones may fall anywhere. The remainder keeps the position inside the file.
                const std::size_t at =
                    next_random(state) %
                    (k == 0 ? std::min<std::size_t>(bytes.size(), 80) : bytes.size());
                // The new value can equal the old one, so a round may leave its file as it was.
                bytes[at] = static_cast<std::uint8_t>(next_random(state));
            }
            // About one file in five is cut. The new length is less than the old one and can be 0,
            // which makes an empty file.
            if (next_random(state) % 5 == 0) {
                bytes.resize(next_random(state) % bytes.size());
            }
            const std::string path = dir.file("damaged");
            ASSERT_TRUE(importtest::write_bytes(path, bytes));
            SourcePicture picture;
            std::string reason;
            if (read_picture(path, picture, reason)) {
                ++read;
                // What was read is a whole picture of a size it accepts.
                EXPECT_GE(picture.width, least_picture_side);
                EXPECT_GE(picture.height, least_picture_side);
                // The data must be packed without row padding, in whole bytes per sample: 20 x 30
                // pixels of one 16-bit channel are 1200 bytes. A damaged header that changes the
                // size has to change the data with it.
                EXPECT_EQ(picture.data.size(), static_cast<std::size_t>(picture.width) *
                                                   picture.height * picture.channels *
                                                   (picture.bits / 8));
            } else {
                ++refused;
                EXPECT_FALSE(reason.empty());
            }
        }
    }
    // Both outcomes occur: the damage is neither always fatal nor always
    // harmless.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}
