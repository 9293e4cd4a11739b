// The frame renderer: camera from the path, the sky and the horizon band,
// then one ray per screen column marched over the height map, nearest cell
// first, filling the column from the bottom up.
//
// Everything that wraps in 32 bits (ray positions, the ray's altitude and
// rise, the horizon rows) is computed in uint32_t and compared as int32_t,
// so that overflow is the defined two's-complement wrap the picture relies
// on.
#include "voxel/voxel.h"

#include "demosys/demosys.h"

#include "scene/path.h"
#include "spline/conversions.h"

#include <cstring>

// The lanes are SSE2 on x86-64 and WebAssembly SIMD on the page, where
// Emscripten's emmintrin.h maps each SSE2 intrinsic onto its wasm one.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__wasm_simd128__))
#define KORVENT_RAY_LANES 1
#include <emmintrin.h>
#endif

std::int32_t xpos = start_xpos;
std::int32_t ypos = start_ypos;
std::int32_t zpos = start_zpos;
std::int32_t drehwinkel = start_drehwinkel;
std::int32_t neigung = start_neigung;

static constexpr std::int32_t band_rows = 40;
static constexpr std::int32_t sky_pitch = sky_width;
static constexpr std::uint32_t rise_per_row = 1536;
static constexpr std::int32_t ray_reach = 256 * 1536;
static constexpr std::uint16_t white = 0xFFFF;
static constexpr std::int32_t ray_steps_per_column = 256;

static std::int32_t as_signed(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

static std::uint32_t as_unsigned(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

std::int32_t column_angle(std::int32_t column) {
    return (109120 - 682 * column) / 320;
}

std::int32_t sky_horizon_row(std::int32_t horizon, std::int32_t altitude) {
    // An arithmetic shift: a division by 262144 rounding toward minus infinity.
    const std::int32_t rise = as_signed(as_unsigned(altitude) - 393216u) >> 18;
    return as_signed(as_unsigned(horizon) + as_unsigned(rise));
}

std::int32_t sky_offset(std::int32_t heading) {
    return as_signed(((0u - as_unsigned(heading)) & 1023u) >> 1);
}

void Lenkung(std::int32_t t) {
    const PathCamera camera = path_camera(*spline, float_from_int32(t));
    xpos = camera.x;
    ypos = camera.y;
    zpos = camera.z;
    drehwinkel = camera.heading;
    neigung = camera.horizon;
}

// count sky pixels through the palette, eight at a time where it can.
static void sky_run(std::uint16_t* line, const std::uint8_t* source, const std::uint16_t* palette,
                    std::uint32_t count) {
    std::uint32_t c = 0;
    for (; c + 8 <= count; c += 8) {
        line[c] = palette[source[c]];
        line[c + 1] = palette[source[c + 1]];
        line[c + 2] = palette[source[c + 2]];
        line[c + 3] = palette[source[c + 3]];
        line[c + 4] = palette[source[c + 4]];
        line[c + 5] = palette[source[c + 5]];
        line[c + 6] = palette[source[c + 6]];
        line[c + 7] = palette[source[c + 7]];
    }
    for (; c < count; ++c) {
        line[c] = palette[source[c]];
    }
}

// One screen row of sky: screen column c shows sky column (x0 + c) & 511,
// that is one run up to the picture's right edge and one from its left.
static void sky_row(std::uint16_t* line, const std::uint8_t* skyrow, const std::uint16_t* palette,
                    std::uint32_t x0) {
    const std::uint32_t width = static_cast<std::uint32_t>(frame_width);
    const std::uint32_t to_edge = static_cast<std::uint32_t>(sky_pitch) - x0;
    const std::uint32_t first = to_edge < width ? to_edge : width;
    sky_run(line, skyrow + x0, palette, first);
    sky_run(line + first, skyrow, palette, width - first);
}

void ZeichneHimmel(std::int32_t horizon) {
    std::int32_t rows = as_signed(as_unsigned(horizon) - as_unsigned(band_rows));
    if (rows >= frame_height) {
        rows = frame_height;
    } else if (rows < 0) {
        rows = 0;
    }
    const auto x0 = static_cast<std::uint32_t>(sky_offset(drehwinkel));
    const std::uint8_t* sky = skymapbmp.pixels;
    const auto* palette = static_cast<const std::uint16_t*>(skymapbmp.palette);
    for (std::int32_t r = 0; r < rows; ++r) {
        // Sky row 254 lands directly above the band.
        sky_row(screen + r * frame_width, sky + (255 - rows + r) * sky_pitch, palette, x0);
    }
    const std::int32_t band_end = rows + band_rows < frame_height ? rows + band_rows : frame_height;
    for (std::int32_t i = rows * frame_width; i < band_end * frame_width; ++i) {
        screen[i] = white;
    }
}

std::uint32_t ray_steps = 0;

void castray(std::int32_t column, std::int32_t horizon, std::int32_t xstep, std::int32_t ystep) {
    std::int32_t p = (frame_height - 1) * frame_width + column;
    std::uint32_t z = as_unsigned(zpos);
    std::uint32_t slope = (as_unsigned(horizon) - 239u) * rise_per_row;
    std::uint32_t rx = as_unsigned(xpos) << 8;
    std::uint32_t ry = as_unsigned(ypos) << 8;
    std::int32_t d = 0;
    std::int32_t s = 0;
    while (d < ray_reach) {
        ry += as_unsigned(ystep);
        rx += as_unsigned(xstep);
        z += slope;
        d += static_cast<std::int32_t>(rise_per_row);
        const std::uint32_t cell = (ry >> 24) * 256u + (rx >> 24);
        const std::int32_t h = static_cast<std::int32_t>(heightmap[cell]) << 17;
        if (h > as_signed(z)) {
            const auto colour = static_cast<std::uint16_t>(fogtable[colormap8[cell]][s >> 3]);
            do {
                screen[p] = colour;
                slope += rise_per_row;
                z += as_unsigned(d);
                if (p < frame_width) {
                    ray_steps += as_unsigned(s) + 1u;
                    return; // the column's top pixel is written
                }
                p -= frame_width;
            } while (as_signed(z) < h);
        }
        ++s;
    }
    ray_steps += ray_steps_per_column;
}

// The per-column ray directions of the frame: cosine and sine of the
// column's angle, 8.24.
static void column_steps(std::int32_t (&xsteps)[frame_width], std::int32_t (&ysteps)[frame_width]) {
    for (std::int32_t i = 0; i < frame_width; ++i) {
        const std::uint32_t a = as_unsigned(column_angle(i)) + as_unsigned(drehwinkel);
        xsteps[i] = as_signed(as_unsigned(sintab[(a + 1024u) & 4095u]) << 8);
        ysteps[i] = as_signed(as_unsigned(sintab[a & 4095u]) << 8);
    }
}

#if defined(KORVENT_RAY_LANES)

// ---- Eight columns at once ------------------------------------------------------
//
// castray spends most of its time on unpredictable branches: whether a
// sample covers the next row, and how many rows it covers. Neighbouring
// columns see nearly the same terrain at the same distance, so marching
// eight of them in step, one per SSE2 lane, shares those decisions: a
// step is taken once for all eight, and a step in which any lane's sample
// covers a row writes one row in every such lane per pass until none is
// covered. Each lane does exactly castray's integer arithmetic, wrapping
// in 32 bits, so every pixel is the one castray would write.
//
// The lanes write into a small row buffer instead of the frame: a lane may
// write its next row without a hit (that row is either written again by
// the lane's next hit or lies above its finished column, which is never
// copied), so no pass needs a per-lane branch. The finished columns are
// then copied into the frame.

static constexpr int group_columns = 8;
static_assert(frame_width % group_columns == 0);

// The lane helpers are called twice per pass; they must be inlined for the
// quads to stay in registers.
#define KORVENT_LANES [[gnu::always_inline]] inline static

namespace {

// Four of the group's columns, castray's ray state lane by lane.
struct RayQuad {
    __m128i xstep, ystep; // per column, 8.24
    __m128i rx, ry;       // ray positions, 8.24, wrapping
    __m128i z, slope;     // altitude of the next row's line of sight, its rise per step
    __m128i row1;         // the next row to write plus one; 0 once the column is complete
    __m128i height;       // this step's terrain altitude under each lane
    __m128i hit;          // all ones in lanes whose sample covers their next row
    __m128i cells;        // this step's map cell under each lane
};

} // namespace

KORVENT_LANES __m128i lanes_load(const std::int32_t* values) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
}

KORVENT_LANES void quad_start(RayQuad& q, const std::int32_t* xsteps, const std::int32_t* ysteps,
                              std::uint32_t slope) {
    q.xstep = lanes_load(xsteps);
    q.ystep = lanes_load(ysteps);
    q.rx = _mm_set1_epi32(as_signed(as_unsigned(xpos) << 8));
    q.ry = _mm_set1_epi32(as_signed(as_unsigned(ypos) << 8));
    q.z = _mm_set1_epi32(zpos);
    q.slope = _mm_set1_epi32(as_signed(slope));
    q.row1 = _mm_set1_epi32(frame_height);
    q.height = _mm_setzero_si128();
    q.hit = _mm_setzero_si128();
}

KORVENT_LANES int lanes_mask(__m128i lanes) {
    return _mm_movemask_ps(_mm_castsi128_ps(lanes));
}

// One ray step in every lane: positions, the line of sight, and the cells
// under the lanes. Finished lanes keep stepping; the active mask keeps them
// from hitting.
KORVENT_LANES void quad_step(RayQuad& q) {
    q.rx = _mm_add_epi32(q.rx, q.xstep);
    q.ry = _mm_add_epi32(q.ry, q.ystep);
    q.z = _mm_add_epi32(q.z, q.slope);
    const __m128i row = _mm_and_si128(_mm_srli_epi32(q.ry, 16), _mm_set1_epi32(0xFF00));
    q.cells = _mm_or_si128(row, _mm_srli_epi32(q.rx, 24));
}

namespace {

// The four cells of a quad as scalars: each cell lies in the low 16 bits of
// its 32-bit lane, the upper bits zero, so two 64-bit moves carry them out
// with fewer instructions than four word extracts.
struct QuadCells {
    std::uint64_t low;  // lanes 0 and 1
    std::uint64_t high; // lanes 2 and 3
};

} // namespace

KORVENT_LANES QuadCells quad_cells(__m128i cells) {
    return QuadCells{
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(cells)),
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(cells, cells)))};
}

KORVENT_LANES std::uint32_t lane_of(std::uint64_t pair, int second) {
    return static_cast<std::uint32_t>(second != 0 ? pair >> 32 : pair);
}

// A quad's four heights as 16-bit values in one 64-bit word, combined as a
// tree rather than inserted one after the other, so the loads' results meet
// after two steps instead of a chain of four.
KORVENT_LANES std::uint64_t quad_heights(const RayQuad& q, const std::uint8_t* heights) {
    const QuadCells cells = quad_cells(q.cells);
    const std::uint64_t h0 = heights[lane_of(cells.low, 0)];
    const std::uint64_t h1 = heights[lane_of(cells.low, 1)];
    const std::uint64_t h2 = heights[lane_of(cells.high, 0)];
    const std::uint64_t h3 = heights[lane_of(cells.high, 1)];
    return (h0 | h1 << 16) | (h2 | h3 << 16) << 32;
}

// The eight lanes' heights at their cells, as 16-bit values (lanes 0-3 the
// left quad's, 4-7 the right's).
KORVENT_LANES __m128i group_heights(const RayQuad& left, const RayQuad& right,
                                    const std::uint8_t* heights) {
    const auto low = static_cast<long long>(quad_heights(left, heights));
    const auto high = static_cast<long long>(quad_heights(right, heights));
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(low), _mm_cvtsi64_si128(high));
}

// Whether each lane's sample covers its next row, h << 17 > z, compared as
// h > z >> 17 (for a whole h the same test, as z >> 17 is z / 2^17 rounded
// down) in 16 bits: z >> 17 lies in -16384 .. 16383, so the pack is exact.
// Returns a mask with two bits per lane; active16 keeps finished lanes out.
KORVENT_LANES int group_covered(const RayQuad& left, const RayQuad& right, __m128i h,
                                __m128i active16) {
    const __m128i z = _mm_packs_epi32(_mm_srai_epi32(left.z, 17), _mm_srai_epi32(right.z, 17));
    return _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi16(h, z), active16));
}

// A covering step's heights and hit lanes in 32 bits, for the passes.
KORVENT_LANES void quad_cover(RayQuad& q, __m128i h32) {
    q.height = _mm_slli_epi32(h32, 17);
    const __m128i active = _mm_cmpgt_epi32(q.row1, _mm_setzero_si128());
    q.hit = _mm_and_si128(_mm_cmpgt_epi32(q.height, q.z), active);
}

// One pass of a covering step: each hit lane writes its next row and moves
// up, as castray's inner loop does; returns the lanes still covered.
KORVENT_LANES int quad_write(RayQuad& q, std::uint16_t* rows, const std::uint16_t (&colour)[4],
                             __m128i d) {
    const QuadCells row1 = quad_cells(q.row1); // 0 .. 240, as cells are
    rows[lane_of(row1.low, 0) * group_columns + 0] = colour[0];
    rows[lane_of(row1.low, 1) * group_columns + 1] = colour[1];
    rows[lane_of(row1.high, 0) * group_columns + 2] = colour[2];
    rows[lane_of(row1.high, 1) * group_columns + 3] = colour[3];
    q.slope = _mm_add_epi32(q.slope,
                            _mm_and_si128(q.hit, _mm_set1_epi32(static_cast<int>(rise_per_row))));
    q.z = _mm_add_epi32(q.z, _mm_and_si128(q.hit, d));
    q.row1 = _mm_add_epi32(q.row1, q.hit); // minus one where hit
    const __m128i active = _mm_cmpgt_epi32(q.row1, _mm_setzero_si128());
    q.hit = _mm_and_si128(_mm_cmpgt_epi32(q.height, q.z), active);
    return lanes_mask(q.hit);
}

KORVENT_LANES void quad_colours(const RayQuad& q, const std::int32_t* fog_level,
                                std::uint16_t (&colour)[4]) {
    const std::uint8_t* colours = colormap8;
    const QuadCells cells = quad_cells(q.cells);
    colour[0] = static_cast<std::uint16_t>(fog_level[colours[lane_of(cells.low, 0)] * 32]);
    colour[1] = static_cast<std::uint16_t>(fog_level[colours[lane_of(cells.low, 1)] * 32]);
    colour[2] = static_cast<std::uint16_t>(fog_level[colours[lane_of(cells.high, 0)] * 32]);
    colour[3] = static_cast<std::uint16_t>(fog_level[colours[lane_of(cells.high, 1)] * 32]);
}

// After a covering step s: lanes whose column it completed took s + 1 steps.
// The counts live in memory, not in registers, since only covering steps
// touch them and the step loop needs every register it can get.
KORVENT_LANES void quad_count_finished(const RayQuad& q, __m128i active_before, std::int32_t s,
                                       std::int32_t* steps) {
    const __m128i active = _mm_cmpgt_epi32(q.row1, _mm_setzero_si128());
    const __m128i finished_now = _mm_andnot_si128(active, active_before);
    auto* lanes = reinterpret_cast<__m128i*>(steps);
    _mm_storeu_si128(lanes, _mm_or_si128(_mm_loadu_si128(lanes),
                                         _mm_and_si128(finished_now, _mm_set1_epi32(s + 1))));
}

KORVENT_LANES __m128i quad_active(const RayQuad& q) {
    return _mm_cmpgt_epi32(q.row1, _mm_setzero_si128());
}

// Copies the group's finished columns from the row buffer into the frame:
// column c + lane gets rows tops[lane] .. 239, whole rows of eight where
// every lane has them.
static void group_copy(std::int32_t c, const std::uint16_t* rows,
                       const std::int32_t (&tops)[group_columns]) {
    std::int32_t highest = tops[0];
    for (std::int32_t top : tops) {
        highest = top > highest ? top : highest;
    }
    std::uint16_t* out = screen + c;
    for (std::int32_t y = frame_height - 1; y >= highest; --y) {
        std::memcpy(out + y * frame_width, rows + (y + 1) * group_columns,
                    group_columns * sizeof(std::uint16_t));
    }
    for (int lane = 0; lane < group_columns; ++lane) {
        for (std::int32_t y = tops[lane]; y < highest; ++y) {
            out[y * frame_width + lane] = rows[(y + 1) * group_columns + lane];
        }
    }
}

// Columns c .. c + 7, as castray draws each of them.
static void castray_group(std::int32_t c, const std::int32_t* xsteps, const std::int32_t* ysteps,
                          std::int32_t horizon) {
    // Row y of lane l at (y + 1) * 8 + l: row -1 takes the writes of finished lanes.
    alignas(16) std::uint16_t rows[(frame_height + 1) * group_columns];
    const std::uint32_t slope = (as_unsigned(horizon) - 239u) * rise_per_row;
    RayQuad left;
    RayQuad right;
    quad_start(left, xsteps, ysteps, slope);
    quad_start(right, xsteps + 4, ysteps + 4, slope);
    const std::uint8_t* heights = heightmap;
    // the step that completed each column, 0 while it is not complete
    std::int32_t steps[group_columns] = {};
    __m128i active16 = _mm_set1_epi32(-1);
    for (std::int32_t s = 0; s < ray_steps_per_column; ++s) {
        quad_step(left);
        quad_step(right);
        const __m128i h = group_heights(left, right, heights);
        if (group_covered(left, right, h, active16) == 0) {
            continue;
        }
        const __m128i d = _mm_set1_epi32((s + 1) * static_cast<std::int32_t>(rise_per_row));
        quad_cover(left, _mm_unpacklo_epi16(h, _mm_setzero_si128()));
        quad_cover(right, _mm_unpackhi_epi16(h, _mm_setzero_si128()));
        int covered = 0;
        const std::int32_t* fog_level = &fogtable[0][0] + (s >> 3);
        std::uint16_t left_colour[4];
        std::uint16_t right_colour[4];
        quad_colours(left, fog_level, left_colour);
        quad_colours(right, fog_level, right_colour);
        const __m128i left_active = quad_active(left);
        const __m128i right_active = quad_active(right);
        do {
            covered = quad_write(left, rows, left_colour, d) |
                      quad_write(right, rows + 4, right_colour, d) << 4;
        } while (covered != 0);
        quad_count_finished(left, left_active, s, steps);
        quad_count_finished(right, right_active, s, steps + 4);
        active16 = _mm_packs_epi32(quad_active(left), quad_active(right));
        if (_mm_movemask_epi8(active16) == 0) {
            break; // all eight columns complete
        }
    }
    std::int32_t tops[group_columns];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tops), left.row1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tops + 4), right.row1);
    group_copy(c, rows, tops);
    for (std::int32_t lane_steps : steps) {
        ray_steps += as_unsigned(lane_steps == 0 ? ray_steps_per_column : lane_steps);
    }
}

static void draw_terrain() {
    std::int32_t xsteps[frame_width];
    std::int32_t ysteps[frame_width];
    column_steps(xsteps, ysteps);
    for (std::int32_t c = 0; c < frame_width; c += group_columns) {
        castray_group(c, xsteps + c, ysteps + c, neigung);
    }
}

#else

static void draw_terrain() {
    std::int32_t xsteps[frame_width];
    std::int32_t ysteps[frame_width];
    column_steps(xsteps, ysteps);
    for (std::int32_t i = 0; i < frame_width; ++i) {
        castray(i, neigung, xsteps[i], ysteps[i]);
    }
}

#endif

void ZeichneVoxel(float t) {
    Lenkung(int32_from_float(t));
    draw_frame_at_camera();
}

void draw_frame_at_camera() {
    ZeichneHimmel(sky_horizon_row(neigung, zpos));
    ray_steps = 0;
    draw_terrain();
}
