// The edition's RAM as the ported routines reach it: a byte by its address, and the address of
// a table entry, which wraps at $FFFF as the 6502's indexed reads do.
#pragma once

#include <concepts>
#include <cstdint>

#include "morvi/base/bytes.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c::ram {

inline std::uint8_t get(const EngineCMachine& m, morvi::Addr a) { return m.ram(a); }
inline void put(EngineCMachine& m, morvi::Addr a, std::uint8_t v) { m.set_ram(a, v); }

// Entry `offset` of the table at `base`.
template <std::integral Offset>
constexpr morvi::Addr at(morvi::Addr base, Offset offset) {
    return static_cast<morvi::Addr>(base + offset);
}

}  // namespace engine_c::ram
