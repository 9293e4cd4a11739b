// The camera path. Every float step below is one rounded single-precision
// operation, and the weights are formed in double, so that a sampled camera
// is the same bit for bit on every machine; the few conversions where C++
// rounds differently come from conversions.h.
#include "spline/spline.h"

#include "spline/conversions.h"

#include <algorithm>
#include <new>

static constexpr std::uint32_t empty_slot_time = 4294967295u;

// The sort orders times as signed 32-bit integers: 2^31 and above come first.
static std::int32_t signed_time(const SplineKey& key) {
    return static_cast<std::int32_t>(key.time);
}

CardinalSpline::CardinalSpline(std::uint32_t components, float tension_factor,
                               std::uint32_t capacity)
    : tension(tension_factor), maxkeys(capacity), numkeys(0),
      keys(new (std::nothrow) SplineKey[capacity]), dim(components), searchable(false) {
    if (keys == nullptr) {
        maxkeys = 0;
        return;
    }
    for (std::uint32_t i = 0; i < maxkeys; ++i) {
        keys[i] = SplineKey{empty_slot_time, nullptr, nullptr};
    }
}

CardinalSpline::~CardinalSpline() {
    for (std::uint32_t i = 0; i < maxkeys; ++i) {
        delete[] keys[i].values;
        delete[] keys[i].tangents;
    }
    delete[] keys;
}

void CardinalSpline::set(std::uint32_t time, const float* values) {
    if (numkeys >= maxkeys) {
        return;
    }
    // Tangents start at 0 so that a get before the next prepare reads
    // defined values.
    float* copy = new (std::nothrow) float[dim];
    float* tangents = new (std::nothrow) float[dim]();
    if (copy == nullptr || tangents == nullptr) {
        delete[] copy;
        delete[] tangents;
        return;
    }
    for (std::uint32_t k = 0; k < dim; ++k) {
        copy[k] = values[k];
    }
    keys[numkeys] = SplineKey{time, copy, tangents};
    ++numkeys;
    searchable = false;
}

void CardinalSpline::swap(std::uint32_t a, std::uint32_t b) {
    if (a >= numkeys || b >= numkeys) {
        return;
    }
    const SplineKey held = keys[a];
    keys[a] = keys[b];
    keys[b] = held;
    searchable = false;
}

static bool is_ascending(const SplineKey* keys, std::uint32_t lo, std::uint32_t hi) {
    for (std::uint32_t i = lo; i < hi; ++i) {
        if (signed_time(keys[i]) > signed_time(keys[i + 1])) {
            return false;
        }
    }
    return true;
}

static bool is_strictly_descending(const SplineKey* keys, std::uint32_t lo, std::uint32_t hi) {
    for (std::uint32_t i = lo; i < hi; ++i) {
        if (signed_time(keys[i]) <= signed_time(keys[i + 1])) {
            return false;
        }
    }
    return true;
}

static void reverse_keys(CardinalSpline& path, std::uint32_t lo, std::uint32_t hi) {
    while (lo < hi) {
        path.swap(lo, hi);
        ++lo;
        --hi;
    }
}

// One partition step with the pivot at hi; returns the pivot's final index.
// The scan of i stops at hi at the latest (its time is the pivot) and the
// scan of j at lo, so no index leaves lo..hi.
static std::uint32_t partition_keys(CardinalSpline& path, std::uint32_t lo, std::uint32_t hi) {
    const SplineKey* keys = path.keys;
    const std::int32_t pivot = signed_time(keys[hi]);
    std::uint32_t i = lo - 1; // wraps for lo 0; the first step brings it back
    std::uint32_t j = hi;
    for (;;) {
        do {
            ++i;
        } while (signed_time(keys[i]) < pivot);
        do {
            --j;
        } while (j > lo && signed_time(keys[j]) > pivot);
        if (i >= j) {
            break;
        }
        path.swap(i, j);
    }
    path.swap(i, hi);
    return i;
}

void CardinalSpline::quicksort(std::uint32_t lo, std::uint32_t hi) {
    if (hi >= numkeys) {
        return;
    }
    while (lo < hi) {
        // The usual input is ascending, where the pivot at hi would make the
        // partitions as uneven as they can be; descending input (a negative
        // key spacing) is the mirror case. Both have only one sorted order.
        if (is_ascending(keys, lo, hi)) {
            return;
        }
        if (is_strictly_descending(keys, lo, hi)) {
            reverse_keys(*this, lo, hi);
            return;
        }
        const std::uint32_t p = partition_keys(*this, lo, hi);
        // Recursing into the smaller side only keeps the depth below 32;
        // the sides are disjoint, so the order of sorting them is immaterial.
        if (p - lo < hi - p) {
            if (p > lo) {
                quicksort(lo, p - 1);
            }
            lo = p + 1;
        } else {
            quicksort(p + 1, hi);
            hi = p - 1; // p > lo here, since the left side is the larger one
        }
    }
}

void CardinalSpline::prepare() {
    if (numkeys == 0) {
        return;
    }
    quicksort(0, numkeys - 1);
    const std::uint32_t last = numkeys - 1;
    for (std::uint32_t i = 1; i < last; ++i) {
        for (std::uint32_t k = 0; k < dim; ++k) {
            const float difference = keys[i + 1].values[k] - keys[i - 1].values[k];
            keys[i].tangents[k] = tension * difference;
        }
    }
    for (std::uint32_t k = 0; k < dim; ++k) {
        keys[0].tangents[k] = 0.0f;
        keys[last].tangents[k] = 0.0f;
    }
    // With the times below 2^31 the signed order of the sort is also the
    // unsigned order of the lookup, which the binary search relies on. A time
    // of 2^31 or more is negative as signed, so it would have sorted first.
    searchable = signed_time(keys[0]) >= 0;
}

// The first i with time[i] <= tick < time[i + 1], or count - 1 if none.
static std::uint32_t find_segment_by_scan(const SplineKey* keys, std::uint32_t count,
                                          std::uint32_t tick) {
    const std::uint32_t last = count - 1;
    for (std::uint32_t i = 0; i < last; ++i) {
        if (keys[i].time <= tick && tick < keys[i + 1].time) {
            return i;
        }
    }
    return last;
}

// The same segment in ascending keys: the key before the first one later
// than tick. Equal times never form the segment, as in the scan.
static std::uint32_t find_segment_by_search(const SplineKey* keys, std::uint32_t count,
                                            std::uint32_t tick) {
    const SplineKey* later =
        std::upper_bound(keys, keys + count, tick,
                         [](std::uint32_t time, const SplineKey& key) { return time < key.time; });
    if (later == keys || later == keys + count) {
        return count - 1;
    }
    return static_cast<std::uint32_t>(later - keys) - 1;
}

static void interpolate(const SplineKey& from, const SplineKey& to, std::uint32_t tick,
                        std::uint32_t dim, float* out) {
    // Both differences wrap; the length is taken as signed, so a segment of
    // 2^31 ms or more gets a u of zero or less.
    const float elapsed = float_from_uint32(tick - from.time);
    const float length = float_from_int32(static_cast<std::int32_t>(to.time - from.time));
    const float u = elapsed / length;
    const float u2 = u * u;
    const float u3 = u2 * u;
    const double wide_u = u;
    const double wide_u2 = u2;
    const double wide_u3 = u3;
    const float h00 = float_from_double_ties_away((wide_u3 * 2.0 - wide_u2 * 3.0) + 1.0);
    const float h01 = float_from_double_ties_away(wide_u3 * -2.0 + wide_u2 * 3.0);
    const float h10 = float_from_double_ties_away((wide_u3 - wide_u2 * 2.0) + wide_u);
    const float h11 = u3 - u2;
    for (std::uint32_t k = 0; k < dim; ++k) {
        float sum = h00 * from.values[k] + h01 * to.values[k];
        sum = sum + h10 * from.tangents[k];
        sum = sum + h11 * to.tangents[k];
        out[k] = sum;
    }
}

void CardinalSpline::get(float t, float* out) const {
    if (numkeys == 0) {
        return;
    }
    const std::uint32_t tick = uint32_from_time(t);
    const std::uint32_t last = numkeys - 1;
    const std::uint32_t i = searchable ? find_segment_by_search(keys, numkeys, tick)
                                       : find_segment_by_scan(keys, numkeys, tick);
    if (i == last) {
        // After the last key, before the first, or a single key.
        for (std::uint32_t k = 0; k < dim; ++k) {
            out[k] = keys[last].values[k];
        }
        return;
    }
    interpolate(keys[i], keys[i + 1], tick, dim, out);
}
