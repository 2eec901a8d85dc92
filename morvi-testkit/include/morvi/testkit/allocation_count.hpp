// Counts the heap allocations of a whole program, for tests and benchmarks that must show a
// path allocates nothing (or how much, or how many bytes it holds at most). Link the
// morvi_allocation_count object library into the program: it replaces the global operator
// new, which only a program that asks for the count should get.
#pragma once

#include <cstdint>

namespace testkit {

// Plain allocations (operator new) since the program started.
std::uint64_t allocations();

// Bytes that operator new has handed out and that are not deleted yet, as the allocator
// counts them (a block may be a little larger than asked for).
std::uint64_t live_bytes();

// The most `live_bytes` since the last `reset_peak_bytes` (or the start).
std::uint64_t peak_bytes();
void reset_peak_bytes();

}  // namespace testkit
