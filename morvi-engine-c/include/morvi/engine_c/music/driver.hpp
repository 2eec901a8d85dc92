// The edition's music driver: its 6502 music routine at $5609-$5CD4 carried over as native
// behaviour reached through the routine's five entries, working on the machine's 64 KB RAM
// and turning its SID writes into a 32-byte shadow.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/sound_driver.hpp"

namespace engine_c {

namespace music {

using morvi::Addr;

// The routine's entries; every call of the engine starts at one of them.
inline constexpr Addr init_entry = 0x5609;       // restarts the track in play
inline constexpr Addr play_entry = 0x5650;       // one frame of music
inline constexpr Addr effect_entry = 0x5c35;     // starts effect Y on voice 2
inline constexpr Addr new_track_entry = 0x5c93;  // starts track Y unless it was the last one
inline constexpr Addr track_entry = 0x5c9b;      // starts track Y

// The routine's address range; a run that reaches any other address stops there.
inline constexpr Addr routine_first = 0x5609;
inline constexpr Addr routine_last = 0x5cd4;

// No run does more steps than this.
inline constexpr std::uint32_t step_cap = 5'000'000;

}  // namespace music

// The music driver's record: the routine's memory (the machine's RAM), the SID shadow, the
// 6502 registers and flags, the return and byte stacks, the step limit and the call log.
struct MusicDriver {
    morvi::Mem64 mem;                    // the C64 memory, shared with the whole machine
    std::array<std::uint8_t, 32> sid{};  // byte i: last value written to $D400 + i
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    bool n = false;
    bool z = false;
    bool c = false;
    bool v = false;
    std::uint16_t pc = 0;                           // where the next run starts
    std::optional<std::uint16_t> stopped_at;        // the address the last run stopped at
    std::vector<std::uint16_t> ret;                 // return stack of JSR
    std::vector<std::uint8_t> stack;                // byte stack of PHA and PLA
    std::uint32_t limit = 0;                        // step limit of a run; 0 = none
    bool paused = false;                            // the last run stopped at its limit
    std::optional<std::vector<DriverCall>> record;  // call log, when present

    // Runs the routine from pc. The routine is carried over as the behaviour of its entries;
    // a step is one piece of its work (a row step, a voice update, one read of an arpeggio
    // list, a change of song position), counted against the step cap and the limit.
    void run();

    bool operator==(const MusicDriver&) const = default;
};

namespace music {

// The call gate: runs the routine at `entry` with Y = value (A, X and the carry clear); a run
// left paused by a step limit is put back afterwards.
void call_driver(MusicDriver& driver, Addr entry, std::uint8_t value);

}  // namespace music

}  // namespace engine_c
