// The detail renderer: castray's ray march with the frame's size, the step
// and the sampling as parameters.
//
// Altitudes are kept in 2^-32 of the camera's units, in 64-bit values that
// wrap modulo 2^64 and are compared as signed. That is the exact frame's
// 32-bit wrapping arithmetic scaled by 2^32, so with the exact frame's
// parameters every comparison comes out as castray's, however extreme the
// camera; the finer unit carries the line of sight's rise per detail row
// (1536 * 240 / height per cell) and per eighth of a cell, the finest step,
// without a visible error.
#include "voxel/detail.h"

#include "demosys/demosys.h"
#include "voxel/voxel.h"

#include <cmath>
#include <cstring>

// The lanes are SSE2 on x86-64 and WebAssembly SIMD on the page, where
// Emscripten's emmintrin.h maps each SSE2 intrinsic onto its wasm one (the
// bypassing stores become plain ones there).
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__wasm_simd128__))
#define KORVENT_DETAIL_LANES 1
#include <emmintrin.h>
#endif

std::uint32_t detail_texels[256 * 256];
std::uint32_t detail_height_quads[256 * 256];
std::uint32_t detail_sky_palette[256];

static constexpr int altitude_bits = 32; // the finer altitude unit, 2^-32
static constexpr int eighth_bits = 3;    // steps are counted in eighths of a cell
static constexpr std::uint32_t white = 0x00FFFFFFu;
static constexpr std::int64_t rise_per_row_exact = 1536; // per exact row per cell

// COLORREF (red in the low byte) as 0x00RRGGBB.
static std::uint32_t rgb_of_colorref(std::uint32_t entry) {
    return (entry & 0xFFu) << 16 | (entry & 0xFF00u) | ((entry >> 16) & 0xFFu);
}

void detail_tables_build() {
    const auto* palette = static_cast<const std::uint32_t*>(colormapbmp.palette);
    for (std::int32_t cell = 0; cell < map_cell_count; ++cell) {
        detail_texels[cell] = rgb_of_colorref(palette[colormap8[cell]]);
    }
    for (std::int32_t y = 0; y < map_side; ++y) {
        const std::int32_t below = ((y + 1) & 255) * map_side;
        for (std::int32_t x = 0; x < map_side; ++x) {
            const std::int32_t right = (x + 1) & 255;
            const std::uint32_t quad = heightmap[y * map_side + x] |
                                       static_cast<std::uint32_t>(heightmap[y * map_side + right])
                                           << 8 |
                                       static_cast<std::uint32_t>(heightmap[below + x]) << 16 |
                                       static_cast<std::uint32_t>(heightmap[below + right]) << 24;
            detail_height_quads[y * map_side + x] = quad;
        }
    }
    const auto* sky = static_cast<const std::uint32_t*>(skymapbmp.palette);
    for (std::int32_t k = 0; k < 256; ++k) {
        detail_sky_palette[k] = rgb_of_colorref(sky[k]);
    }
}

bool detail_size_valid(std::int32_t width, std::int32_t height) {
    return width >= detail_min_width && width <= detail_max_width && height >= detail_min_height &&
           height <= detail_max_height;
}

// Division rounding toward minus infinity, and to the nearest (halves up).
static std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

static std::int64_t nearest_div(std::int64_t a, std::int64_t b) {
    return floor_div(2 * a + b, 2 * b);
}

// The fog amount at a distance in eighths of a cell. Not smooth: the exact
// frame's level (steps 8 apart) and its amount j * j / 32 in 32nds. Smooth:
// the same curve over the continuous level, lowered by the half level and
// half amount that the exact frame's two truncations take on average.
static std::int32_t fog_amount(std::int32_t eighths, bool smooth) {
    if (eighths < 8) {
        return 0;
    }
    if (!smooth) {
        const std::int32_t level = (eighths - 8) >> 6;
        return 8 * ((level * level) / 32);
    }
    const double level = (eighths - 8) / 64.0 - 0.5;
    const double amount = level > 0.0 ? level * level / 32.0 - 0.5 : 0.0;
    const double in_256ths = std::floor(amount * 8.0 + 0.5);
    return in_256ths < 0.0 ? 0 : (in_256ths > 255.0 ? 255 : static_cast<std::int32_t>(in_256ths));
}

bool detail_view_set(DetailView& view, std::int32_t width, std::int32_t height, bool smooth) {
    if (!detail_size_valid(width, height)) {
        return false;
    }
    view.width = width;
    view.height = height;
    view.smooth = smooth;
    view.band_rows = 40 * height / frame_height;
    const std::int64_t w = width;
    const std::int64_t h = height;
    for (std::int32_t c = 0; c < width; ++c) {
        // The pixel's centre in exact columns, c + 0.5 - width / 2 detail
        // columns from the frame's middle, exact column 160; the heading
        // offset is 682 * (160 - that) / 320 units, as column_angle's.
        const std::int64_t numerator = 682 * (h + (w - 2 * c - 1) * 240);
        const std::int64_t denominator = 640 * h;
        view.angle_offset[c] = static_cast<std::int32_t>(
            smooth ? numerator * 65536 / denominator : (numerator / denominator) * 65536);
        view.sky_column[c] =
            static_cast<std::int32_t>(floor_div(320 * h + (2 * c + 1 - w) * 240, 2 * h));
    }
    view.sky_row[0] = 254;
    for (std::int32_t a = 1; a <= height; ++a) {
        // The exact row that holds the pixel's lower edge, a / scale above the band.
        const std::int64_t above = -floor_div(-static_cast<std::int64_t>(a) * 240, h);
        const std::int64_t row = 255 - above;
        view.sky_row[a] = static_cast<std::int32_t>(row < 15 ? 15 : (row > 254 ? 254 : row));
    }
    for (std::int32_t eighths = 0; eighths <= 2048; ++eighths) {
        view.fog[eighths] = fog_amount(eighths, smooth);
    }
    // 1536 * 240 / height per detail row per cell, per eighth of a cell, in
    // the finer altitude unit: exact (786432 * 240 / height) at 240 rows.
    const std::int64_t fine = std::int64_t{1} << (altitude_bits - eighth_bits);
    view.rise_per_row = nearest_div(rise_per_row_exact * 240 * fine, h);
    // The bottom row's centre lies (height - 0.5) * 240 / height - 0.5 exact
    // rows below the horizon row's: -239 rows at 240 rows.
    view.bottom_slope = nearest_div(rise_per_row_exact * fine * (h - (2 * h - 1) * 240), 2 * h);
    if (smooth) {
        // 240 steps, fewer than castray's 256: the near ground, many rows
        // a cell, gets the short steps, the far ground, less than a row a
        // cell, the long ones.
        view.spans[0] = DetailSpan{64, 1}; // a quarter cell to 16 cells
        view.spans[1] = DetailSpan{32, 2}; // half a cell to 32
        view.spans[2] = DetailSpan{64, 3}; // a cell to 96
        view.spans[3] = DetailSpan{80, 4}; // two cells to 256
        view.span_count = 4;
    } else {
        view.spans[0] = DetailSpan{256, eighth_bits}; // castray's 256 steps of one cell
        view.span_count = 1;
    }
    return true;
}

// The tile holds the group's columns one after the other, column_stride
// pixels apart, each a ray's rows top down after column_pad pixels that
// take the lanes' stores past the top row.
static constexpr std::int32_t column_pad = detail_tile_pad;
static constexpr std::int32_t column_stride = detail_tile_column;

// ---- One column's ray ------------------------------------------------------

static std::int64_t signed_wrapped(std::uint64_t altitude) {
    return static_cast<std::int64_t>(altitude);
}

// The sine table between entries: 8.24, exact at whole units.
static std::int32_t sine_between(std::uint32_t angle16) {
    const std::uint32_t unit = angle16 >> 16;
    const std::int64_t fraction = angle16 & 0xFFFFu;
    const std::int64_t a = sintab[unit & 4095u];
    const std::int64_t b = sintab[(unit + 1u) & 4095u];
    return static_cast<std::int32_t>(a * 256 + ((b - a) * fraction) / 256);
}

// The run's colour: the four cells around the sample (cell, its right and
// lower neighbours, wrapping) weighted by its place among them, then fogged
// by amount / 256 toward 256. Each channel is rounded down after each of
// the three blends and the fog, the same with SSE2 as without.
#if defined(KORVENT_DETAIL_LANES)

// Words w0 four times, then w1 four times.
static __m128i weight_pair(std::uint32_t w0, std::uint32_t w1) {
    const __m128i pair = _mm_cvtsi32_si128(static_cast<int>(w0 | w1 << 16));
    const __m128i doubled = _mm_unpacklo_epi16(pair, pair);
    return _mm_unpacklo_epi32(doubled, doubled);
}

[[gnu::always_inline]] inline static std::uint32_t sample_colour(std::uint32_t x0, std::uint32_t y0,
                                                                 std::uint32_t fx, std::uint32_t fy,
                                                                 std::uint32_t amount) {
    const std::uint32_t x1 = (x0 + 1u) & 255u;
    const std::uint32_t y1 = (y0 + 256u) & 0xFF00u;
    const __m128i texels = _mm_set_epi32(
        static_cast<int>(detail_texels[y1 | x1]), static_cast<int>(detail_texels[y1 | x0]),
        static_cast<int>(detail_texels[y0 | x1]), static_cast<int>(detail_texels[y0 | x0]));
    const __m128i zero = _mm_setzero_si128();
    const __m128i wx = weight_pair(256u - fx, fx);
    const __m128i upper = _mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), wx);
    const __m128i lower = _mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), wx);
    // Words 0-3 the upper row's blend, 4-7 the lower row's.
    __m128i rows =
        _mm_add_epi16(_mm_unpacklo_epi64(upper, lower), _mm_unpackhi_epi64(upper, lower));
    rows = _mm_srli_epi16(rows, 8);
    rows = _mm_mullo_epi16(rows, weight_pair(256u - fy, fy));
    __m128i c = _mm_srli_epi16(_mm_add_epi16(rows, _mm_unpackhi_epi64(rows, rows)), 8);
    const __m128i fog = weight_pair(256u - amount, amount << 8);
    c = _mm_mullo_epi16(c, fog);
    c = _mm_srli_epi16(_mm_add_epi16(c, _mm_unpackhi_epi64(fog, fog)), 8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c))) & 0x00FFFFFFu;
}

#else

// Three channels in 16-bit fields: 0x00RR00GG00BB.
static std::uint64_t spread(std::uint32_t texel) {
    const std::uint64_t t = texel;
    return (t & 0xFF0000u) << 16 | (t & 0xFF00u) << 8 | (t & 0xFFu);
}

static constexpr std::uint64_t field_mask = 0x00FF00FF00FFu;

static std::uint64_t blend(std::uint64_t a, std::uint64_t b, std::uint32_t w) {
    return ((a * (256u - w) + b * w) >> 8) & field_mask;
}

[[gnu::always_inline]] inline static std::uint32_t sample_colour(std::uint32_t x0, std::uint32_t y0,
                                                                 std::uint32_t fx, std::uint32_t fy,
                                                                 std::uint32_t amount) {
    const std::uint32_t x1 = (x0 + 1u) & 255u;
    const std::uint32_t y1 = (y0 + 256u) & 0xFF00u;
    const std::uint64_t top =
        blend(spread(detail_texels[y0 | x0]), spread(detail_texels[y0 | x1]), fx);
    const std::uint64_t bottom =
        blend(spread(detail_texels[y1 | x0]), spread(detail_texels[y1 | x1]), fx);
    const std::uint64_t c = blend(top, bottom, fy);
    const std::uint64_t fogged =
        ((c * (256u - amount) + (std::uint64_t{amount} << 8) * 0x000100010001u) >> 8) & field_mask;
    return static_cast<std::uint32_t>((fogged >> 16 & 0xFF0000u) | (fogged >> 8 & 0xFF00u) |
                                      (fogged & 0xFFu));
}

#endif

// The rows a sample of altitude h covers from a line of sight at z that it
// is above, the line rising by d a row: castray's run, each row's test
// z + k * d < h, counted at once. No sum wraps: z < h <= 2^57 and d < 2^51
// (2048 eighths of a cell at most), so the gap h - z, below 2^64, and the
// rows are the plain numbers' and the loop's. Capped, as a column has at
// most 2160 rows.
static std::int32_t run_rows(std::int64_t h, std::uint64_t z, std::uint64_t d) {
    const std::uint64_t gap = static_cast<std::uint64_t>(h) - z;
    const std::uint64_t rows = (gap - 1u) / d + 1u;
    return rows < std::uint64_t{detail_max_height} ? static_cast<std::int32_t>(rows)
                                                   : detail_max_height;
}

// A column's ray where it starts: position, line of sight and direction.
struct Ray {
    std::uint32_t rx, ry;    // 8.24 cells, wrapping
    std::uint64_t z, slope;  // the next row's line of sight and its rise an eighth of a cell
    std::int32_t xdir, ydir; // 8.24 a cell
};

static Ray ray_start(const DetailView& view, std::int32_t c) {
    const std::uint32_t angle = (static_cast<std::uint32_t>(drehwinkel) << 16) +
                                static_cast<std::uint32_t>(view.angle_offset[c]);
    Ray r;
    r.xdir = sine_between(angle + (1024u << 16));
    r.ydir = sine_between(angle);
    // Smooth, a cell's value stands at its centre, half a cell on.
    const std::uint32_t centre = view.smooth ? 0x800000u : 0u;
    r.rx = (static_cast<std::uint32_t>(xpos) << 8) - centre;
    r.ry = (static_cast<std::uint32_t>(ypos) << 8) - centre;
    r.z = static_cast<std::uint64_t>(static_cast<std::int64_t>(zpos)) << altitude_bits;
    // Wrapping: a far-off horizon row overflows as castray's slope does.
    r.slope = static_cast<std::uint64_t>(static_cast<std::int64_t>(neigung)) *
                  static_cast<std::uint64_t>(rise_per_row_exact << (altitude_bits - eighth_bits)) +
              static_cast<std::uint64_t>(view.bottom_slope);
    return r;
}

// A direction's step of 2^shift eighths of a cell.
static std::uint32_t span_step(std::int32_t dir, std::int32_t shift) {
    return shift >= eighth_bits ? static_cast<std::uint32_t>(dir) << (shift - eighth_bits)
                                : static_cast<std::uint32_t>(dir >> (eighth_bits - shift));
}

// Marches the ray of column c and writes its terrain run into lane (rows
// `lanes` apart), bottom up. Returns the run's top row, height when empty.
// With the exact frame's parameters this is castray step for step.
static std::int32_t march(const DetailView& view, std::int32_t c, std::uint32_t* lane,
                          std::int32_t lanes) {
    const Ray start = ray_start(view, c);
    const std::uint32_t fraction_mask = view.smooth ? 0xFFu : 0u;
    std::uint32_t rx = start.rx;
    std::uint32_t ry = start.ry;
    std::uint64_t z = start.z;
    std::uint64_t slope = start.slope;
    const std::uint64_t rise = static_cast<std::uint64_t>(view.rise_per_row);
    std::uint64_t d = 0; // the line of sight's rise per row at this distance
    std::int32_t eighths = 0;
    std::int32_t y = view.height - 1;
    for (std::int32_t span = 0; span < view.span_count; ++span) {
        const std::int32_t shift = view.spans[span].shift;
        const std::uint32_t xstep = span_step(start.xdir, shift);
        const std::uint32_t ystep = span_step(start.ydir, shift);
        const std::uint64_t rise_step = rise << shift;
        for (std::int32_t n = view.spans[span].count; n > 0; --n) {
            rx += xstep;
            ry += ystep;
            z += slope << shift;
            d += rise_step;
            eighths += 1 << shift;
            const std::uint32_t x0 = rx >> 24;
            const std::uint32_t y0 = (ry >> 24) << 8;
            const std::uint32_t fx = (rx >> 16) & fraction_mask;
            const std::uint32_t fy = (ry >> 16) & fraction_mask;
            // The cell's and its right neighbour's heights weighted in one
            // product, in the upper row (low half) and the lower row.
            const std::uint32_t quad = detail_height_quads[y0 | x0];
            const std::uint32_t rows =
                (quad & 0x00FF00FFu) * (256u - fx) + ((quad >> 8) & 0x00FF00FFu) * fx;
            // 16 fraction bits of height; a height step is 2.0, 2^(17 + 32).
            const std::int64_t h =
                static_cast<std::int64_t>((rows & 0xFFFFu) * (256u - fy) + (rows >> 16) * fy)
                << (1 + altitude_bits);
            if (h > signed_wrapped(z)) {
                const std::uint32_t colour =
                    sample_colour(x0, y0, fx, fy, static_cast<std::uint32_t>(view.fog[eighths]));
                const std::int32_t covered = run_rows(h, z, d);
                const std::int32_t count = covered <= y ? covered : y + 1;
                std::uint32_t* out = lane + y * lanes;
                for (std::int32_t k = 0; k < count; ++k) {
                    *out = colour;
                    out -= lanes;
                }
                if (covered > y) {
                    return 0; // the column's top pixel is written
                }
                y -= covered;
                z += d * static_cast<std::uint64_t>(covered);
                slope += rise * static_cast<std::uint64_t>(covered);
            }
        }
    }
    return y + 1;
}

#if defined(KORVENT_DETAIL_LANES)

// ---- Sixteen columns in step ----------------------------------------------
//
// Much of a ray's time goes to the unpredictable test whether a sample
// covers the next row. Neighbouring columns meet the terrain at nearly the
// same steps, so a group's sixteen step together, four quads of SSE2 lanes,
// and take that branch once for the sixteen; a covering lane then draws its
// run as march does. Each lane does march's arithmetic: positions wrap in 32 bits,
// the altitudes in 64, and the test h > z, with h a whole multiple of 2^33,
// is h / 2^33 > z / 2^33 rounded down, in 32 bits.

bool detail_lanes = true;

// The bilinear height of each lane's sample in 2^-16 height steps, as march
// computes it: the upper and lower rows' blends in 16-bit fields (at most
// 255 * 256, no carry), then the two rows' blend in 32 bits.
[[gnu::always_inline]] inline static __m128i lanes_height(__m128i quads, __m128i fx, __m128i fy) {
    const __m128i fields = _mm_set1_epi32(0x00FF00FF);
    const __m128i full = _mm_set1_epi32(0x01000100);
    const __m128i wx = _mm_or_si128(fx, _mm_slli_epi32(fx, 16));
    const __m128i rows =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(quads, fields), _mm_sub_epi16(full, wx)),
                      _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(quads, 8), fields), wx));
    // Weights 256 - fy for the upper row (low field), fy for the lower.
    const __m128i wy = _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(256), fy), _mm_slli_epi32(fy, 16));
    const __m128i low = _mm_mullo_epi16(rows, wy);
    const __m128i high = _mm_mulhi_epu16(rows, wy);
    const __m128i upper =
        _mm_or_si128(_mm_slli_epi32(high, 16), _mm_srli_epi32(_mm_slli_epi32(low, 16), 16));
    const __m128i lower =
        _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(0xFFFF), high), _mm_srli_epi32(low, 16));
    return _mm_add_epi32(upper, lower);
}

// Columns marched in step: two quads of lanes.
static constexpr std::int32_t lane_quads = 4;
static constexpr std::int32_t lane_count = 4 * lane_quads;

// Marches columns c .. c + lane_count - 1 into the tile's columns
// (column_stride apart) as march does each; tops gets each run's top row,
// height when empty.
static void march_lanes(const DetailView& view, std::int32_t c, std::uint32_t* tile,
                        std::int32_t* tops) {
    alignas(16) std::uint32_t rx[lane_count];
    alignas(16) std::uint32_t ry[lane_count];
    alignas(16) std::uint64_t z[lane_count];
    alignas(16) std::uint64_t slope[lane_count];
    alignas(16) std::int32_t xdir[lane_count];
    alignas(16) std::int32_t ydir[lane_count];
    alignas(16) std::uint32_t heights[lane_count];
    alignas(16) std::int32_t y[lane_count];
    for (std::int32_t l = 0; l < lane_count; ++l) {
        const Ray r = ray_start(view, c + l);
        rx[l] = r.rx;
        ry[l] = r.ry;
        z[l] = r.z;
        slope[l] = r.slope;
        xdir[l] = r.xdir;
        ydir[l] = r.ydir;
        y[l] = view.height - 1;
        tops[l] = view.height;
    }
    const auto load = [](const void* from) {
        return _mm_load_si128(static_cast<const __m128i*>(from));
    };
    const auto store = [](void* to, __m128i v) { _mm_store_si128(static_cast<__m128i*>(to), v); };
    __m128i vrx[lane_quads];
    __m128i vry[lane_quads];
    __m128i live[lane_quads]; // lanes whose column is not complete
    __m128i xstep[lane_quads];
    __m128i ystep[lane_quads];
#pragma GCC unroll 4
    for (std::int32_t q = 0; q < lane_quads; ++q) {
        vrx[q] = load(rx + 4 * q);
        vry[q] = load(ry + 4 * q);
        live[q] = _mm_set1_epi32(-1);
    }
    const __m128i fraction_mask = _mm_set1_epi32(view.smooth ? 0xFF : 0);
    const std::uint32_t fraction = view.smooth ? 0xFFu : 0u;
    const std::uint64_t rise = static_cast<std::uint64_t>(view.rise_per_row);
    std::uint64_t d = 0;
    std::int32_t eighths = 0;
    for (std::int32_t span = 0; span < view.span_count; ++span) {
        const std::int32_t shift = view.spans[span].shift;
        for (std::int32_t l = 0; l < lane_count; ++l) {
            rx[l] = span_step(xdir[l], shift);
            ry[l] = span_step(ydir[l], shift);
        }
#pragma GCC unroll 4
        for (std::int32_t q = 0; q < lane_quads; ++q) {
            xstep[q] = load(rx + 4 * q);
            ystep[q] = load(ry + 4 * q);
        }
        const __m128i shift_count = _mm_cvtsi32_si128(shift);
        const std::uint64_t rise_step = rise << shift;
        for (std::int32_t n = view.spans[span].count; n > 0; --n) {
            d += rise_step;
            eighths += 1 << shift;
            int hits = 0;
#pragma GCC unroll 4
            for (std::int32_t q = 0; q < lane_quads; ++q) {
                vrx[q] = _mm_add_epi32(vrx[q], xstep[q]);
                vry[q] = _mm_add_epi32(vry[q], ystep[q]);
                // The altitudes stay in memory: only covering steps change
                // the slopes, and the registers go to the positions.
                const __m128i z01 =
                    _mm_add_epi64(load(z + 4 * q), _mm_sll_epi64(load(slope + 4 * q), shift_count));
                const __m128i z23 = _mm_add_epi64(
                    load(z + 4 * q + 2), _mm_sll_epi64(load(slope + 4 * q + 2), shift_count));
                store(z + 4 * q, z01);
                store(z + 4 * q + 2, z23);
                const __m128i cells =
                    _mm_or_si128(_mm_and_si128(_mm_srli_epi32(vry[q], 16), _mm_set1_epi32(0xFF00)),
                                 _mm_srli_epi32(vrx[q], 24));
                const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(cells));
                const auto high =
                    static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(cells, cells)));
                const __m128i quads =
                    _mm_set_epi32(static_cast<int>(detail_height_quads[high >> 32]),
                                  static_cast<int>(detail_height_quads[high & 0xFFFFFFFFu]),
                                  static_cast<int>(detail_height_quads[low >> 32]),
                                  static_cast<int>(detail_height_quads[low & 0xFFFFFFFFu]));
                const __m128i fx = _mm_and_si128(_mm_srli_epi32(vrx[q], 16), fraction_mask);
                const __m128i fy = _mm_and_si128(_mm_srli_epi32(vry[q], 16), fraction_mask);
                const __m128i h = lanes_height(quads, fx, fy);
                store(heights + 4 * q, h);
                // Each lane's z / 2^33 rounded down: its upper half, shifted.
                const __m128i upper = _mm_castps_si128(_mm_shuffle_ps(
                    _mm_castsi128_ps(z01), _mm_castsi128_ps(z23), _MM_SHUFFLE(3, 1, 3, 1)));
                const __m128i covers =
                    _mm_and_si128(_mm_cmpgt_epi32(h, _mm_srai_epi32(upper, 1)), live[q]);
                hits |= _mm_movemask_ps(_mm_castsi128_ps(covers)) << (4 * q);
            }
            if (hits == 0) {
                continue;
            }
#pragma GCC unroll 4
            for (std::int32_t q = 0; q < lane_quads; ++q) {
                store(rx + 4 * q, vrx[q]);
                store(ry + 4 * q, vry[q]);
            }
            const auto amount = static_cast<std::uint32_t>(view.fog[eighths]);
            for (; hits != 0; hits &= hits - 1) {
                const int l = __builtin_ctz(static_cast<unsigned>(hits));
                const std::uint32_t x0 = rx[l] >> 24;
                const std::uint32_t y0 = (ry[l] >> 24) << 8;
                const std::uint32_t colour = sample_colour(x0, y0, (rx[l] >> 16) & fraction,
                                                           (ry[l] >> 16) & fraction, amount);
                const std::int64_t hl = static_cast<std::int64_t>(heights[l])
                                        << (1 + altitude_bits);
                const std::int32_t covered = run_rows(hl, z[l], d);
                const std::int32_t count = covered <= y[l] ? covered : y[l] + 1;
                // Sixteen rows at a time, four a store, bottom up, so that
                // most runs take one round: rows past the run's top are
                // written again by the next run or the backdrop, or lie
                // above the column and are not shown.
                std::uint32_t* out = tile + l * column_stride + y[l] - 3;
                const __m128i colours = _mm_set1_epi32(static_cast<int>(colour));
                for (std::int32_t k = 0; k < count; k += 16) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out - k), colours);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out - k - 4), colours);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out - k - 8), colours);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out - k - 12), colours);
                }
                if (covered > y[l]) {
                    tops[l] = 0; // the column's top pixel is written
                    y[l] = -1;
                    continue;
                }
                y[l] -= covered;
                tops[l] = y[l] + 1;
                z[l] += d * static_cast<std::uint64_t>(covered);
                slope[l] += rise * static_cast<std::uint64_t>(covered);
            }
            int any_live = 0;
#pragma GCC unroll 4
            for (std::int32_t q = 0; q < lane_quads; ++q) {
                live[q] = _mm_cmpgt_epi32(load(y + 4 * q), _mm_set1_epi32(-1));
                any_live |= _mm_movemask_ps(_mm_castsi128_ps(live[q]));
            }
            if (any_live == 0) {
                return;
            }
        }
    }
}

#else

bool detail_lanes = false;

#endif

// ---- Sky, band and the columns' runs into the frame ----------------------------

// The frame's sky and band as the camera puts them, in detail rows.
struct Backdrop {
    std::int32_t sky_rows; // rows 0 .. sky_rows - 1 show the sky
    std::int32_t band_end; // rows sky_rows .. band_end - 1 are white
    std::uint32_t x0;      // the sky's column at exact column 0
};

static Backdrop backdrop(const DetailView& view) {
    // The band's top in exact rows, wrapping in 32 bits as ZeichneHimmel's;
    // smooth, with the altitude's fraction of a row.
    const std::int32_t sky_horizon = sky_horizon_row(neigung, zpos);
    const auto top = static_cast<std::int32_t>(static_cast<std::uint32_t>(sky_horizon) - 40u);
    const std::int64_t fraction =
        view.smooth ? ((static_cast<std::uint32_t>(zpos) - 393216u) & 262143u) : 0;
    std::int64_t rows = 0;
    if (top >= frame_height) {
        rows = view.height;
    } else if (top >= 0) {
        rows = ((static_cast<std::int64_t>(top) * 262144 + fraction) * view.height) /
               (std::int64_t{frame_height} * 262144);
    }
    Backdrop b;
    b.sky_rows = static_cast<std::int32_t>(rows < view.height ? rows : view.height);
    b.band_end =
        b.sky_rows + view.band_rows < view.height ? b.sky_rows + view.band_rows : view.height;
    b.x0 = static_cast<std::uint32_t>(sky_offset(drehwinkel));
    return b;
}

// Row r of the group's tile where no terrain covers it, above the band's
// lower edge: sky or band.
static void backdrop_row(const DetailView& view, const Backdrop& b, std::int32_t r, std::int32_t n,
                         const std::int32_t* tops, std::int32_t lowest,
                         const std::uint32_t* sky_columns, std::uint32_t* tile) {
    if (r < b.sky_rows) {
        const std::uint8_t* sky =
            skymapbmp.pixels + view.sky_row[b.sky_rows - r] * static_cast<std::int32_t>(sky_width);
        if (r < lowest) { // no column's terrain reaches the row
            for (std::int32_t l = 0; l < n; ++l) {
                tile[l] = detail_sky_palette[sky[sky_columns[l]]];
            }
            return;
        }
        for (std::int32_t l = 0; l < n; ++l) {
            if (r < tops[l]) {
                tile[l] = detail_sky_palette[sky[sky_columns[l]]];
            }
        }
    } else {
        for (std::int32_t l = 0; l < n; ++l) {
            if (r < tops[l]) {
                tile[l] = white;
            }
        }
    }
}

// A row of the tile, n pixels, into the frame. The frame is written once
// and not read again while it is drawn, so where the row is aligned it
// bypasses the cache: that spares reading each line before it is written,
// which costs as much as the rays at large sizes.
static void copy_row(std::uint32_t* out, const std::uint32_t* tile, std::int32_t n) {
    std::int32_t done = 0;
#if defined(KORVENT_DETAIL_LANES)
    if ((reinterpret_cast<std::uintptr_t>(out) & 15u) == 0) {
        const auto* from = reinterpret_cast<const __m128i*>(tile);
        auto* to = reinterpret_cast<__m128i*>(out);
        for (; done + 4 <= n; done += 4) {
            _mm_stream_si128(to + done / 4, _mm_load_si128(from + done / 4));
        }
    }
#endif
    std::memcpy(out + done, tile + done, static_cast<std::size_t>(n - done) * sizeof *out);
}

// The tile's n columns from c into the tile, sixteen at a time where lanes
// are on, the rest one by one.
static void march_group(const DetailView& view, std::int32_t c, std::int32_t n, std::uint32_t* tile,
                        std::int32_t* tops) {
    std::int32_t l = 0;
#if defined(KORVENT_DETAIL_LANES)
    for (; detail_lanes && l + lane_count <= n; l += lane_count) {
        march_lanes(view, c + l, tile + l * column_stride + column_pad, tops + l);
    }
#endif
    for (; l < n; ++l) {
        tops[l] = march(view, c + l, tile + l * column_stride + column_pad, 1);
    }
}

// Rows r .. r + 3 of the tile's columns as rows of the group, 16 pixels
// apart.
static void tile_rows(const std::uint32_t* tile, std::int32_t r, std::uint32_t* block) {
    const std::uint32_t* from = tile + column_pad + r;
#if defined(KORVENT_DETAIL_LANES)
    if (detail_lanes) {
        for (std::int32_t q = 0; q < detail_tile_columns; q += 4) {
            const auto column = [&](std::int32_t l) {
                return _mm_load_si128(reinterpret_cast<const __m128i*>(from + l * column_stride));
            };
            const __m128i a = column(q);
            const __m128i b = column(q + 1);
            const __m128i c = column(q + 2);
            const __m128i d = column(q + 3);
            const __m128i ab_low = _mm_unpacklo_epi32(a, b);
            const __m128i cd_low = _mm_unpacklo_epi32(c, d);
            const __m128i ab_high = _mm_unpackhi_epi32(a, b);
            const __m128i cd_high = _mm_unpackhi_epi32(c, d);
            auto* to = reinterpret_cast<__m128i*>(block + q);
            constexpr std::int32_t row = detail_tile_columns / 4; // in vectors
            _mm_store_si128(to, _mm_unpacklo_epi64(ab_low, cd_low));
            _mm_store_si128(to + row, _mm_unpackhi_epi64(ab_low, cd_low));
            _mm_store_si128(to + 2 * row, _mm_unpacklo_epi64(ab_high, cd_high));
            _mm_store_si128(to + 3 * row, _mm_unpackhi_epi64(ab_high, cd_high));
        }
        return;
    }
#endif
    for (std::int32_t k = 0; k < 4; ++k) {
        for (std::int32_t l = 0; l < detail_tile_columns; ++l) {
            block[k * detail_tile_columns + l] = from[l * column_stride + k];
        }
    }
}

static void draw_group(const DetailView& view, const Backdrop& b, std::uint32_t* pixels,
                       std::int32_t c, std::int32_t n, DetailScratch& scratch) {
    std::int32_t tops[detail_tile_columns];
    std::int32_t highest = 0;
    march_group(view, c, n, scratch.rows, tops);
    std::int32_t lowest = view.height;
    for (std::int32_t l = 0; l < n; ++l) {
        highest = tops[l] > highest ? tops[l] : highest;
        lowest = tops[l] < lowest ? tops[l] : lowest;
    }
    // Four rows that only the backdrop covers need nothing from the tile.
    const std::int32_t backdrop_only = lowest < b.band_end ? lowest : b.band_end;
    std::uint32_t sky_columns[detail_tile_columns];
    for (std::int32_t l = 0; l < n; ++l) {
        sky_columns[l] = (b.x0 + static_cast<std::uint32_t>(view.sky_column[c + l])) & 511u;
    }
    const auto width = static_cast<std::size_t>(view.width);
    alignas(16) std::uint32_t block[4 * detail_tile_columns];
    for (std::int32_t r = 0; r < view.height; ++r) {
        std::uint32_t* out =
            pixels + static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c);
        std::uint32_t* tile = block + (r & 3) * detail_tile_columns;
        if ((r & 3) == 0 && r + 4 > backdrop_only) {
            tile_rows(scratch.rows, r, block);
        }
        if (r >= highest) {
            copy_row(out, tile, n);
        } else if (r < b.band_end) {
            backdrop_row(view, b, r, n, tops, lowest, sky_columns, tile);
            copy_row(out, tile, n);
        } else {
            // Below the band and above a column's terrain: left as it was.
            for (std::int32_t l = 0; l < n; ++l) {
                if (r >= tops[l]) {
                    out[l] = tile[l];
                }
            }
        }
    }
}

void detail_draw_columns(const DetailView& view, std::uint32_t* pixels, std::int32_t first,
                         std::int32_t end, DetailScratch& scratch) {
    const Backdrop b = backdrop(view);
    for (std::int32_t c = first; c < end; c += detail_tile_columns) {
        const std::int32_t n = end - c < detail_tile_columns ? end - c : detail_tile_columns;
        draw_group(view, b, pixels, c, n, scratch);
    }
#if defined(KORVENT_DETAIL_LANES)
    _mm_sfence(); // the bypassing stores before whatever hands the frame on
#endif
}

void detail_draw_frame(const DetailView& view, std::uint32_t* pixels, DetailScratch& scratch) {
    detail_draw_columns(view, pixels, 0, view.width, scratch);
}
