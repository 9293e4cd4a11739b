// The 256-colour quantiser: median cut for a first palette, k-means to
// refine it, then the nearest palette colour for every pixel. It works on
// the picture's distinct colours with their counts, so a 256 x 256 map is at
// most 65536 points however it looks.
#include "import/quantise.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// One distinct colour and the number of pixels that have it. The count weights every sum below, so
// a colour on 1000 pixels pulls a mean as strongly as 1000 separate points would.
struct Counted {
    std::array<double, 3> rgb;
    double count;
};

// A run of the distinct colours, [begin, end), with its squared error.
struct Box {
    // Positions in the colour list that median_cut reorders. The boxes split that list between
    // them without gaps or overlap, and none is empty.
    std::size_t begin;
    std::size_t end;
    // Over all three channels, as box_error gives it; median_cut cuts the box with the largest
    // error next.
    double error;
};

using Centre = std::array<double, 3>;

// The centres in order of their red value, so a search can stop as soon as
// the red difference alone exceeds the best distance found.
struct RedOrder {
    // Two parallel lists: order[k] is the number of the centre with the k-th smallest red, and
    // red[k] is that red. Both go stale as soon as a centre moves.
    std::vector<std::size_t> order;
    std::vector<double> red;
};

} // namespace

// A palette index is stored in one byte, so 256 entries are the most it can address.
static constexpr int palette_size = 256;
// Bounds the k-means rounds when colours keep changing their centre.
static constexpr int most_refinements = 24;

// Red is in the highest byte, so keys sort by red, then green, then blue: {1, 2, 3} becomes
// 0x010203.
static std::uint32_t colour_key(const Rgb& c) {
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// The inverse of colour_key. Each cast keeps the low byte only: 0x010203 >> 8 is 0x0102, which
// leaves green 0x02.
static Rgb key_colour(std::uint32_t key) {
    return {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
            static_cast<std::uint8_t>(key)};
}

static std::array<double, 3> as_point(const Rgb& c) {
    return {static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b)};
}

// Sorting puts equal colours side by side, which distinct_colours relies on for counting, and
// gives the ascending order that the binary search in quantise needs.
static std::vector<std::uint32_t> sorted_keys(const std::vector<Rgb>& pixels) {
    std::vector<std::uint32_t> keys(pixels.size());
    std::transform(pixels.begin(), pixels.end(), keys.begin(), colour_key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The distinct colours in key order, each with how often it occurs.
static void distinct_colours(const std::vector<std::uint32_t>& keys,
                             std::vector<std::uint32_t>& distinct, std::vector<Counted>& counted) {
    // Each pass takes one run of equal keys: for 5, 5, 9 the first has i = 0 and j = 2, a count of
    // 2, and the second starts at 9. Both lists grow together, so position i means the same colour
    // in each.
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j] == keys[i]) {
            ++j;
        }
        const Rgb c = key_colour(keys[i]);
        distinct.push_back(keys[i]);
        counted.push_back({as_point(c), static_cast<double>(j - i)});
        i = j;
    }
}

// ---- Median cut -----------------------------------------------------------------

static double box_error(const std::vector<Counted>& colours, std::size_t begin, std::size_t end) {
    double error = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        double w = 0.0;
        double s = 0.0;
        double q = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            const double v = colours[i].rgb[static_cast<std::size_t>(axis)];
            w += colours[i].count;
            s += colours[i].count * v;
            q += colours[i].count * v * v;
        }
        error += q - s * s / w;
    }
    return error;
}

static int widest_axis(const std::vector<Counted>& colours, const Box& box) {
    int best = 0;
    double widest = -1.0;
    for (int axis = 0; axis < 3; ++axis) {
        // Both starts lie outside the 0 to 255 of a channel, so the first colour replaces them.
        double lo = 256.0;
        double hi = -1.0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            lo = std::min(lo, colours[i].rgb[static_cast<std::size_t>(axis)]);
            hi = std::max(hi, colours[i].rgb[static_cast<std::size_t>(axis)]);
        }
        // On equal spreads the earlier axis stays: red before green before blue.
        if (hi - lo > widest) {
            widest = hi - lo;
            best = axis;
        }
    }
    return best;
}

// Sorts the box along its widest axis and returns where to cut it: the
// place where the two halves' squared error along that axis is least.
static std::size_t cut_box(std::vector<Counted>& colours, const Box& box) {
    const std::size_t axis = static_cast<std::size_t>(widest_axis(colours, box));
    auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
    auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    // Only the box's own range is reordered, so the positions held by other boxes stay valid. The
    // colours are distinct, so comparing the whole colour on a tie leaves one possible order.
    std::sort(first, last, [axis](const Counted& a, const Counted& b) {
        return a.rgb[axis] != b.rgb[axis] ? a.rgb[axis] < b.rgb[axis] : a.rgb < b.rgb;
    });
    double total_w = 0.0;
    double total_s = 0.0;
    double total_q = 0.0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
        const double v = colours[i].rgb[axis];
        total_w += colours[i].count;
        total_s += colours[i].count * v;
        total_q += colours[i].count * v * v;
    }
    double w = 0.0;
    double s = 0.0;
    double q = 0.0;
    std::size_t best = box.begin + 1;
    double least = INFINITY;
    // Tries a cut behind each position, with the left sums kept running and the right ones taken
    // as total minus left. For values 0, 10, 100, once each, cutting after 0 costs 4050 and after
    // 10 costs 50, so the cut falls before 100. A box of two or more distinct colours has some
    // spread on its widest axis, so there is a place to cut and neither half is empty.
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        const double v = colours[i].rgb[axis];
        w += colours[i].count;
        s += colours[i].count * v;
        q += colours[i].count * v * v;
        // Only between different values, so equal colours stay together.
        if (colours[i + 1].rgb[axis] == v) {
            continue;
        }
        const double left = q - s * s / w;
        const double rw = total_w - w;
        const double rs = total_s - s;
        const double right = (total_q - q) - rs * rs / rw;
        if (left + right < least) {
            least = left + right;
            best = i + 1;
        }
    }
    return best;
}

static Centre box_mean(const std::vector<Counted>& colours, const Box& box) {
    Centre sum{0.0, 0.0, 0.0};
    double w = 0.0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            sum[c] += colours[i].count * colours[i].rgb[c];
        }
        w += colours[i].count;
    }
    return {sum[0] / w, sum[1] / w, sum[2] / w};
}

// Takes the colours by value because cut_box sorts them: the caller's list has to keep its key
// order, which quantise uses to match colours to keys.
static std::vector<Centre> median_cut(std::vector<Counted> colours) {
    std::vector<Box> boxes{{0, colours.size(), box_error(colours, 0, colours.size())}};
    while (boxes.size() < static_cast<std::size_t>(palette_size)) {
        // boxes.size() stands for no box found. Boxes with a single colour are passed over, since
        // they cannot be cut, and on equal errors the earlier box wins.
        std::size_t worst = boxes.size();
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].end - boxes[b].begin > 1 &&
                (worst == boxes.size() || boxes[b].error > boxes[worst].error)) {
                worst = b;
            }
        }
        if (worst == boxes.size()) {
            break;
        }
        // A copy, since boxes[worst] is overwritten with the left half before the right half is
        // built from the old end.
        const Box box = boxes[worst];
        const std::size_t cut = cut_box(colours, box);
        boxes[worst] = {box.begin, cut, box_error(colours, box.begin, cut)};
        boxes.push_back({cut, box.end, box_error(colours, cut, box.end)});
    }
    std::vector<Centre> centres;
    for (const Box& box : boxes) {
        centres.push_back(box_mean(colours, box));
    }
    return centres;
}

// ---- Nearest centre ----------------------------------------------------------------

static double distance2(const Centre& a, const std::array<double, 3>& b) {
    const double dr = a[0] - b[0];
    const double dg = a[1] - b[1];
    const double db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

static RedOrder red_order(const std::vector<Centre>& centres) {
    RedOrder index;
    index.order.resize(centres.size());
    for (std::size_t i = 0; i < centres.size(); ++i) {
        index.order[i] = i;
    }
    std::sort(index.order.begin(), index.order.end(), [&](std::size_t a, std::size_t b) {
        return centres[a][0] != centres[b][0] ? centres[a][0] < centres[b][0] : a < b;
    });
    for (std::size_t i : index.order) {
        index.red.push_back(centres[i][0]);
    }
    return index;
}

// Ties go to the lower centre number, so the result does not depend on the
// search order.
static std::size_t nearest(const std::vector<Centre>& centres, const RedOrder& index,
                           const std::array<double, 3>& colour) {
    // The first centre whose red is not below the colour's. The search walks up from here, then
    // down, with the red difference growing at each step.
    const std::size_t start = static_cast<std::size_t>(
        std::lower_bound(index.red.begin(), index.red.end(), colour[0]) - index.red.begin());
    std::size_t best = centres.size();
    double least = INFINITY;
    auto consider = [&](std::size_t at) {
        const std::size_t c = index.order[at];
        const double d = distance2(centres[c], colour);
        if (d < least || (d == least && c < best)) {
            least = d;
            best = c;
        }
    };
    for (std::size_t up = start; up < index.red.size(); ++up) {
        const double dr = index.red[up] - colour[0];
        // Stops only when the red difference alone is strictly greater than the best distance, so
        // a centre that ties with a lower number is still seen. With least = 25, a red 5 away is
        // considered and one 6 away (36) ends the walk.
        if (dr * dr > least) {
            break;
        }
        consider(up);
    }
    // The test comes before the decrement, so the walk covers start - 1 down to 0 and does nothing
    // when start is 0.
    for (std::size_t down = start; down-- > 0;) {
        const double dr = colour[0] - index.red[down];
        if (dr * dr > least) {
            break;
        }
        consider(down);
    }
    return best;
}

// ---- k-means --------------------------------------------------------------------

// Moves each centre to the mean of the colours nearest to it until no colour
// changes its centre. A centre left without colours takes over the colour
// farthest from its own centre.
static void refine(const std::vector<Counted>& colours, std::vector<Centre>& centres) {
    // centres.size() is no valid centre number, so the first round counts every colour as changed
    // and moves the centres at least once.
    std::vector<std::size_t> owner(colours.size(), centres.size());
    for (int round = 0; round < most_refinements; ++round) {
        // Rebuilt each round, because the centres moved at the end of the one before.
        const RedOrder index = red_order(centres);
        bool changed = false;
        std::vector<Centre> sum(centres.size(), Centre{0.0, 0.0, 0.0});
        std::vector<double> weight(centres.size(), 0.0);
        std::size_t farthest = 0;
        double farthest_d = -1.0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const std::size_t c = nearest(centres, index, colours[i].rgb);
            changed = changed || c != owner[i];
            owner[i] = c;
            for (std::size_t k = 0; k < 3; ++k) {
                sum[c][k] += colours[i].count * colours[i].rgb[k];
            }
            weight[c] += colours[i].count;
            // Measured against the centres as they stood during this round's search, before any of
            // them moves.
            const double d = distance2(centres[c], colours[i].rgb);
            if (d > farthest_d) {
                farthest_d = d;
                farthest = i;
            }
        }
        if (!changed) {
            return;
        }
        for (std::size_t c = 0; c < centres.size(); ++c) {
            if (weight[c] > 0.0) {
                centres[c] = {sum[c][0] / weight[c], sum[c][1] / weight[c], sum[c][2] / weight[c]};
            } else {
                centres[c] = colours[farthest].rgb;
            }
        }
    }
}

// ---- The whole -----------------------------------------------------------------------

static std::uint8_t channel_byte(double v) {
    // Rounds halves up, so 127.5 gives 128, and clamps before the cast so the value fits a byte.
    return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

// Writes all 256 palette entries and one index per pixel. With no pixels the palette is all black
// and the indices are empty.
void quantise(const std::vector<Rgb>& pixels, std::vector<std::uint8_t>& indices,
              Rgb palette[256]) {
    std::vector<std::uint32_t> distinct;
    std::vector<Counted> colours;
    distinct_colours(sorted_keys(pixels), distinct, colours);
    for (int i = 0; i < palette_size; ++i) {
        palette[i] = {0, 0, 0};
    }
    std::vector<Centre> centres;
    // With 256 colours or fewer each gets its own entry in key order, so the picture is reproduced
    // exactly and the remaining entries stay black.
    if (colours.size() <= static_cast<std::size_t>(palette_size)) {
        for (const Counted& c : colours) {
            centres.push_back(c.rgb);
        }
    } else {
        centres = median_cut(colours);
        refine(colours, centres);
    }
    // The palette as bytes; every distinct colour then takes its nearest
    // byte colour, which is the one the demo will show.
    std::vector<Centre> rounded;
    for (std::size_t c = 0; c < centres.size(); ++c) {
        palette[c] = {channel_byte(centres[c][0]), channel_byte(centres[c][1]),
                      channel_byte(centres[c][2])};
        // Rounding can make two centres the same byte colour; nearest then picks the lower entry.
        // Only real centres are added here, so the black filler entries are never chosen.
        rounded.push_back(as_point(palette[c]));
    }
    const RedOrder index = red_order(rounded);
    std::vector<std::uint8_t> choice(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // There are at most 256 centres, so the number fits in a byte.
        choice[i] = static_cast<std::uint8_t>(nearest(rounded, index, colours[i].rgb));
    }
    indices.resize(pixels.size());
    for (std::size_t p = 0; p < pixels.size(); ++p) {
        // Each pixel's key is in the list, so the search lands exactly on it, and the same
        // position in choice holds its palette entry.
        const std::size_t i = static_cast<std::size_t>(
            std::lower_bound(distinct.begin(), distinct.end(), colour_key(pixels[p])) -
            distinct.begin());
        indices[p] = choice[i];
    }
}

// The mean absolute difference per channel, for pictures of equal size. One pixel {10, 20, 30}
// against {13, 20, 27} gives (3 + 0 + 3) / 3 = 2. The bytes are widened to int before subtracting,
// so a negative difference does not wrap.
double mean_channel_error(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        sum += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b);
    }
    return a.empty() ? 0.0 : sum / (3.0 * static_cast<double>(a.size()));
}
