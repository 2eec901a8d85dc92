// The carried-over sound driver: decoding of its instructions and the run loop over them.
#include "morvi/core/sound_driver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "detail/sound_driver_tables.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"

namespace sound_driver {

using morvi::internal_error;

namespace {

constexpr auto forms = detail::forms_by_opcode();

}  // namespace

std::shared_ptr<const Code> Code::decode(const morvi::Mem64& image,
                                         std::span<const CodeRange> ranges) {
    morvi::check(!ranges.empty(), "a carried-over routine needs at least one code range");
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        morvi::check(ranges[i].first <= ranges[i].last, "a code range ends before it starts");
        morvi::check(i == 0 || ranges[i - 1].last < ranges[i].first,
                     "code ranges must be ascending and must not overlap");
    }

    std::shared_ptr<Code> code(new Code);
    code->base_ = ranges.front().first;
    code->table_.resize(static_cast<std::size_t>(ranges.back().last - code->base_) + 1);
    for (const auto& range : ranges) {
        int pc = range.first;
        while (pc <= range.last) {
            const auto at = static_cast<Addr>(pc);
            const std::uint8_t opcode = image.byte(at);
            const auto& form = forms[opcode];
            if (form.op == Op::None) {
                internal_error(fmt::format(
                    "the byte ${:02X} at ${:04X} is not an instruction of the carried-over routine",
                    opcode, at));
            }
            const int size = detail::length(form.mode);
            if (pc + size - 1 > range.last) {
                internal_error(fmt::format(
                    "the instruction at ${:04X} runs past the end of its code range at ${:04X}", at,
                    range.last));
            }
            Insn insn{form.op, form.mode, 0, static_cast<Addr>(pc + size)};
            if (form.mode == Mode::Relative) {
                const int offset = morvi::as_signed(image.byte(static_cast<Addr>(pc + 1)));
                insn.operand = morvi::wrap16(pc + size + offset);
            } else if (size == 2) {
                insn.operand = image.byte(static_cast<Addr>(pc + 1));
            } else if (size == 3) {
                insn.operand = image.word_at(static_cast<Addr>(pc + 1));
            }
            code->table_[static_cast<std::size_t>(pc - code->base_)] = insn;
            ++code->count_;
            pc += size;
        }
    }
    return code;
}

std::shared_ptr<const Code> decode(const morvi::Mem64& verified_image) {
    return Code::decode(verified_image, covered_ranges);
}

namespace {

// The process-wide code, set once at start.
std::mutex installed_mutex;
std::shared_ptr<const Code> installed;

}  // namespace

void install_code(std::shared_ptr<const Code> program) {
    const std::scoped_lock lock(installed_mutex);
    installed = std::move(program);
}

std::shared_ptr<const Code> code() {
    const std::scoped_lock lock(installed_mutex);
    if (!installed) installed = decode(morvi::Mem64(data::game_data().ingame));
    return installed;
}

}  // namespace sound_driver

namespace {

using morvi::Addr;
using sound_driver::Insn;
using sound_driver::Op;

// The registers and flags of a run, kept in locals while it runs.
struct Cpu {
    std::uint8_t a;
    std::uint8_t x;
    std::uint8_t y;
    bool n;
    bool z;
    bool c;
    bool v;

    void set_nz(std::uint8_t value) {
        n = (value & 0x80) != 0;
        z = value == 0;
    }
    // Binary addition; there is no decimal mode.
    void adc(std::uint8_t operand) {
        const int sum = a + operand + (c ? 1 : 0);
        c = sum > 0xff;
        v = ((a ^ sum) & (operand ^ sum) & 0x80) != 0;
        a = morvi::wrap8(sum);
        set_nz(a);
    }
    void sbc(std::uint8_t operand) { adc(static_cast<std::uint8_t>(operand ^ 0xff)); }
    void cmp(std::uint8_t operand) {
        c = a >= operand;
        set_nz(morvi::wrap8(a - operand));
    }
    // The flags as PHP pushes them: bit 5 set, no B, D or I.
    std::uint8_t status() const {
        return static_cast<std::uint8_t>((n ? 0x80 : 0) | (v ? 0x40 : 0) | 0x20 | (z ? 0x02 : 0) |
                                         (c ? 0x01 : 0));
    }
    void set_status(std::uint8_t p) {
        n = (p & 0x80) != 0;
        v = (p & 0x40) != 0;
        z = (p & 0x02) != 0;
        c = (p & 0x01) != 0;
    }
};

// Runs the routine from the Driver's pc until it ends, stops at an uncovered address, uses up
// its budget (then it pauses) or reaches `cap` steps. Returns the steps taken.
std::uint32_t run_capped(Driver& d, std::uint32_t cap) {
    if (!d.code) d.code = sound_driver::code();
    const sound_driver::Code& code = *d.code;
    std::uint8_t* const mem = d.mem.all().data();
    std::uint8_t* const sid = d.sid.data();
    auto& ret = d.ret;
    auto& stack = d.stack;

    Cpu cpu{d.a, d.x, d.y, d.n, d.z, d.c, d.v};
    Addr pc = d.pc;
    // A budget at or under the cap pauses the run; the cap itself ends it silently.
    const bool budgeted = d.limit != 0 && d.limit <= cap;
    const std::uint32_t end = budgeted ? d.limit : cap;
    std::uint32_t steps = 0;

    const auto write = [&](Addr address, std::uint8_t value) {
        if ((address & 0xffe0) == 0xd400) sid[address & 0x1f] = value;
        mem[address] = value;
    };
    const auto indexed = [](std::uint16_t base, std::uint8_t index) {
        return static_cast<Addr>(base + index);
    };

    for (;;) {
        if (steps == end) {
            if (budgeted) d.paused = true;
            break;
        }
        const Insn* insn = code.at(pc);
        if (insn == nullptr) {
            d.stopped_at = pc;
            break;
        }
        const std::uint16_t operand = insn->operand;
        Addr next = insn->next;
        switch (insn->op) {
            case Op::None:
                break;
            case Op::LdaImm:
                cpu.a = static_cast<std::uint8_t>(operand);
                cpu.set_nz(cpu.a);
                break;
            case Op::LdaZp:
            case Op::LdaAbs:
                cpu.a = mem[operand];
                cpu.set_nz(cpu.a);
                break;
            case Op::LdaAbsX:
                cpu.a = mem[indexed(operand, cpu.x)];
                cpu.set_nz(cpu.a);
                break;
            case Op::LdaAbsY:
                cpu.a = mem[indexed(operand, cpu.y)];
                cpu.set_nz(cpu.a);
                break;
            case Op::LdaIndY: {
                // The pointer's high byte comes from the next zero-page byte, as on the chip.
                const Addr pointer = morvi::word(mem[operand], mem[morvi::wrap8(operand + 1)]);
                cpu.a = mem[indexed(pointer, cpu.y)];
                cpu.set_nz(cpu.a);
                break;
            }
            case Op::LdxImm:
                cpu.x = static_cast<std::uint8_t>(operand);
                cpu.set_nz(cpu.x);
                break;
            case Op::LdxZp:
            case Op::LdxAbs:
                cpu.x = mem[operand];
                cpu.set_nz(cpu.x);
                break;
            case Op::LdyImm:
                cpu.y = static_cast<std::uint8_t>(operand);
                cpu.set_nz(cpu.y);
                break;
            case Op::LdyAbs:
                cpu.y = mem[operand];
                cpu.set_nz(cpu.y);
                break;
            case Op::LdyAbsX:
                cpu.y = mem[indexed(operand, cpu.x)];
                cpu.set_nz(cpu.y);
                break;
            case Op::StaZp:
            case Op::StaAbs:
                write(operand, cpu.a);
                break;
            case Op::StaAbsX:
                write(indexed(operand, cpu.x), cpu.a);
                break;
            case Op::StaAbsY:
                write(indexed(operand, cpu.y), cpu.a);
                break;
            case Op::StxZp:
            case Op::StxAbs:
                write(operand, cpu.x);
                break;
            case Op::StyAbs:
                write(operand, cpu.y);
                break;
            case Op::AdcImm:
                cpu.adc(static_cast<std::uint8_t>(operand));
                break;
            case Op::AdcZp:
            case Op::AdcAbs:
                cpu.adc(mem[operand]);
                break;
            case Op::AdcAbsX:
                cpu.adc(mem[indexed(operand, cpu.x)]);
                break;
            case Op::SbcAbs:
                cpu.sbc(mem[operand]);
                break;
            case Op::SbcAbsX:
                cpu.sbc(mem[indexed(operand, cpu.x)]);
                break;
            case Op::CmpImm:
                cpu.cmp(static_cast<std::uint8_t>(operand));
                break;
            case Op::CmpAbs:
                cpu.cmp(mem[operand]);
                break;
            case Op::CmpAbsX:
                cpu.cmp(mem[indexed(operand, cpu.x)]);
                break;
            case Op::AndImm:
                cpu.a = static_cast<std::uint8_t>(cpu.a & operand);
                cpu.set_nz(cpu.a);
                break;
            case Op::OraAbs:
                cpu.a = static_cast<std::uint8_t>(cpu.a | mem[operand]);
                cpu.set_nz(cpu.a);
                break;
            case Op::OraAbsX:
                cpu.a = static_cast<std::uint8_t>(cpu.a | mem[indexed(operand, cpu.x)]);
                cpu.set_nz(cpu.a);
                break;
            case Op::IncZp:
            case Op::IncAbs: {
                const std::uint8_t value = morvi::wrap8(mem[operand] + 1);
                write(operand, value);
                cpu.set_nz(value);
                break;
            }
            case Op::IncAbsX: {
                const Addr address = indexed(operand, cpu.x);
                const std::uint8_t value = morvi::wrap8(mem[address] + 1);
                write(address, value);
                cpu.set_nz(value);
                break;
            }
            case Op::DecAbs: {
                const std::uint8_t value = morvi::wrap8(mem[operand] - 1);
                write(operand, value);
                cpu.set_nz(value);
                break;
            }
            case Op::DecAbsX: {
                const Addr address = indexed(operand, cpu.x);
                const std::uint8_t value = morvi::wrap8(mem[address] - 1);
                write(address, value);
                cpu.set_nz(value);
                break;
            }
            case Op::AslA:
                cpu.c = (cpu.a & 0x80) != 0;
                cpu.a = morvi::wrap8(cpu.a << 1);
                cpu.set_nz(cpu.a);
                break;
            case Op::LsrA:
                cpu.c = (cpu.a & 0x01) != 0;
                cpu.a = static_cast<std::uint8_t>(cpu.a >> 1);
                cpu.set_nz(cpu.a);
                break;
            case Op::Iny:
                cpu.y = morvi::wrap8(cpu.y + 1);
                cpu.set_nz(cpu.y);
                break;
            case Op::Dex:
                cpu.x = morvi::wrap8(cpu.x - 1);
                cpu.set_nz(cpu.x);
                break;
            case Op::Dey:
                cpu.y = morvi::wrap8(cpu.y - 1);
                cpu.set_nz(cpu.y);
                break;
            case Op::Tax:
                cpu.x = cpu.a;
                cpu.set_nz(cpu.x);
                break;
            case Op::Tay:
                cpu.y = cpu.a;
                cpu.set_nz(cpu.y);
                break;
            case Op::Txa:
                cpu.a = cpu.x;
                cpu.set_nz(cpu.a);
                break;
            case Op::Tya:
                cpu.a = cpu.y;
                cpu.set_nz(cpu.a);
                break;
            case Op::Clc:
                cpu.c = false;
                break;
            case Op::Pha:
                stack.push_back(cpu.a);
                break;
            case Op::Pla:
                // An empty data stack gives 0.
                cpu.a = 0;
                if (!stack.empty()) {
                    cpu.a = stack.back();
                    stack.pop_back();
                }
                cpu.set_nz(cpu.a);
                break;
            case Op::Php:
                stack.push_back(cpu.status());
                break;
            case Op::Plp: {
                std::uint8_t p = 0;
                if (!stack.empty()) {
                    p = stack.back();
                    stack.pop_back();
                }
                cpu.set_status(p);
                break;
            }
            case Op::Jmp:
                next = operand;
                break;
            case Op::Jsr:
                // The return address is that of the next instruction; RTS adds nothing.
                ret.push_back(next);
                next = operand;
                break;
            case Op::Rts:
                if (ret.empty()) {
                    // The entry routine returned: the run is over, this step is not counted.
                    d.a = cpu.a;
                    d.x = cpu.x;
                    d.y = cpu.y;
                    d.n = cpu.n;
                    d.z = cpu.z;
                    d.c = cpu.c;
                    d.v = cpu.v;
                    d.pc = pc;
                    return steps;
                }
                next = ret.back();
                ret.pop_back();
                break;
            case Op::Beq:
                if (cpu.z) next = operand;
                break;
            case Op::Bne:
                if (!cpu.z) next = operand;
                break;
            case Op::Bpl:
                if (!cpu.n) next = operand;
                break;
            case Op::Bmi:
                if (cpu.n) next = operand;
                break;
            case Op::Bcc:
                if (!cpu.c) next = operand;
                break;
            case Op::Bcs:
                if (cpu.c) next = operand;
                break;
        }
        pc = next;
        ++steps;
    }
    d.a = cpu.a;
    d.x = cpu.x;
    d.y = cpu.y;
    d.n = cpu.n;
    d.z = cpu.z;
    d.c = cpu.c;
    d.v = cpu.v;
    d.pc = pc;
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
    const auto& image = data::game_data().ingame;
    morvi::check(image.size() == morvi::Mem64::size, "ingame.bin is 64K (checked on load)");
    Driver d(image);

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
