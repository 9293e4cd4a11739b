// The camera path: known values of small paths, the sort's order and
// bounds, the lookup rules, and long paths.
#include "spline/spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The first time that is negative when read as a signed 32-bit number, and so the point where
// sorted order departs from unsigned order.
constexpr std::uint32_t two_pow_31 = 2147483648u;

std::uint32_t bits_of(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

::testing::AssertionResult same_bits(float expected, float actual) {
    // Equal bits are stricter than equal floats: -0.0 and 0.0 differ here, while a NaN matches a
    // NaN with the same bits.
    if (bits_of(expected) == bits_of(actual)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << std::setprecision(25) << "expected " << expected << ", got " << actual;
}

struct Key1 {
    std::uint32_t time;
    float value;
};

// For paths of dimension 1 only: the address of the single value serves as the value array. Keys
// are added in list order and prepare is left to the caller.
void add_keys(CardinalSpline& path, const std::vector<Key1>& keys) {
    for (const Key1& key : keys) {
        path.set(key.time, &key.value);
    }
}

// The output starts as NaN, so a get that writes nothing fails the comparison with an ordinary
// expected value instead of passing by chance. The path must have dimension 1, or get would write
// past the one float.
float sample1(const CardinalSpline& path, float t) {
    float out = std::numeric_limits<float>::quiet_NaN();
    path.get(t, &out);
    return out;
}

std::vector<float> sample(const CardinalSpline& path, float t) {
    std::vector<float> out(path.dim, std::numeric_limits<float>::quiet_NaN());
    path.get(t, out.data());
    return out;
}

::testing::AssertionResult same_vector(const std::vector<float>& expected,
                                       const std::vector<float>& actual) {
    // Runs over the expected length, so actual must be at least as long. Only the first differing
    // component is reported.
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (bits_of(expected[k]) != bits_of(actual[k])) {
            return ::testing::AssertionFailure()
                   << std::setprecision(25) << "component " << k << ": expected " << expected[k]
                   << ", got " << actual[k];
        }
    }
    return ::testing::AssertionSuccess();
}

// --- small paths with known values ----------------------------------------

TEST(OneKeyPath, ReturnsItsValuesAtEveryTime) {
    CardinalSpline path(3, 0.5f, 1);
    const float values[3] = {1.5f, -2.0f, 1e6f};
    path.set(700, values);
    path.prepare();
    // A lone key is both the first and the last, and end keys get zero tangents.
    for (std::uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(0.0f, path.keys[0].tangents[k]);
    }
    const std::vector<float> expected(values, values + 3);
    // The times lie before, on and after the key, and include a negative one, NaN and 4294967040,
    // the largest float below 2^32. None may change the result or read a second key.
    for (float t : {0.0f, 699.0f, 700.0f, 701.0f, 1e9f, -0.5f, 4294967040.0f,
                    std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(same_vector(expected, sample(path, t))) << "t = " << t;
    }
}

struct TimeValue {
    float t;
    float expected;
};

// Two end keys have zero tangents whatever the tension.
class TwoKeyPath : public ::testing::TestWithParam<TimeValue> {};

TEST_P(TwoKeyPath, MatchesKnownValues) {
    // The tension scales only the tangents of inner keys, so three very different values must give
    // the same bits.
    for (float tension : {0.5f, 0.0f, -3.0f}) {
        CardinalSpline path(1, tension, 2);
        add_keys(path, {{0, 0.0f}, {1000, 1000.0f}});
        path.prepare();
        EXPECT_TRUE(same_bits(GetParam().expected, sample1(path, GetParam().t)))
            << "t = " << GetParam().t << ", tension " << tension;
    }
}

// At 250 ms the position in the segment is s = 0.25, and the weight of the second key is 3s^2 -
// 2s^3 = 0.1875 - 0.03125 = 0.15625, which gives 156.25. From 1000 ms on, the last key's value
// holds.
INSTANTIATE_TEST_SUITE_P(
    Spline, TwoKeyPath,
    ::testing::Values(TimeValue{0.0f, 0.0f}, TimeValue{250.0f, 156.25f}, TimeValue{500.0f, 500.0f},
                      // h01 is an exact tie at 43 ms and rounds away from zero;
                      // to even it would be 5.38798618316650390625.
                      TimeValue{43.0f, 5.387986660003662109375f},
                      TimeValue{500.75f, 500.0f}, // floored first
                      TimeValue{1000.0f, 1000.0f}, TimeValue{1000.5f, 1000.0f},
                      TimeValue{5000.0f, 1000.0f},
                      TimeValue{-0.5f, 1000.0f})); // tick 4294967295, after the last key

// With tension 0.5 the middle key gets the tangent 0.5 * (3000 - 0) = 1500. The two segments have
// unequal slopes, so a wrong neighbour or a missing tangent changes the samples.
const std::vector<Key1> three_keys = {{0, 0.0f}, {1000, 1000.0f}, {2000, 3000.0f}};

struct ThreeKeyCase {
    std::vector<int> order; // order in which three_keys are added
    TimeValue sample;
};

class ThreeKeyPath : public ::testing::TestWithParam<ThreeKeyCase> {};

// The keys are added one by one in the given order, and prepare must bring them to the same sorted
// state each time. The tangent is checked first, since the samples depend on it.
TEST_P(ThreeKeyPath, MatchesKnownValuesInAnyInsertionOrder) {
    CardinalSpline path(1, 0.5f, 3);
    for (int index : GetParam().order) {
        add_keys(path, {three_keys[index]});
    }
    path.prepare();
    // Slot 1 holds the key at 1000 only once the keys are sorted.
    EXPECT_EQ(1500.0f, path.keys[1].tangents[0]);
    EXPECT_TRUE(same_bits(GetParam().sample.expected, sample1(path, GetParam().sample.t)))
        << "t = " << GetParam().sample.t;
}

std::vector<ThreeKeyCase> three_key_cases() {
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
    // At 250, the position 0.25 gives 156.25 from the values and a tangent weight of s^3 - s^2 =
    // -0.046875. Times 1500 that is -70.3125, so the sum is 85.9375. At 1500 the values give 2000
    // and the tangent adds 0.125 * 1500 = 187.5.
    const std::vector<TimeValue> samples = {
        {0.0f, 0.0f},       {250.0f, 85.9375f}, {500.0f, 312.5f},   {500.75f, 312.5f},
        {999.0f, 998.5f},   {1000.0f, 1000.0f}, {1500.0f, 2187.5f}, {2000.0f, 3000.0f},
        {2500.0f, 3000.0f}, {1e7f, 3000.0f},    {-0.5f, 3000.0f}};
    std::vector<ThreeKeyCase> cases;
    // Pairs 4 insertion orders with 11 samples, so 44 cases result.
    for (const auto& order : orders) {
        for (const TimeValue& s : samples) {
            cases.push_back({order, s});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Spline, ThreeKeyPath, ::testing::ValuesIn(three_key_cases()));

TEST(SparsePath, BeforeTheFirstKeyGivesTheLastKeysValues) {
    CardinalSpline path(2, 0.5f, 2);
    const float early[2] = {1.0f, 2.0f};
    const float late[2] = {3.0f, 4.0f};
    path.set(500, early);
    path.set(1000, late);
    path.prepare();
    // No segment contains a time before the first key, and a lookup that finds no segment ends at
    // the last key. 499.9 is floored to 499 and so still counts as before.
    for (float t : {0.0f, 100.0f, 499.9f}) {
        EXPECT_TRUE(same_vector({3.0f, 4.0f}, sample(path, t))) << "t = " << t;
    }
    // The start of a segment belongs to it, so exactly 500 already gives the first key.
    EXPECT_TRUE(same_vector({1.0f, 2.0f}, sample(path, 500.0f)));
}

TEST(RepeatedPrepare, RecomputesEveryTangent) {
    // The key at 1000 is an end key after the first prepare and an inner
    // one after the second.
    CardinalSpline path(1, 0.5f, 3);
    // After this prepare the key at 1000 is the last one and has a zero tangent.
    add_keys(path, {three_keys[0], three_keys[1]});
    path.prepare();
    add_keys(path, {three_keys[2]});
    path.prepare();
    // If the old zero tangent were kept, this sample would be 156.25, as on the two-key path.
    EXPECT_TRUE(same_bits(85.9375f, sample1(path, 250.0f)));
    EXPECT_TRUE(same_bits(2187.5f, sample1(path, 1500.0f)));
}

TEST(SetKey, CopiesTheCallersValues) {
    CardinalSpline path(2, 0.5f, 1);
    float values[2] = {7.0f, 8.0f};
    path.set(0, values);
    // Overwritten before prepare, so the test also fails if prepare were the step that reads the
    // caller's array.
    values[0] = -1.0f;
    values[1] = -1.0f;
    path.prepare();
    EXPECT_TRUE(same_vector({7.0f, 8.0f}, sample(path, 0.0f)));
}

TEST(FullPath, DropsFurtherKeys) {
    CardinalSpline path(1, 0.5f, 2);
    // The third key lies between the other two. Had it replaced a key or been stored, the sample
    // at 500 could not be the 500 of the plain two-key path.
    add_keys(path, {{0, 0.0f}, {1000, 1000.0f}, {500, -77.0f}});
    EXPECT_EQ(2u, path.numkeys);
    path.prepare();
    EXPECT_TRUE(same_bits(500.0f, sample1(path, 500.0f)));
    EXPECT_TRUE(same_bits(156.25f, sample1(path, 250.0f)));
}

// Capacity 0 and an unfilled capacity: nothing to sort, nothing to sample.
class PathWithoutKeys : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(PathWithoutKeys, LeavesTheOutputUntouched) {
    CardinalSpline path(2, 0.5f, GetParam());
    // With capacity 0 a key is offered and must be dropped. With capacity 3 none is added, so the
    // slots exist but stay empty.
    if (GetParam() == 0) {
        const float values[2] = {1.0f, 2.0f};
        path.set(0, values);
    }
    path.prepare();
    EXPECT_EQ(0u, path.numkeys);
    // Values that no key holds, so any write by get would show.
    float out[2] = {-5.0f, -6.0f};
    path.get(100.0f, out);
    EXPECT_EQ(-5.0f, out[0]);
    EXPECT_EQ(-6.0f, out[1]);
}

INSTANTIATE_TEST_SUITE_P(Spline, PathWithoutKeys, ::testing::Values(0u, 3u));

// --- sorting ---------------------------------------------------------------

struct SortCase {
    // Becomes part of the test name, so it must be unique in the suite and consist of letters and
    // digits.
    std::string name;
    std::vector<std::uint32_t> times;
};

std::string sort_case_name(const ::testing::TestParamInfo<SortCase>& info) {
    return info.param.name;
}

// Each key carries its input position as its value, so that the check can
// tell whether arrays stayed with their times. The capacity is exactly the
// key count: any access past the keys is a heap overflow under ASan.
class SortOrder : public ::testing::TestWithParam<SortCase> {};

// Checks three things separately: no key is lost or doubled, the values moved together with their
// time, and the times ascend when read as signed numbers. Times alone would not reveal swapped
// value arrays.
TEST_P(SortOrder, SortsSignedAndKeepsKeysWhole) {
    const std::vector<std::uint32_t>& times = GetParam().times;
    const auto count = static_cast<std::uint32_t>(times.size());
    CardinalSpline path(1, 0.5f, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Floats hold whole numbers exactly up to 2^24, far above the largest case of 3000 keys,
        // so the position can be read back without loss.
        const float position = static_cast<float>(i);
        path.set(times[i], &position);
    }
    path.prepare();
    ASSERT_EQ(count, path.numkeys);
    std::vector<bool> seen(count, false);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto position = static_cast<std::uint32_t>(path.keys[i].values[0]);
        // Stops the test before a damaged value is used as an index into seen and times.
        ASSERT_LT(position, count);
        EXPECT_FALSE(seen[position]) << "key " << position << " twice";
        seen[position] = true;
        EXPECT_EQ(times[position], path.keys[i].time) << "values left their key at " << i;
        if (i > 0) {
            // The comparison is signed because that is the order of the sort: 4294967295 counts as
            // -1 and comes before 0.
            EXPECT_LE(static_cast<std::int32_t>(path.keys[i - 1].time),
                      static_cast<std::int32_t>(path.keys[i].time))
                << "out of order at " << i;
        }
    }
}

// A modulus of 0 stands for the full 32-bit range, where about half the times are negative as
// signed numbers. A small modulus forces ties: 2000 keys with modulus 50 share at most 50 times.
// The fixed seed makes the lists repeatable.
std::vector<std::uint32_t> random_times(std::uint32_t count, std::uint32_t modulus, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> times(count);
    for (std::uint32_t& time : times) {
        time = modulus == 0 ? static_cast<std::uint32_t>(random())
                            : static_cast<std::uint32_t>(random() % modulus);
    }
    return times;
}

// The shapes are ones that trouble a quicksort: sorted, reversed, all equal, rising then falling,
// and many ties. The long all-equal case would also expose recursion or running time that grows
// badly with ties. NegativeSpacing reads as 0, -40, -80, -120 and is therefore descending.
INSTANTIATE_TEST_SUITE_P(
    Spline, SortOrder,
    ::testing::Values(SortCase{"Single", {42}}, SortCase{"TwoDescending", {9, 3}},
                      SortCase{"Ascending", {0, 1000, 2000, 3000}},
                      SortCase{"Descending", {5000, 4000, 3000, 2000, 1000, 0}},
                      SortCase{"DescendingWithTies", {5000, 4000, 4000, 2000, 2000, 0}},
                      SortCase{"AllEqual", {7, 7, 7, 7, 7, 7, 7}},
                      SortCase{"EqualPair", {0, 1000, 1000, 2000}},
                      SortCase{"EqualPairShuffled", {2000, 1000, 0, 1000}},
                      SortCase{"AllBitsSetSortsFirst", {0, 1000, 4294967295u}},
                      SortCase{"MixedSigns",
                               {2147483648u, 5, 4294967295u, 0, 2147483647u, 2147483649u, 5}},
                      SortCase{"OrganPipe", {1, 3, 5, 7, 9, 8, 6, 4, 2, 0}},
                      SortCase{"AscendingThenSmall", {10, 20, 30, 40, 0}},
                      SortCase{"NegativeSpacing", {0, 4294967256u, 4294967216u, 4294967176u}},
                      SortCase{"RandomWithManyTies", random_times(2000, 50, 1)},
                      SortCase{"RandomFullRange", random_times(2000, 0, 2)},
                      SortCase{"AllEqualLong", std::vector<std::uint32_t>(3000, 123)}),
    sort_case_name);

TEST(SortOrder, LeavesAnAscendingRangeAsItIs) {
    // Keys sharing a time keep the order in which they were added.
    const std::vector<std::uint32_t> times = {0, 1000, 1000, 1000, 2000, 2000};
    CardinalSpline path(1, 0.5f, 6);
    for (std::uint32_t i = 0; i < 6; ++i) {
        const float position = static_cast<float>(i);
        path.set(times[i], &position);
    }
    path.prepare();
    for (std::uint32_t i = 0; i < 6; ++i) {
        // Holds for a range that is already in order. Tests that start from shuffled ties do not
        // assume which of the equal keys comes first.
        EXPECT_EQ(static_cast<float>(i), path.keys[i].values[0]);
    }
}

// Both bounds are inclusive: Whole sorts five keys with lo 0 and hi 4. The expected list covers
// the whole path, so keys outside the range are checked as well.
struct RangeCase {
    std::string name;
    // May exceed the number of times, which leaves empty slots behind the keys.
    std::uint32_t capacity;
    std::vector<std::uint32_t> times;
    std::uint32_t lo;
    std::uint32_t hi;
    std::vector<std::uint32_t> expected;
};

class SortRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SortRange, TouchesOnlyTheRange) {
    const RangeCase& c = GetParam();
    CardinalSpline path(1, 0.5f, c.capacity);
    for (std::uint32_t time : c.times) {
        const float value = 0.0f;
        path.set(time, &value);
    }
    // Called directly and without prepare, which would sort the whole path and hide what the range
    // did.
    path.quicksort(c.lo, c.hi);
    std::vector<std::uint32_t> sorted;
    for (std::uint32_t i = 0; i < path.numkeys; ++i) {
        sorted.push_back(path.keys[i].time);
    }
    EXPECT_EQ(c.expected, sorted);
    // Slots behind the keys must still look unused, with no time or array moved into them.
    for (std::uint32_t i = path.numkeys; i < path.maxkeys; ++i) {
        EXPECT_EQ(4294967295u, path.keys[i].time);
        EXPECT_EQ(nullptr, path.keys[i].values);
    }
}

// Tail sorts only slots 2 to 4, so 9 and 8 stay in front. A range that reaches past the last key
// is left alone rather than shortened: IntoEmptySlots keeps 3, 2, 1, where a shortened range would
// give 1, 2, 3. Reversed bounds do nothing either.
INSTANTIATE_TEST_SUITE_P(
    Spline, SortRange,
    ::testing::Values(RangeCase{"Inner", 4, {5000, 3000, 1000, 0}, 1, 2, {5000, 1000, 3000, 0}},
                      RangeCase{"Whole", 5, {9, 8, 7, 6, 5}, 0, 4, {5, 6, 7, 8, 9}},
                      RangeCase{"Tail", 5, {9, 8, 7, 6, 5}, 2, 4, {9, 8, 5, 6, 7}},
                      RangeCase{"OneKey", 4, {3, 2, 1, 0}, 2, 2, {3, 2, 1, 0}},
                      RangeCase{"ReversedBounds", 4, {3, 2, 1, 0}, 3, 0, {3, 2, 1, 0}},
                      // Empty slots (time 4294967295, signed -1) must not be drawn in.
                      RangeCase{"IntoEmptySlots", 6, {3, 2, 1}, 0, 5, {3, 2, 1}},
                      RangeCase{"PastTheKeys", 3, {3, 2, 1}, 0, 3, {3, 2, 1}}),
    [](const ::testing::TestParamInfo<RangeCase>& param) { return param.param.name; });

// --- lookup rules ------------------------------------------------------------

TEST(EqualTimes, UseTheSegmentFromTheSecondKey) {
    // The segment between the two keys at 1000 has no length and contains no time. A lookup must
    // pass over it, which also avoids dividing by its zero length.
    CardinalSpline path(1, 0.5f, 4);
    add_keys(path, {{0, 0.0f}, {1000, 10.0f}, {1000, 20.0f}, {2000, 30.0f}});
    path.prepare();
    ASSERT_EQ(1000u, path.keys[1].time);
    ASSERT_EQ(1000u, path.keys[2].time);
    // Whichever of the two keys ends up second starts the segment to 2000;
    // its tangent comes from the first key at 1000 and the key at 2000.
    const float second = path.keys[2].values[0];
    const float first = path.keys[1].values[0];
    // If the keys keep their order, first is 10 and second is 20, so the tangent is 0.5 * (30 -
    // 10) = 10 and the sample at 1500 is 10 + 15 + 1.25 = 26.25. Reading both values from the path
    // keeps the test valid for the other order as well.
    const float tangent = 0.5f * (30.0f - first);
    EXPECT_TRUE(same_bits(second, sample1(path, 1000.0f)));
    EXPECT_TRUE(same_bits(0.5f * second + 15.0f + 0.125f * tangent, sample1(path, 1500.0f)));
    EXPECT_TRUE(same_bits(30.0f, sample1(path, 2000.0f)));
}

// Sorting treats 4294967295 as -1, while the lookup compares times as unsigned. The segment from
// that key to the key at 0 therefore contains no time, yet the key still acts as a neighbour for
// the tangent at 0.
TEST(HighBitTimes, SortFirstAndAreSkippedByTheLookup) {
    CardinalSpline path(1, 0.5f, 3);
    add_keys(path, {{0, 0.0f}, {1000, 1000.0f}, {4294967295u, -800.0f}});
    path.prepare();
    EXPECT_EQ(4294967295u, path.keys[0].time);
    EXPECT_EQ(0u, path.keys[1].time);
    EXPECT_EQ(1000u, path.keys[2].time);
    // The key at 0 is inner now: its tangent is 0.5 * (1000 - -800) = 900.
    const std::vector<TimeValue> samples = {
        {0.0f, 0.0f},       {500.0f, 612.5f},         {1000.0f, 1000.0f},
        {5000.0f, 1000.0f}, {4294967040.0f, 1000.0f}, {-0.5f, 1000.0f}};
    // At 500 the values give 500 and the tangent adds 0.125 * 900 = 112.5. The two times near 2^32
    // fall in no segment and end at the last key in sorted order, the one at 1000, not at the key
    // with the highest unsigned time.
    for (const TimeValue& s : samples) {
        EXPECT_TRUE(same_bits(s.expected, sample1(path, s.t))) << "t = " << s.t;
    }
}

TEST(HighBitTimes, FollowTheLinearRule) {
    // Sorted signed: 2^31, 2^31 + 2^20, 0, 1000. A search over unsigned
    // order would miss the first segment.
    CardinalSpline path(1, 0.5f, 4);
    // The distances 2^20 and 2^19 are multiples of 256, the step between floats just above 2^31,
    // so the sampled times are exact.
    add_keys(path,
             {{0, 0.0f}, {1000, 10.0f}, {two_pow_31, 100.0f}, {two_pow_31 + 1048576u, 200.0f}});
    path.prepare();
    // Halfway through the first segment the values give 150. The tangent at its end is 0.5 * (0 -
    // 100) = -50 with weight -0.125, which adds 6.25. At 500 the tangent of the key at 0 is 0.5 *
    // (10 - 200) = -95, so the result is 5 - 11.875 = -6.875.
    const std::vector<TimeValue> samples = {{2147483648.0f, 100.0f},
                                            {2148007936.0f, 156.25f}, // 2^31 + 2^19
                                            {500.0f, -6.875f},
                                            {0.0f, 0.0f},
                                            {2148532224.0f, 10.0f}, // the last key in sorted order
                                            {3e9f, 10.0f}};
    for (const TimeValue& s : samples) {
        EXPECT_TRUE(same_bits(s.expected, sample1(path, s.t))) << "t = " << s.t;
    }
}

// A set or swap after prepare leaves keys out of order; the lookup must
// then follow the scan from the first key, which finds the segment below.
struct Disturbance {
    const char* name;
    std::uint32_t key_count;
    void (*apply)(CardinalSpline&);
};

class AfterPrepare : public ::testing::TestWithParam<Disturbance> {};

TEST_P(AfterPrepare, UnsortedKeysAreScannedFromTheFirst) {
    const Disturbance& d = GetParam();
    // One slot more than the keys, or the set in the first case would be dropped and nothing would
    // be disturbed.
    CardinalSpline path(2, 0.5f, d.key_count + 1);
    for (std::uint32_t i = 0; i < d.key_count; ++i) {
        const float values[2] = {static_cast<float>(i * i), -static_cast<float>(i) * 3.0f};
        path.set(i * 1000, values);
    }
    path.prepare();
    // Taken while the keys are still sorted. The time lies between the keys at 2000 and 3000,
    // which neither disturbance moves, and their tangents stay as prepare computed them.
    const std::vector<float> before = sample(path, 2500.0f);
    d.apply(path);
    EXPECT_TRUE(same_vector(before, sample(path, 2500.0f)));
}

// SetEarlyKey puts time 100 behind 3000. SwapEnds gives the order 4000, 1000, 2000, 3000, 0. In
// both, the keys at 2000 and 3000 stay next to each other, so a scan still meets their segment,
// while a binary search could go the wrong way.
INSTANTIATE_TEST_SUITE_P(
    Spline, AfterPrepare,
    ::testing::Values(Disturbance{"SetEarlyKey", 4,
                                  [](CardinalSpline& path) {
                                      const float values[2] = {50.0f, 60.0f};
                                      path.set(100, values);
                                  }},
                      Disturbance{"SwapEnds", 5, [](CardinalSpline& path) { path.swap(0, 4); }}),
    [](const ::testing::TestParamInfo<Disturbance>& param) {
        return std::string(param.param.name);
    });

// --- properties and long paths -----------------------------------------------

TEST(Interpolation, KeyTimesGiveTheKeyValuesExactly) {
    std::mt19937 random(31337);
    // At a key's time the weights of both tangents are zero, so the result must not depend on the
    // tension, even a negative one.
    for (float tension : {0.5f, 1.75f, -0.25f}) {
        const std::uint32_t count = 300;
        std::vector<std::uint32_t> times;
        while (times.size() < count) {
            const std::uint32_t time = random() % 16777216u; // exact as floats
            // Times must be distinct: of two keys at the same time only the second can be sampled
            // there, and the first would fail the check.
            if (std::find(times.begin(), times.end(), time) == times.end()) {
                times.push_back(time);
            }
        }
        CardinalSpline path(5, tension, count);
        std::vector<std::vector<float>> values(count, std::vector<float>(5));
        for (std::uint32_t i = 0; i < count; ++i) {
            for (float& v : values[i]) {
                // Non-zero, so that the sum of zero terms keeps every bit.
                v = std::uniform_real_distribution<float>(1.0f, 1e6f)(random);
                // Mixed signs make the tangent terms vanish as 0.0 or as -0.0, and neither may
                // alter the key's value.
                if (random() & 1u) {
                    v = -v;
                }
            }
            path.set(times[i], values[i].data());
        }
        path.prepare();
        // Goes through the keys in the order they were added, which is not the sorted order. The
        // latest key has no segment of its own and is covered by the rule for times after the last
        // key.
        for (std::uint32_t i = 0; i < count; ++i) {
            EXPECT_TRUE(same_vector(values[i], sample(path, static_cast<float>(times[i]))))
                << "key at " << times[i] << ", tension " << tension;
        }
    }
}

// Long paths: key i at i * spacing. A segment depends only on its two keys
// and their neighbours (for the tangents), so every sample must equal the
// same sample on a four-key path of just those keys.
struct LongPathCase {
    const char* name;
    std::uint32_t count;
    std::uint32_t spacing;
};

// The components repeat with different periods (977, 31 and 13), so a segment picked wrongly by a
// few keys, or by a whole period of one component, still changes another.
std::vector<float> long_path_values(std::uint32_t i) {
    const float base = static_cast<float>(i % 977u);
    return {base * 1.5f, -base, static_cast<float>(i % 31u) * 100.0f, base * 0.25f - 80.0f,
            static_cast<float>((i * 7u) % 13u)};
}

class LongPath : public ::testing::TestWithParam<LongPathCase> {
  protected:
    void fill(CardinalSpline& path) const {
        for (std::uint32_t i = 0; i < GetParam().count; ++i) {
            // The vector is a temporary that dies at the end of this statement, so the test relies
            // on set copying the values. The largest time, 999999 * 3001 = 3000996999, still fits
            // in 32 bits.
            path.set(i * GetParam().spacing, long_path_values(i).data());
        }
        path.prepare();
    }

    // Segments whose four keys lie on one side of 2^31.
    bool window_is_ordered(std::uint32_t i) const {
        // Widened to 64 bits so that the products below cannot wrap.
        const std::uint64_t spacing = GetParam().spacing;
        return i >= 1 && i + 2 < GetParam().count &&
               ((i + 2) * spacing < two_pow_31 || (i - 1) * spacing >= two_pow_31);
    }

    // Requires i >= 1, or i - 1 would wrap. Only times in the middle segment, between keys i and i
    // + 1, are comparable: the outer keys of the window are end keys with zero tangents, unlike
    // the same keys in the long path.
    std::vector<float> sample_window(std::uint32_t i, float t) const {
        CardinalSpline window(5, 0.5f, 4);
        for (std::uint32_t j = i - 1; j <= i + 2; ++j) {
            window.set(j * GetParam().spacing, long_path_values(j).data());
        }
        window.prepare();
        return sample(window, t);
    }
};

TEST_P(LongPath, SamplesAgreeWithTheScanAndWithLocalPaths) {
    const LongPathCase& c = GetParam();
    CardinalSpline path(5, 0.5f, c.count);
    fill(path);
    ASSERT_EQ(c.count, path.numkeys);
    // The same keys, made to scan: a swap after prepare disables the search.
    CardinalSpline scanned(5, 0.5f, c.count);
    fill(scanned);
    // Slot 0 is exchanged with itself, so both paths hold identical keys and differ only in how
    // they look up a time.
    scanned.swap(0, 0);

    std::mt19937 random(4);
    int checked_windows = 0;
    for (int n = 0; n < 120; ++n) {
        // The first three rounds take segments 0, 1 and 2, so the start of the path is tested
        // whatever the generator yields. The rest are drawn from the whole path.
        const std::uint32_t i = n < 3 ? static_cast<std::uint32_t>(n) : random() % c.count;
        // The first, second, middle and last tick of a segment, since mistakes in a search show at
        // its borders. For spacing 40 these are 0, 1, 20 and 39.
        for (std::uint32_t offset : {0u, 1u, c.spacing / 2u, c.spacing - 1u}) {
            const float t = static_cast<float>(static_cast<std::uint64_t>(i) * c.spacing + offset);
            const std::vector<float> result = sample(path, t);
            EXPECT_TRUE(same_vector(sample(scanned, t), result)) << "t = " << t;
            // The segment is worked out from the rounded time, not from i. Between 2^25 and 2^26
            // floats are 4 apart, so segment 999998 with offset 39, time 39999959, becomes
            // 39999960 and already belongs to key 999999.
            const std::uint32_t tick = static_cast<std::uint32_t>(t);
            const std::uint32_t segment = tick / c.spacing;
            if (window_is_ordered(segment)) {
                ++checked_windows;
                EXPECT_TRUE(same_vector(sample_window(segment, t), result)) << "t = " << t;
            }
        }
    }
    // Makes sure that the window comparison really took place for a good part of the up to 480
    // samples and was not skipped by the condition above.
    EXPECT_GT(checked_windows, 200);
    const std::vector<float> last = long_path_values(c.count - 1);
    for (float t :
         {static_cast<float>(static_cast<std::uint64_t>(c.count - 1) * c.spacing), -0.5f}) {
        // Only if the times stay below 2^31 is the key added last also the last in sorted order.
        // With spacing 3001 the sorted path ends with key 715589, so there only the comparison
        // with the scan applies.
        if (c.count * static_cast<std::uint64_t>(c.spacing) < two_pow_31) {
            EXPECT_TRUE(same_vector(last, sample(path, t))) << "t = " << t;
        }
        EXPECT_TRUE(same_vector(sample(scanned, t), sample(path, t))) << "t = " << t;
    }
}

// MillionKeys ends near 40 million, where signed and unsigned order agree. Past2Pow31 makes the
// sort move the later keys to the front, so the search has to deal with two ascending runs of
// unsigned times.
INSTANTIATE_TEST_SUITE_P(Spline, LongPath,
                         ::testing::Values(LongPathCase{"MillionKeys", 1000000, 40},
                                           LongPathCase{"Past2Pow31", 1000000, 3001}),
                         [](const ::testing::TestParamInfo<LongPathCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
