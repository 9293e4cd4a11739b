// Seeded randomness for the scene generator. Everything is integer mixing or
// exact IEEE arithmetic, so a seed writes the same bytes on every machine.
#pragma once

#include <cstdint>

// splitmix64: advances state and returns the next 64 random bits.
std::uint64_t random_next(std::uint64_t& state);
// A double in [0, 1) from the top 53 bits of the next draw.
double random_unit(std::uint64_t& state);
// A double in [lo, hi).
double random_range(std::uint64_t& state, double lo, double hi);

// Stateless mixing of several integers into 64 well-spread bits.
std::uint64_t hash_mix(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0);
// The hash's top 53 bits as a double in [0, 1).
double hash_unit(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0);

// Gradient noise on a lattice that repeats every `period` lattice cells in x
// and y (coordinates in lattice units), roughly in [-1, 1]. `salt` selects an
// independent field.
double periodic_noise(std::uint64_t salt, double x, double y, int period);

// The same noise with its derivatives along x and y (per lattice unit).
double periodic_noise_d(std::uint64_t salt, double x, double y, int period, double& ddx,
                        double& ddy);

// Sum of octaves of periodic_noise over a 256-cell torus: `first_period`
// lattice cells across the map at the first octave, doubling per octave,
// amplitudes multiplied by `gain`. Normalised so the amplitudes sum to 1.
double torus_fbm(std::uint64_t salt, double x, double y, int first_period, int octaves,
                 double gain);
