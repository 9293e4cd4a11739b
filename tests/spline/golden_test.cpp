// Sampled values of a few paths, bit for bit, against values computed
// independently with exact rational arithmetic (golden_paths.py).
#include "spline/spline.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The length of values is the dimension of the path, so the keys of one path must have equally
// long lists.
struct GoldenKey {
    std::uint32_t time;
    std::vector<float> values;
};

struct GoldenSample {
    float t;
    std::vector<float> expected;
};

struct GoldenPath {
    float tension;
    bool prepared; // false: sampled between set and prepare
    std::vector<GoldenKey> keys;
    std::vector<GoldenSample> samples;
};

// Samples at first + n * step (n = 0 .. count - 1, summed in double and
// rounded to float), hashed together.
struct GoldenSweep {
    const GoldenPath* path;
    float first;
    std::uint32_t count;
    float step;
    std::uint64_t hash;
};

#include "golden_paths.inc"

// Keys go in as listed, not sorted first, so a path with unsorted times also exercises the
// ordering done by prepare. The path needs room for them, because set drops a key once the
// capacity is used up.
void build(CardinalSpline& path, const GoldenPath& golden) {
    for (const GoldenKey& key : golden.keys) {
        path.set(key.time, key.values.data());
    }
    if (golden.prepared) {
        path.prepare();
    }
}

// Reads the first key, so a golden path must have at least one.
std::uint32_t dim_of(const GoldenPath& golden) {
    return static_cast<std::uint32_t>(golden.keys[0].values.size());
}

std::uint32_t size_of(const GoldenPath& golden) {
    return static_cast<std::uint32_t>(golden.keys.size());
}

struct GoldenCase {
    const char* name;
    const GoldenPath* path;
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, SamplesMatchBitForBit) {
    const GoldenPath& golden = *GetParam().path;
    const std::uint32_t dim = dim_of(golden);
    CardinalSpline path(dim, golden.tension, size_of(golden));
    build(path, golden);
    for (const GoldenSample& s : golden.samples) {
        std::vector<float> out(dim);
        path.get(s.t, out.data());
        for (std::uint32_t k = 0; k < dim; ++k) {
            // Comparing bit patterns tells -0.0 from 0.0, which a float comparison would accept as
            // equal. The message prints in hexfloat so that a difference in the last bit is
            // visible.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(s.expected[k]),
                      std::bit_cast<std::uint32_t>(out[k]))
                << std::hexfloat << "t = " << s.t << ", component " << k << ": expected "
                << s.expected[k] << ", got " << out[k];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spline, Golden,
    ::testing::Values(GoldenCase{"Flight", &flight}, GoldenCase{"Irregular", &irregular},
                      GoldenCase{"Wrapped", &wrapped}, GoldenCase{"Fine", &fine},
                      GoldenCase{"UnsortedLongSegment", &unsorted_long_segment}),
    [](const ::testing::TestParamInfo<GoldenCase>& param) {
        return std::string(param.param.name);
    });

struct SweepCase {
    const char* name;
    const GoldenSweep* sweep;
};

class GoldenSweeps : public ::testing::TestWithParam<SweepCase> {};

TEST_P(GoldenSweeps, HashOfEverySampleMatches) {
    const GoldenSweep& sweep = *GetParam().sweep;
    const GoldenPath& golden = *sweep.path;
    const std::uint32_t dim = dim_of(golden);
    CardinalSpline path(dim, golden.tension, size_of(golden));
    build(path, golden);
    // The hash is 64-bit FNV-1a: it starts from the offset basis, and the loop below folds in one
    // byte at a time.
    std::uint64_t hash = 0xCBF29CE484222325u;
    std::vector<float> out(dim);
    for (std::uint32_t n = 0; n < sweep.count; ++n) {
        // The time is computed afresh from n instead of adding step repeatedly, so rounding errors
        // do not build up. Only the finished sum is rounded to float.
        const double t = static_cast<double>(sweep.first) + n * static_cast<double>(sweep.step);
        path.get(static_cast<float>(t), out.data());
        for (float value : out) {
            const auto word = std::bit_cast<std::uint32_t>(value);
            // Bytes are taken from the low end by shifting, which gives the same hash on hosts of
            // either byte order.
            for (int shift = 0; shift < 32; shift += 8) {
                // The order is xor, then multiply, and the product wraps modulo 2^64. The expected
                // hashes depend on both.
                hash = (hash ^ ((word >> shift) & 0xFFu)) * 0x100000001B3u;
            }
        }
    }
    // A mismatch tells only that some sample differs, not which one.
    EXPECT_EQ(sweep.hash, hash);
}

INSTANTIATE_TEST_SUITE_P(
    Spline, GoldenSweeps,
    ::testing::Values(SweepCase{"FlightEveryMs", &flight_every_ms},
                      SweepCase{"FlightQuarterMs", &flight_quarter_ms},
                      SweepCase{"FineEveryMs", &fine_every_ms},
                      SweepCase{"FineLongSegment", &fine_long_segment},
                      SweepCase{"IrregularLongSegment", &irregular_long_segment}),
    [](const ::testing::TestParamInfo<SweepCase>& param) { return std::string(param.param.name); });

} // namespace
