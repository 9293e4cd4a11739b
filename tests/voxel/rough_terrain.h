// What the column and detail tests share: rough terrain built in code and a
// camera placed over it as the renderer reads one. Test thread only; the
// renderer's globals are set and cleared here.
#pragma once

#include <cstdint>

namespace roughterrain {

struct Camera {
    float x, y, z, heading, horizon;
};

// The next number of a small generator that gives the same terrain on every
// machine.
std::uint32_t next_random(std::uint32_t& state);

// Hills of every height with flat stretches, so that runs of all lengths,
// level samples (h equal to z) and early ends occur, and random colours:
// fills the 256 x 256 heights and colours, drawing from state.
void rough_hills(std::uint32_t& state, std::uint8_t* heights, std::uint8_t* colours);

// The renderer's flight made a single key at camera.
void place(const Camera& camera);

// The flight, the maps and the screen the renderer reads, gone again.
void forget_terrain();

} // namespace roughterrain
