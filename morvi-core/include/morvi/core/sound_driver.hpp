// The game's sound driver, carried over instruction by instruction from its 6502 code: the
// instructions are decoded once from the verified image and run over the Driver's own copy of
// the 64 KB image, with every SID write mirrored into a 32-byte shadow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/carried_code.hpp"

namespace sound_driver {

using morvi::Addr;

// The image's jump table of four JMPs; callers call the targets directly.
inline constexpr Addr jump_table = 0x41c0;
inline constexpr Addr play_entry = 0x439e;    // one frame of music and effects
inline constexpr Addr init_entry = 0x4346;    // silences the voices, resets the state
inline constexpr Addr effect_entry = 0x4987;  // starts effect number A
inline constexpr Addr music_entry = 0x49e6;   // starts music track number A
// Y of every init call.
inline constexpr std::uint8_t init_y = 240;

// No run of the routine executes more instructions than this.
inline constexpr std::uint32_t step_cap = 5'000'000;
// Instructions that one track recording may run in all. Data that makes every play call hit
// the step cap would otherwise hold the program for minutes; the recording ends early with
// the frames it has.
inline constexpr std::uint64_t recording_budget = 10 * std::uint64_t{step_cap};

using carried::Code;
using carried::CodeRange;
using carried::Insn;
using carried::Mode;
using carried::Op;

// The sound driver's code: the entry jumps, then two blocks around three bytes of data at
// $487F-$4881. Each is filled exactly by consecutive instructions.
inline constexpr std::array<CodeRange, 3> covered_ranges{{
    {0x41c0, 0x41cb},
    {0x4346, 0x487e},
    {0x4882, 0x4a79},
}};
inline constexpr std::size_t instruction_count = 786;

// The sound driver's instructions decoded from a verified image at covered_ranges (other
// ranges only for tests of the decoding).
std::shared_ptr<const Code> decode(const morvi::Mem64& verified_image,
                                   std::span<const CodeRange> ranges = covered_ranges);

// The code that Drivers without code of their own run: decoded from the verified image of the
// game-data record this thread reads (data::verified_ingame), whatever module's data the record
// holds, once for each record and kept with it (a data::GenerationCache).
std::shared_ptr<const Code> code();

}  // namespace sound_driver

// One logged call of the sound driver.
namespace driver_call {
struct Call {
    morvi::Addr entry = 0;
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    bool carry = false;
    bool operator==(const Call&) const = default;
};
struct Limited {
    morvi::Addr entry = 0;
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    bool carry = false;
    std::uint32_t steps = 0;
    bool operator==(const Limited&) const = default;
};
struct Resume {
    bool operator==(const Resume&) const = default;
};
}  // namespace driver_call

using DriverCall = std::variant<driver_call::Call, driver_call::Limited, driver_call::Resume>;

// One SID register change of a recorded track, packed as the player stores it: frame in
// bits 0-15, register (0-24) in bits 16-23, value in bits 24-31.
class TimelineWrite {
public:
    TimelineWrite() = default;
    TimelineWrite(std::uint16_t frame, std::uint8_t reg, std::uint8_t value)
        : bits_(static_cast<std::uint32_t>(frame) | (static_cast<std::uint32_t>(reg) << 16) |
                (static_cast<std::uint32_t>(value) << 24)) {}
    static TimelineWrite from_packed(std::uint32_t bits) {
        TimelineWrite w;
        w.bits_ = bits;
        return w;
    }

    std::uint16_t frame() const { return static_cast<std::uint16_t>(bits_ & 0xffff); }
    std::uint8_t reg() const { return static_cast<std::uint8_t>((bits_ >> 16) & 0xff); }
    std::uint8_t value() const { return static_cast<std::uint8_t>(bits_ >> 24); }
    std::uint32_t packed() const { return bits_; }
    bool operator==(const TimelineWrite&) const = default;

private:
    std::uint32_t bits_ = 0;
};

// The state of the carried-over sound driver. A plain value: a copy clones the memory. The
// sixteen fields keep the order of the saved-game form.
struct Driver {
    morvi::Mem64 mem;                    // the routine's own copy of the image
    std::array<std::uint8_t, 32> sid{};  // byte r: last value written to $D400 + r
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    bool n = false;
    bool z = false;
    bool c = false;
    bool v = false;
    std::uint16_t pc = 0;                           // next instruction
    std::optional<std::uint16_t> stopped_at;        // first address reached without an instruction
    std::vector<std::uint16_t> ret;                 // return addresses of JSR
    std::vector<std::uint8_t> stack;                // bytes of PHA and PHP
    std::uint32_t limit = 0;                        // step budget of the current run; 0 = none
    bool paused = false;                            // the run stopped at its budget
    std::optional<std::vector<DriverCall>> record;  // call log, when present

    // The instruction stream; not part of the saved form. Empty means the running game's code
    // (sound_driver::code), looked up on every run.
    std::shared_ptr<const sound_driver::Code> code;

    Driver() = default;
    // A fresh Driver over a copy of a 64 KB image (anything else is an internal error).
    explicit Driver(std::span<const std::uint8_t> image,
                    std::shared_ptr<const sound_driver::Code> program = nullptr);
    explicit Driver(const morvi::Mem64& image,
                    std::shared_ptr<const sound_driver::Code> program = nullptr);

    // Runs the routine from `entry` to its end; a paused run is put back afterwards.
    void call(morvi::Addr entry, std::uint8_t reg_a, std::uint8_t reg_x, std::uint8_t reg_y,
              bool carry);
    // Starts at `entry` with a budget of `steps` instructions (0: none); a pending paused run
    // is dropped.
    void start_limited(morvi::Addr entry, std::uint8_t reg_a, std::uint8_t reg_x,
                       std::uint8_t reg_y, bool carry, std::uint32_t steps);
    // Continues a paused run to its end; logged whether paused or not.
    void resume();
    // Performs one logged call.
    void replay(const DriverCall& logged);
    // The carried-over routine: runs from pc with the current registers and stacks.
    void run();
    // The routine's memory write: SID registers are mirrored into the shadow.
    void write(morvi::Addr address, std::uint8_t value) {
        if ((address & 0xffe0) == 0xd400) sid[address & 0x1f] = value;
        mem.set(address, value);
    }

    // The SID register changes of `track` over `frames` frames, recorded on a fresh Driver over
    // the game-data store's image (frame 0: the state after the init and music calls).
    static std::vector<TimelineWrite> record_track(std::uint8_t track, std::uint16_t frames);

    // Equal when the sixteen saved fields are equal (the code is not compared).
    bool operator==(const Driver& other) const;
};
