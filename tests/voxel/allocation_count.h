// Every allocation a test program makes, counted. The library defines the
// global allocation functions, so a program links it once and only a program
// that wants its allocations counted links it at all; any thread may
// allocate, and the count only grows.
#pragma once

#include <atomic>

namespace alloccount {

// How many times operator new (any of its forms) has been called so far.
extern std::atomic<long> allocations;

} // namespace alloccount
