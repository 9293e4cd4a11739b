// Scaling a picture's channel to the size a scene needs, one axis at a time:
// first every row to the new width, then every column of that to the new
// height. Each axis has its own list of source taps per output position.
#include "import/scale.h"

#include <algorithm>
#include <cmath>

namespace {

struct Tap {
    int source;
    double weight;
};

using Taps = std::vector<std::vector<Tap>>;

} // namespace

static int wrapped(int i, int size) {
    const int r = i % size;
    return r < 0 ? r + size : r;
}

// Output cell o covers source span [o * ratio, (o + 1) * ratio); every
// source pixel it touches counts by the part of it that lies inside.
static Taps area_taps(int from, int to) {
    const double ratio = static_cast<double>(from) / to;
    Taps taps(static_cast<std::size_t>(to));
    for (int o = 0; o < to; ++o) {
        const double begin = o * ratio;
        const double end = (o + 1) * ratio;
        for (int s = static_cast<int>(std::floor(begin)); s < end && s < from; ++s) {
            const double overlap = std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s));
            if (overlap > 0.0) {
                taps[static_cast<std::size_t>(o)].push_back({s, overlap / ratio});
            }
        }
    }
    return taps;
}

// Linear interpolation between the two source pixel centres around each
// output pixel centre; beyond the edges the picture wraps or its edge
// pixel repeats.
static Taps linear_taps(int from, int to, RowEdge edge) {
    const double ratio = static_cast<double>(from) / to;
    Taps taps(static_cast<std::size_t>(to));
    for (int o = 0; o < to; ++o) {
        const double u = (o + 0.5) * ratio - 0.5;
        const double base = std::floor(u);
        const double f = u - base;
        int s0 = static_cast<int>(base);
        int s1 = s0 + 1;
        if (edge == RowEdge::wrap) {
            s0 = wrapped(s0, from);
            s1 = wrapped(s1, from);
        } else {
            s0 = std::clamp(s0, 0, from - 1);
            s1 = std::clamp(s1, 0, from - 1);
        }
        taps[static_cast<std::size_t>(o)] = {{s0, 1.0 - f}, {s1, f}};
    }
    return taps;
}

static Taps axis_taps(int from, int to, RowEdge edge) {
    if (from == to) {
        Taps taps(static_cast<std::size_t>(to));
        for (int o = 0; o < to; ++o) {
            taps[static_cast<std::size_t>(o)] = {{o, 1.0}};
        }
        return taps;
    }
    return from > to ? area_taps(from, to) : linear_taps(from, to, edge);
}

static double channel_value(const SourcePicture& picture, Channel channel, int x, int y) {
    switch (channel) {
    case Channel::luminance:
        return luminance16(picture, x, y);
    case Channel::red:
        return sample16(picture, x, y, 0);
    case Channel::green:
        return sample16(picture, x, y, is_colour(picture) ? 1 : 0);
    case Channel::blue:
        return sample16(picture, x, y, is_colour(picture) ? 2 : 0);
    }
    return 0.0;
}

Plane scale_channel(const SourcePicture& picture, Channel channel, int width, int height,
                    RowEdge rows) {
    const Taps across = axis_taps(picture.width, width, RowEdge::wrap);
    const Taps down = axis_taps(picture.height, height, rows);
    // Rows first, at the new width and the old height.
    std::vector<double> narrow(static_cast<std::size_t>(width) * picture.height, 0.0);
    std::vector<double> source_row(static_cast<std::size_t>(picture.width));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            source_row[static_cast<std::size_t>(x)] = channel_value(picture, channel, x, y);
        }
        for (int o = 0; o < width; ++o) {
            double sum = 0.0;
            for (const Tap& tap : across[static_cast<std::size_t>(o)]) {
                sum += tap.weight * source_row[static_cast<std::size_t>(tap.source)];
            }
            narrow[static_cast<std::size_t>(y) * width + o] = sum;
        }
    }
    Plane plane{width, height, std::vector<double>(static_cast<std::size_t>(width) * height, 0.0)};
    for (int o = 0; o < height; ++o) {
        for (int x = 0; x < width; ++x) {
            double sum = 0.0;
            for (const Tap& tap : down[static_cast<std::size_t>(o)]) {
                sum += tap.weight * narrow[static_cast<std::size_t>(tap.source) * width + x];
            }
            plane.values[static_cast<std::size_t>(o) * width + x] = sum;
        }
    }
    return plane;
}

std::uint8_t byte_from_16(double value) {
    const double v = std::floor(value / 257.0 + 0.5);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}
