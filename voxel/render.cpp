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

#include "spline/conversions.h"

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
    float values[5] = {};
    spline->get(float_from_int32(t), values);
    xpos = int32_from_float(values[0]);
    ypos = int32_from_float(values[1]);
    zpos = int32_from_float(values[2]);
    drehwinkel = int32_from_float(values[3]);
    neigung = int32_from_float(values[4]);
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
        const std::uint8_t* skyrow = sky + (255 - rows + r) * sky_pitch;
        std::uint16_t* line = screen + r * frame_width;
        for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(frame_width); ++c) {
            line[c] = palette[skyrow[(x0 + c) & 511u]];
        }
    }
    const std::int32_t band_end = rows + band_rows < frame_height ? rows + band_rows : frame_height;
    for (std::int32_t i = rows * frame_width; i < band_end * frame_width; ++i) {
        screen[i] = white;
    }
}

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
                    return; // the column's top pixel is written
                }
                p -= frame_width;
            } while (as_signed(z) < h);
        }
        ++s;
    }
}

void ZeichneVoxel(float t) {
    Lenkung(int32_from_float(t));
    draw_frame_at_camera();
}

void draw_frame_at_camera() {
    ZeichneHimmel(sky_horizon_row(neigung, zpos));
    for (std::int32_t i = 0; i < frame_width; ++i) {
        const std::uint32_t a = as_unsigned(column_angle(i)) + as_unsigned(drehwinkel);
        const std::uint32_t cosine = as_unsigned(sintab[(a + 1024u) & 4095u]);
        const std::uint32_t sine = as_unsigned(sintab[a & 4095u]);
        castray(i, neigung, as_signed(cosine << 8), as_signed(sine << 8));
    }
}
