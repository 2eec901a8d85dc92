// The replaced global operator new behind testkit::allocations() and the byte counts.
#include "morvi/testkit/allocation_count.hpp"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> count{0};
std::atomic<std::uint64_t> live{0};
std::atomic<std::uint64_t> peak{0};

void raise_peak(std::uint64_t now) {
    std::uint64_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

}  // namespace

std::uint64_t testkit::allocations() { return count.load(std::memory_order_relaxed); }

std::uint64_t testkit::live_bytes() { return live.load(std::memory_order_relaxed); }

std::uint64_t testkit::peak_bytes() { return peak.load(std::memory_order_relaxed); }

void testkit::reset_peak_bytes() { peak.store(live.load(std::memory_order_relaxed)); }

// The replacement pairs malloc with free on purpose. The allocator's own block size is what
// both sides count, so a delete without a size takes back what its new added.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        const std::uint64_t block = malloc_usable_size(p);
        raise_peak(live.fetch_add(block, std::memory_order_relaxed) + block);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p != nullptr) live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// The library's temporary buffers take the form that does not throw and give it back with a
// plain delete, so it is replaced with the others.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
