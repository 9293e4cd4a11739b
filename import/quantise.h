// A picture's colours reduced to one 256-colour palette (quantise.cpp).
#pragma once

#include "gen/scene.h"

#include <cstdint>
#include <vector>

// Up to 256 colours for the pixels, chosen by median cut (each time the box
// of colours with the largest squared error split along its widest axis
// where the two halves' error is least) and refined by k-means; every pixel
// is then given its nearest palette colour. A picture of at most 256
// colours keeps them exactly. Unused palette entries are black.
void quantise(const std::vector<Rgb>& pixels, std::vector<std::uint8_t>& indices, Rgb palette[256]);

// Mean of |a - b| over every channel of every pixel (same sizes).
double mean_channel_error(const std::vector<Rgb>& a, const std::vector<Rgb>& b);
