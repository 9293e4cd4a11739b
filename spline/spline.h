// The camera path: a keyed cubic Hermite curve over vectors of floats with
// cardinal tangents (tension times next minus previous value, zero at the
// ends), sampled with the program's exact single-precision arithmetic.
//
// Use: construct, set each key (any time order), prepare, then get any
// number of times, destroy. The scene loader builds and prepares the path on
// the main thread before the render thread starts; get runs once per frame
// on the render thread and only reads, so no locks are needed.
#pragma once

#include <cstdint>

struct SplineKey {
    std::uint32_t time; // milliseconds; 4294967295 in an empty slot
    float* values;      // dim values; null in an empty slot
    float* tangents;    // dim tangents; set by prepare
};

class CardinalSpline {
  public:
    // Takes maxkeys empty slots. If they cannot be allocated the path is
    // left empty with a capacity of 0 (maxkeys 0, keys null): callers that
    // asked for more compare maxkeys with what they asked for.
    CardinalSpline(std::uint32_t dim, float tension, std::uint32_t maxkeys);
    ~CardinalSpline();
    CardinalSpline(const CardinalSpline&) = delete;
    CardinalSpline& operator=(const CardinalSpline&) = delete;

    // Appends a key, copying dim values. Ignored on a full path, and when
    // its arrays cannot be allocated (numkeys then tells). The new key's
    // tangents are 0 until the next prepare.
    void set(std::uint32_t time, const float* values);
    // Exchanges two complete key records. Indices at or beyond numkeys are
    // ignored, so an empty slot never moves in among the keys.
    void swap(std::uint32_t a, std::uint32_t b);
    // Sorts keys lo..hi (inclusive) ascending by time compared as signed.
    // A range already in that order is left as it is, in linear time. A
    // range reaching beyond the keys (hi >= numkeys) is ignored.
    void quicksort(std::uint32_t lo, std::uint32_t hi);
    // Sorts all keys and computes all tangents. Does nothing without keys.
    void prepare();
    // Writes the curve's value at t into out[0..dim-1]. Allocates nothing,
    // changes nothing. On a path without keys it leaves out untouched.
    // After a prepare (and no set or swap since) with every key time below
    // 2^31 the segment is found by binary search, otherwise by a scan from
    // the first key; both find the same segment.
    void get(float t, float* out) const;

    float tension;
    std::uint32_t maxkeys;
    std::uint32_t numkeys;
    SplineKey* keys;
    std::uint32_t dim;
    // Whether get may search: set by prepare, cleared by set and swap.
    bool searchable;
};
