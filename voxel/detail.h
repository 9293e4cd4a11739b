// The detail renderer: the exact frame's flight (same camera state, scene,
// sky, horizon band, fog and field of view) drawn at any size from 320 x 240
// to 3840 x 2160 with 8 bits a channel. It is castray generalised, not
// another renderer: a detail row is 240 / height of an exact row, so the
// horizon row, heights and sky scale by height / 240, and a frame wider than
// 4:3 sees further to the sides at the same vertical angle.
//
// Smooth (the default) samples heights and colours bilinearly between map
// cells, lengthens the ray's step with distance (a quarter cell near the
// camera, two cells at the far end) and fogs continuously with distance.
// Not smooth, it takes castray's steps (one cell, 256 of them), nearest
// cells and fog levels: at 320 x 240 its pixels reduced to RGB565
// (detail_rgb565) are ZeichneVoxel's, bit for bit, wrapping arithmetic of
// extreme cameras included.
//
// Pixels are 32 bits, 0x00RRGGBB, rows from the top down, `width` pixels a
// row without gaps. As in the exact frame, a pixel that no sky, band or
// terrain covers keeps what the buffer held.
//
// Threads: detail_tables_build runs once per scene on the loading thread.
// detail_view_set runs before frames of a size. Afterwards any number of
// threads may draw disjoint column bands of one frame at once, each with its
// own DetailScratch, reading the camera state, tables and view, which nobody
// changes meanwhile. Drawing allocates nothing.
#pragma once

#include <cstdint>

inline constexpr std::int32_t detail_min_width = 320;
inline constexpr std::int32_t detail_min_height = 240;
inline constexpr std::int32_t detail_max_width = 3840;
inline constexpr std::int32_t detail_max_height = 2160;

// Columns drawn together: a band starts at a multiple of this.
inline constexpr std::int32_t detail_group_columns = 16;

// The scene as the detail renderer reads it: each map cell's colour (the
// colour map's palette, 8 bits a channel, 0x00RRGGBB), each cell's height
// with those of its right, lower and lower right neighbours (wrapping) in
// bytes 0 to 3, and the sky's palette at 8 bits a channel.
// detail_tables_build fills them from colormap8, heightmap, colormapbmp's
// palette and skymapbmp's palette, which must still be in its COLORREF
// form: scene_load calls it just before it turns the sky's palette into
// RGB565.
extern std::uint32_t detail_texels[256 * 256];
extern std::uint32_t detail_height_quads[256 * 256];
extern std::uint32_t detail_sky_palette[256];
void detail_tables_build();

// One ray step span: `count` steps of 2^shift eighths of a cell.
struct DetailSpan {
    std::int32_t count;
    std::int32_t shift;
};

// What a frame size and mode fix; set once by detail_view_set.
struct DetailView {
    std::int32_t width;
    std::int32_t height;
    bool smooth;
    std::int32_t band_rows; // the horizon band, 40 exact rows
    // Per column: heading offset in 1/65536 sine-table units (whole units
    // when not smooth), and the exact frame's column whose sky it shows.
    std::int32_t angle_offset[detail_max_width];
    std::int32_t sky_column[detail_max_width];
    // sky_row[a]: the sky picture's row a detail rows above the band.
    std::int32_t sky_row[detail_max_height + 1];
    // Fog amount in 1/256 at each distance in eighths of a cell.
    std::int32_t fog[2049];
    // The line of sight's rise per detail row per eighth of a cell, and the
    // bottom row's slope apart from the horizon, both in altitude units of
    // 2^-32 of the camera's (see detail.cpp).
    std::int64_t rise_per_row;
    std::int64_t bottom_slope;
    DetailSpan spans[4];
    std::int32_t span_count;
};

// False when the size is outside 320 x 240 .. 3840 x 2160.
bool detail_size_valid(std::int32_t width, std::int32_t height);
// Fills view for the size and mode; false (view untouched) when the size is
// not valid.
bool detail_view_set(DetailView& view, std::int32_t width, std::int32_t height, bool smooth);

// Columns drawn into one tile before its rows go into the frame, two
// groups: rows of 128 bytes go into the frame much faster than rows of 64.
inline constexpr std::int32_t detail_tile_columns = 2 * detail_group_columns;

// The tile's rays, column after column, written bottom up. Value-initialise
// it (make_unique, new T()): rows above a ray's top are read, not shown.
inline constexpr std::int32_t detail_tile_pad = 16;
inline constexpr std::int32_t detail_tile_column = detail_max_height + 2 * detail_tile_pad;
struct DetailScratch {
    alignas(16) std::uint32_t rows[detail_tile_column * detail_tile_columns];
};

// Draws columns first .. end - 1 of the frame for the camera state as it
// stands (after Lenkung): sky, band and terrain. first is a multiple of
// detail_group_columns, end at most the view's width.
void detail_draw_columns(const DetailView& view, std::uint32_t* pixels, std::int32_t first,
                         std::int32_t end, DetailScratch& scratch);
// All columns on the calling thread.
void detail_draw_frame(const DetailView& view, std::uint32_t* pixels, DetailScratch& scratch);

// Whether the columns are marched sixteen at a time in SIMD lanes (true where
// the build has them: SSE2 on x86-64, WebAssembly SIMD on the page) or one
// by one; both draw the same pixels. For tests, set before drawing, never
// while frames are drawn.
extern bool detail_lanes;

// A detail pixel's top bits as RGB565, as ColorCode would pack its channels.
inline std::uint16_t detail_rgb565(std::uint32_t pixel) {
    return static_cast<std::uint16_t>(((pixel >> 8) & 0xF800u) | ((pixel >> 5) & 0x07E0u) |
                                      ((pixel >> 3) & 0x001Fu));
}
