// Counts the heap allocations of a whole program, for tests and benchmarks that must show a
// path allocates nothing (or how much). Link the morvi_allocation_count object library into
// the program: it replaces the global operator new, which only a program that asks for the
// count should get.
#pragma once

#include <cstdint>

namespace testkit {

// Plain allocations (operator new) since the program started.
std::uint64_t allocations();

}  // namespace testkit
