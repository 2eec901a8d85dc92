// The high-score machine's stack and status register, shared by its processor and by the
// native KERNAL routines: pushes and pulls over the bus or straight from page 1, the status
// byte as pushed and as pulled, and runs of idle cycles.
#pragma once

#include <cstdint>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mos6502.hpp"
#include "morvi/core/highscore.hpp"

namespace highscore::detail {

inline constexpr Addr stack_page = 0x0100;

inline void idle(HighScoreMachine& m, int count) {
    for (int k = 0; k < count; ++k) idle_cycle(m);
}

// The break bit as the pushing instruction or interrupt gives it; no decimal flag is kept.
inline std::uint8_t status_byte(const HighScoreMachine& m, bool brk_flag) {
    return morvi::mos6502::status_byte(m, brk_flag);
}

// Break and decimal are not kept.
inline void set_status(HighScoreMachine& m, std::uint8_t p) { morvi::mos6502::set_status(m, p); }

// A push or pull cycle over the bus.
inline void push(HighScoreMachine& m, std::uint8_t value) {
    bus_write(m, static_cast<Addr>(stack_page + m.sp), value);
    m.sp = morvi::wrap8(m.sp - 1);
}

inline std::uint8_t pull(HighScoreMachine& m) {
    m.sp = morvi::wrap8(m.sp + 1);
    return bus_read(m, static_cast<Addr>(stack_page + m.sp));
}

// The native routines' stack accesses: page 1 directly, no bus cycle.
inline void push_direct(HighScoreMachine& m, std::uint8_t value) {
    m.mem.set(static_cast<Addr>(stack_page + m.sp), value);
    m.sp = morvi::wrap8(m.sp - 1);
}

inline std::uint8_t pull_direct(HighScoreMachine& m) {
    m.sp = morvi::wrap8(m.sp + 1);
    return m.mem.byte(static_cast<Addr>(stack_page + m.sp));
}

}  // namespace highscore::detail
