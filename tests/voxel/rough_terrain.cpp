/*
 * Builds a repeatable 256 x 256 terrain from a random state the caller holds, and sets or clears
 * the renderer's globals around it. One number per cell gives both height and colour. place swaps
 * in a one-key flight; forget_terrain deletes it and nulls the map and screen pointers.
 */
#include "tests/voxel/rough_terrain.h"

#include "voxel/voxel.h"

namespace roughterrain {

std::uint32_t next_random(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state;
}

void rough_hills(std::uint32_t& state, std::uint8_t* heights, std::uint8_t* colours) {
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const std::uint32_t r = next_random(state);
            const int base = ((x / 16 + y / 16) % 4) * 60;
            // Flat where x / 32 is 0, 3 or 6; elsewhere r >> 26 adds 0 to 63, at most 180 + 63 =
            // 243.
            heights[y * 256 + x] = static_cast<std::uint8_t>(
                (x / 32) % 3 == 0 ? base : (base + static_cast<int>(r >> 26)) % 256);
            colours[y * 256 + x] = static_cast<std::uint8_t>(r >> 8);
        }
    }
}

void place(const Camera& camera) {
    delete spline;
    spline = new CardinalSpline(5, 0.5f, 1);
    const float values[5] = {camera.x, camera.y, camera.z, camera.heading, camera.horizon};
    spline->set(0, values);
    spline->prepare();
}

void forget_terrain() {
    delete spline;
    spline = nullptr;
    colormapbmp = heightmapbmp = skymapbmp = bitmaptype{};
    colormap8 = heightmap = nullptr;
    screen = nullptr;
}

} // namespace roughterrain
