// Benchmark of the camera path on long paths: prepare of keys added in
// ascending order (the scene files' order), of other orders for comparison,
// and get with the search and with the scan from the first key.
//   spline-bench [key count]   (default 1000000)
#include "spline/spline.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t spacing = 40;
// An odd number of runs makes the element at size / 2, here index 2, the true median.
constexpr int prepare_runs = 5;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// time_of receives the key's index and the key count, and its result becomes the key's time. The
// keys are returned unprepared, in the order they were added.
std::unique_ptr<CardinalSpline> make_path(std::uint32_t count,
                                          std::uint32_t (*time_of)(std::uint32_t, std::uint32_t)) {
    auto path = std::make_unique<CardinalSpline>(5, 0.5f, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const float base = static_cast<float>(i % 977u);
        const float values[5] = {base * 1.5f, -base, 64.0f, base * 0.25f, 120.0f};
        path->set(time_of(i, count), values);
    }
    return path;
}

void bench_prepare(const char* name, std::uint32_t count,
                   std::uint32_t (*time_of)(std::uint32_t, std::uint32_t)) {
    std::vector<double> runs;
    for (int run = 0; run < prepare_runs; ++run) {
        // A new path for each run, because prepare leaves the keys sorted and a second call would
        // measure sorted input. Building it stays outside the timed part.
        auto path = make_path(count, time_of);
        const Clock::time_point start = Clock::now();
        path->prepare();
        runs.push_back(milliseconds_since(start));
    }
    std::sort(runs.begin(), runs.end());
    std::printf("prepare %-22s %8u keys: median %9.3f ms, best %9.3f ms\n", name, count,
                runs[runs.size() / 2], runs.front());
}

// Samples spread over the whole path, in random order (no cache effect of
// neighbouring times helps) or ascending as a flight's frames come.
double bench_get(const CardinalSpline& path, std::uint32_t count, int calls, bool ascending,
                 float* checksum) {
    // The fixed seed gives the same times for the same count and calls, so the random and
    // ascending runs sample the same set and differ only in order.
    std::mt19937 random(1);
    std::vector<float> times(static_cast<std::size_t>(calls));
    // The last key lies at (count - 1) * spacing, so a few samples fall after it. Multiplying as
    // double avoids 32-bit wrapping for large counts.
    const double end = static_cast<double>(count) * spacing;
    for (float& t : times) {
        t = static_cast<float>(std::uniform_real_distribution<double>(0.0, end)(random));
    }
    if (ascending) {
        std::sort(times.begin(), times.end());
    }
    float out[5];
    float sum = 0.0f;
    const Clock::time_point start = Clock::now();
    for (float t : times) {
        path.get(t, out);
        // Summing a component keeps the results in use, so the compiler cannot drop the calls.
        sum += out[0];
    }
    const double elapsed = milliseconds_since(start);
    *checksum = sum;
    return elapsed * 1e6 / calls; // nanoseconds per call
}

} // namespace

int main(int argc, char** argv) {
    const std::uint32_t count =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000u;
    // strtoul yields 0 for text that is not a number, so such an argument ends here too.
    if (count < 2) {
        std::fprintf(stderr, "need at least 2 keys\n");
        return 1;
    }
    bench_prepare("ascending", count, [](std::uint32_t i, std::uint32_t) { return i * spacing; });
    bench_prepare("descending", count,
                  [](std::uint32_t i, std::uint32_t n) { return (n - i) * spacing; });
    bench_prepare("all equal", count, [](std::uint32_t, std::uint32_t) { return 7u; });
    // The product wraps modulo 2^32 and scatters the times. The shift keeps them below 2^31, where
    // signed and unsigned order agree.
    bench_prepare("random", count,
                  [](std::uint32_t i, std::uint32_t) { return (i * 2654435761u) >> 1; });
    // With the default count, times pass 2^31 from key 715590 on (715590 * 3001 = 2147485590).
    // These are negative when read as signed and sort before key 0.
    bench_prepare("wrapping past 2^31", count,
                  [](std::uint32_t i, std::uint32_t) { return i * 3001u; });

    auto path = make_path(count, [](std::uint32_t i, std::uint32_t) { return i * spacing; });
    path->prepare();
    float checksum = 0.0f;
    const double searched = bench_get(*path, count, 1000000, false, &checksum);
    std::printf("get     searched, random times   %8u keys: %9.1f ns per call (checksum %g)\n",
                count, searched, static_cast<double>(checksum));
    const double in_order = bench_get(*path, count, 1000000, true, &checksum);
    std::printf("get     searched, ascending      %8u keys: %9.1f ns per call (checksum %g)\n",
                count, in_order, static_cast<double>(checksum));
    // Exchanging slot 0 with itself moves nothing, so only the way of finding the segment changes,
    // not the sampled values.
    path->swap(0, 0); // a swap after prepare makes get scan from the first key
    // Far fewer calls, because a scan takes time proportional to the key count. Its checksum
    // covers only 200 samples and cannot be compared with the two above.
    const double scanned = bench_get(*path, count, 200, false, &checksum);
    std::printf("get     scanned, random times    %8u keys: %9.1f ns per call (checksum %g)\n",
                count, scanned, static_cast<double>(checksum));
    return 0;
}
