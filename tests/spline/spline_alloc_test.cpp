// Allocation failures of the camera path. This binary replaces the array
// allocation functions, so that a chosen allocation fails and the arrays
// still alive can be counted.
#include "spline/spline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// Number of nothrow array allocations that still succeed before one fails; 0 makes the next one
// fail.
int nothrow_allocations_before_failure = -1; // -1: none fails
long live_arrays = 0;

// malloc(0) may return null, which would look like a failure, so an empty request asks for one
// byte.
void* allocate_array(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        ++live_arrays;
    }
    return block;
}

void fail_nothrow_allocation_after(int successes) {
    nothrow_allocations_before_failure = successes;
}

} // namespace

// The throwing form ignores the countdown, so ordinary array allocations cannot use up the planned
// failure. It still counts towards live_arrays, because both forms are released through the same
// operator delete[].
void* operator new[](std::size_t size) {
    void* block = allocate_array(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

// The failure happens once. After a setting of 1, the first call succeeds and lowers the counter
// to 0, the second returns null and resets it to -1, and later calls succeed again.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (nothrow_allocations_before_failure == 0) {
        nothrow_allocations_before_failure = -1;
        return nullptr;
    }
    if (nothrow_allocations_before_failure > 0) {
        --nothrow_allocations_before_failure;
    }
    return allocate_array(size);
}

void operator delete[](void* block) noexcept {
    // Deleting null is allowed and must not lower the count.
    if (block != nullptr) {
        --live_arrays;
        std::free(block);
    }
}

// The compiler may call the sized form instead, so it forwards to keep the count balanced.
void operator delete[](void* block, std::size_t) noexcept {
    operator delete[](block);
}

namespace {

TEST(AllocationFailure, ConstructorLeavesAnEmptyPathWithoutCapacity) {
    // Tests compare against a starting count, since arrays may already be alive. The inner block
    // makes the destructor run before the final comparison.
    const long before = live_arrays;
    {
        fail_nothrow_allocation_after(0);
        CardinalSpline path(5, 0.5f, 1000);
        EXPECT_EQ(0u, path.maxkeys);
        EXPECT_EQ(0u, path.numkeys);
        EXPECT_EQ(nullptr, path.keys);
        const float values[5] = {1, 2, 3, 4, 5};
        path.set(0, values);
        EXPECT_EQ(0u, path.numkeys);
        path.prepare();
        float out[5] = {-1, -1, -1, -1, -1};
        path.get(0.0f, out);
        EXPECT_EQ(-1.0f, out[0]);
    }
    EXPECT_EQ(before, live_arrays);
}

// The first or the second of a key's two arrays fails.
class SetFailure : public ::testing::TestWithParam<int> {};

TEST_P(SetFailure, DropsTheKeyAndLeaksNothing) {
    const long before = live_arrays;
    {
        CardinalSpline path(3, 0.5f, 2);
        // Taken after construction, so the key slots are included and only arrays left behind by
        // the failed set would show.
        const long with_slots = live_arrays;
        const float dropped[3] = {9, 9, 9};
        // Must come after the constructor, whose own nothrow allocation would otherwise take the
        // failure. With 1 the first array succeeds and has to be released again.
        fail_nothrow_allocation_after(GetParam());
        path.set(500, dropped);
        EXPECT_EQ(0u, path.numkeys);
        EXPECT_EQ(4294967295u, path.keys[0].time);
        EXPECT_EQ(nullptr, path.keys[0].values);
        EXPECT_EQ(nullptr, path.keys[0].tangents);
        EXPECT_EQ(with_slots, live_arrays);

        // The slot is still free for the next key.
        const float kept[3] = {1, 2, 3};
        path.set(700, kept);
        ASSERT_EQ(1u, path.numkeys);
        path.prepare();
        float out[3] = {};
        path.get(0.0f, out);
        EXPECT_EQ(1.0f, out[0]);
        EXPECT_EQ(3.0f, out[2]);
    }
    EXPECT_EQ(before, live_arrays);
}

INSTANTIATE_TEST_SUITE_P(Spline, SetFailure, ::testing::Values(0, 1));

TEST(AllocationFailure, DestructorReleasesEveryArray) {
    const long before = live_arrays;
    {
        CardinalSpline path(2, 0.5f, 10);
        const float values[2] = {1, 2};
        for (std::uint32_t i = 0; i < 7; ++i) {
            path.set(i * 10, values);
        }
        path.prepare();
        // One array holds the slots and each of the 7 keys owns two, 15 in total. The 3 unused
        // slots own none.
        EXPECT_EQ(before + 1 + 2 * 7, live_arrays);
    }
    EXPECT_EQ(before, live_arrays);
}

} // namespace
