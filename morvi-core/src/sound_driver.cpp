// The carried-over sound driver: decoding of its instructions and the run loop over them.
#include "morvi/core/sound_driver.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "detail/carried_run.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/generation_cache.hpp"

namespace sound_driver {

namespace {

// The opcodes of the sound driver; no other byte is its code.
constexpr std::array<std::uint8_t, 59> opcodes{
    0xa9, 0xa5, 0xad, 0xbd, 0xb9, 0xb1,              // LDA # zp abs abs,X abs,Y (zp),Y
    0xa2, 0xa6, 0xae,                                // LDX # zp abs
    0xa0, 0xac, 0xbc,                                // LDY # abs abs,X
    0x85, 0x8d, 0x9d, 0x99,                          // STA zp abs abs,X abs,Y
    0x86, 0x8e,                                      // STX zp abs
    0x8c,                                            // STY abs
    0x69, 0x65, 0x6d, 0x7d,                          // ADC # zp abs abs,X
    0xed, 0xfd,                                      // SBC abs abs,X
    0xc9, 0xcd, 0xdd,                                // CMP # abs abs,X
    0x29,                                            // AND #
    0x0d, 0x1d,                                      // ORA abs abs,X
    0xe6, 0xee, 0xfe,                                // INC zp abs abs,X
    0xce, 0xde,                                      // DEC abs abs,X
    0x0a, 0x4a,                                      // ASL A, LSR A
    0xc8, 0xca, 0x88, 0xaa, 0xa8, 0x8a, 0x98, 0x18,  // INY DEX DEY TAX TAY TXA TYA CLC
    0x48, 0x68, 0x08, 0x28,                          // PHA PLA PHP PLP
    0x4c, 0x20, 0x60,                                // JMP JSR RTS
    0xf0, 0xd0, 0x10, 0x30, 0x90, 0xb0,              // BEQ BNE BPL BMI BCC BCS
};

}  // namespace

std::shared_ptr<const Code> decode(const morvi::Mem64& verified_image,
                                   std::span<const CodeRange> ranges) {
    return Code::decode(verified_image, ranges, opcodes);
}

std::shared_ptr<const Code> code() {
    // Decoded from the record's verified image, never from its data, which a module changes.
    static auto* cache = new data::GenerationCache<std::shared_ptr<const Code>>;
    return cache->get([](const GameData&, data::GameImageBytes verified) {
        return decode(morvi::Mem64(verified));
    });
}

}  // namespace sound_driver

namespace {

using morvi::Addr;

// The Driver's side of a run: its memory with the SID shadow, and its two stacks.
struct DriverMachine {
    static constexpr bool counts_cycles = false;
    std::uint8_t* mem;
    std::uint8_t* sid;
    std::vector<std::uint16_t>& ret;
    std::vector<std::uint8_t>& stack;

    void write(Addr address, std::uint8_t value) {
        if ((address & 0xffe0) == 0xd400) sid[address & 0x1f] = value;
        mem[address] = value;
    }
    void add_cycles(unsigned) {}
};

// Runs the routine from the Driver's pc until it ends, stops at an uncovered address, uses up
// its budget (then it pauses) or reaches `cap` steps. Returns the steps taken.
std::uint32_t run_capped(Driver& d, std::uint32_t cap) {
    // Without code of its own a Driver runs the code of the running game's verified image, which
    // follows the store when a module or other data is put in.
    const auto program = d.code ? d.code : sound_driver::code();
    DriverMachine machine{d.mem.all().data(), d.sid.data(), d.ret, d.stack};
    carried::detail::Cpu cpu{d.a, d.x, d.y, d.n, d.z, d.c, d.v};
    // A budget at or under the cap pauses the run; the cap itself ends it silently.
    const bool budgeted = d.limit != 0 && d.limit <= cap;
    std::uint32_t steps = 0;
    Addr pc = d.pc;
    const auto end =
        carried::detail::run(*program, machine, cpu, pc, budgeted ? d.limit : cap, steps);
    d.pc = pc;
    if (end == carried::detail::RunEnd::Uncovered) d.stopped_at = pc;
    if (end == carried::detail::RunEnd::StepEnd && budgeted) d.paused = true;
    d.a = cpu.a;
    d.x = cpu.x;
    d.y = cpu.y;
    d.n = cpu.n;
    d.z = cpu.z;
    d.c = cpu.c;
    d.v = cpu.v;
    return steps;
}

}  // namespace

Driver::Driver(std::span<const std::uint8_t> image,
               std::shared_ptr<const sound_driver::Code> program)
    : mem(image), code(std::move(program)) {}

Driver::Driver(const morvi::Mem64& image, std::shared_ptr<const sound_driver::Code> program)
    : mem(image), code(std::move(program)) {}

void Driver::run() { run_capped(*this, sound_driver::step_cap); }

namespace {

// Registers and stacks for a new run from `entry`, with a budget of `steps`.
void begin(Driver& d, Addr entry, std::uint8_t a, std::uint8_t x, std::uint8_t y, bool carry,
           std::uint32_t steps) {
    d.a = a;
    d.x = x;
    d.y = y;
    d.c = carry;
    d.ret.clear();
    d.stack.clear();
    d.pc = entry;
    d.stopped_at.reset();
    d.limit = steps;
    d.paused = false;
}

// What a call in between puts back of a paused run.
struct PausedRun {
    std::uint16_t pc;
    std::vector<std::uint16_t> ret;
    std::vector<std::uint8_t> stack;
    std::uint8_t a, x, y;
    bool n, z, c, v;
};

}  // namespace

void Driver::call(Addr entry, std::uint8_t reg_a, std::uint8_t reg_x, std::uint8_t reg_y,
                  bool carry) {
    if (record) record->push_back(driver_call::Call{entry, reg_a, reg_x, reg_y, carry});
    std::optional<PausedRun> kept;
    if (paused) kept = PausedRun{pc, ret, stack, a, x, y, n, z, c, v};
    begin(*this, entry, reg_a, reg_x, reg_y, carry, 0);
    run();
    if (kept) {
        pc = kept->pc;
        ret = std::move(kept->ret);
        stack = std::move(kept->stack);
        a = kept->a;
        x = kept->x;
        y = kept->y;
        n = kept->n;
        z = kept->z;
        c = kept->c;
        v = kept->v;
        paused = true;
    }
}

void Driver::start_limited(Addr entry, std::uint8_t reg_a, std::uint8_t reg_x, std::uint8_t reg_y,
                           bool carry, std::uint32_t steps) {
    if (record) record->push_back(driver_call::Limited{entry, reg_a, reg_x, reg_y, carry, steps});
    begin(*this, entry, reg_a, reg_x, reg_y, carry, steps);
    run();
}

void Driver::resume() {
    if (record) record->push_back(driver_call::Resume{});
    if (!paused) return;
    limit = 0;
    paused = false;
    run();
}

void Driver::replay(const DriverCall& logged) {
    if (const auto* full = std::get_if<driver_call::Call>(&logged)) {
        call(full->entry, full->a, full->x, full->y, full->carry);
    } else if (const auto* limited = std::get_if<driver_call::Limited>(&logged)) {
        start_limited(limited->entry, limited->a, limited->x, limited->y, limited->carry,
                      limited->steps);
    } else {
        resume();
    }
}

bool Driver::operator==(const Driver& other) const {
    return mem == other.mem && sid == other.sid && a == other.a && x == other.x && y == other.y &&
           n == other.n && z == other.z && c == other.c && v == other.v && pc == other.pc &&
           stopped_at == other.stopped_at && ret == other.ret && stack == other.stack &&
           limit == other.limit && paused == other.paused && record == other.record;
}

std::vector<TimelineWrite> Driver::record_track(std::uint8_t track, std::uint16_t frames) {
    // A fresh Driver over the store's image, logging nothing.
    Driver d(data::game_image());

    // Each call runs under what is left of the recording's budget; a call that the budget cut
    // short ends the recording before its frame is written down.
    std::uint64_t left = sound_driver::recording_budget;
    const auto budgeted_call = [&](Addr entry, std::uint8_t a, std::uint8_t y) {
        const auto cap =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(sound_driver::step_cap, left));
        begin(d, entry, a, 0, y, false, 0);
        const std::uint32_t steps = run_capped(d, cap);
        left -= steps;
        return !(steps == cap && cap < sound_driver::step_cap);
    };

    std::vector<TimelineWrite> timeline;
    if (!budgeted_call(sound_driver::init_entry, 0, sound_driver::init_y) ||
        !budgeted_call(sound_driver::music_entry, track, 0)) {
        return timeline;
    }
    // Only the value at the end of a frame counts; registers 25-31 are never recorded.
    std::array<std::uint8_t, 25> previous{};
    for (int frame = 0; frame < frames; ++frame) {
        if (frame != 0 && !budgeted_call(sound_driver::play_entry, 0, 0)) break;
        for (std::size_t reg = 0; reg < previous.size(); ++reg) {
            if (d.sid[reg] == previous[reg]) continue;
            previous[reg] = d.sid[reg];
            timeline.emplace_back(static_cast<std::uint16_t>(frame), static_cast<std::uint8_t>(reg),
                                  d.sid[reg]);
        }
    }
    return timeline;
}
