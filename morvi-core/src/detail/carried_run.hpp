// The run loop of a carried-over routine: one dispatch per decoded instruction over the
// routine's own memory, with return and data stacks in place of page 1, no decimal mode and
// no I/O behaviour on reads. The routine's machine supplies the memory writes and, when it
// counts them, the cycles.
#pragma once

#include <cstdint>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mos6502.hpp"
#include "morvi/core/carried_code.hpp"

namespace carried::detail {

// The registers and flags of a run, kept in locals while it runs.
struct Cpu {
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    bool n = false;
    bool z = false;
    bool c = false;
    bool v = false;

    void set_nz(std::uint8_t value) {
        n = (value & 0x80) != 0;
        z = value == 0;
    }
    // Binary arithmetic; there is no decimal mode.
    void adc(std::uint8_t operand) {
        morvi::mos6502::take(*this, morvi::mos6502::adc(a, operand, c));
    }
    void sbc(std::uint8_t operand) {
        morvi::mos6502::take(*this, morvi::mos6502::sbc(a, operand, c));
    }
    void compare(std::uint8_t reg, std::uint8_t operand) {
        morvi::mos6502::take(*this, morvi::mos6502::compare(reg, operand));
    }
    // The flags as PHP pushes them: no B, and no D or I kept.
    std::uint8_t status() const { return morvi::mos6502::status_byte(*this, false); }
    void set_status(std::uint8_t p) { morvi::mos6502::set_status(*this, p); }
};

enum class RunEnd : std::uint8_t {
    Returned,   // RTS with an empty return stack, or RTI; pc stays on that instruction
    Uncovered,  // pc has no carried-over instruction
    StepEnd,    // `end` instructions ran
};

// A machine gives the loop:
//   static constexpr bool counts_cycles;
//   std::uint8_t* mem;                     the 64 KB memory
//   std::vector<std::uint16_t>& ret;       return stack of JSR
//   std::vector<std::uint8_t>& stack;      data stack of PHA and PHP
//   void write(Addr, std::uint8_t);        every memory write
//   void add_cycles(unsigned);             called only when counts_cycles
// A cycle-counting machine gets an instruction's cycles before any write that it makes.
template <class Machine>
RunEnd run(const Code& code, Machine& m, Cpu& cpu, Addr& pc, std::uint32_t end,
           std::uint32_t& steps) {
    std::uint8_t* const mem = m.mem;
    auto& ret = m.ret;
    auto& stack = m.stack;

    // Absolute indexed and (zp),Y reads cost a cycle more when the index carries into the
    // high byte.
    const auto read_indexed = [&](std::uint16_t base, std::uint8_t index) {
        if constexpr (Machine::counts_cycles) {
            if ((base & 0xff) + index > 0xff) m.add_cycles(1);
        }
        return mem[static_cast<Addr>(base + index)];
    };
    const auto indexed = [](std::uint16_t base, std::uint8_t index) {
        return static_cast<Addr>(base + index);
    };
    // The pointer's high byte comes from the next zero-page byte, as on the chip.
    const auto pointer = [&](std::uint16_t zp) {
        return morvi::word(mem[zp], mem[morvi::wrap8(zp + 1)]);
    };

    for (;;) {
        if (steps == end) return RunEnd::StepEnd;
        const Insn* insn = code.at(pc);
        if (insn == nullptr) return RunEnd::Uncovered;
        if constexpr (Machine::counts_cycles) m.add_cycles(insn->cycles);
        const std::uint16_t operand = insn->operand;
        Addr next = insn->next;
        // Taken branches cost 2 more, and 3 more when they land on another page than the
        // instruction after them.
        const auto branch = [&](bool taken) {
            if (!taken) return;
            if constexpr (Machine::counts_cycles) {
                m.add_cycles((operand & 0xff00) != (next & 0xff00) ? 3 : 2);
            }
            next = operand;
        };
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
                cpu.a = read_indexed(operand, cpu.x);
                cpu.set_nz(cpu.a);
                break;
            case Op::LdaAbsY:
                cpu.a = read_indexed(operand, cpu.y);
                cpu.set_nz(cpu.a);
                break;
            case Op::LdaIndY:
                cpu.a = read_indexed(pointer(operand), cpu.y);
                cpu.set_nz(cpu.a);
                break;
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
            case Op::LdyZp:
            case Op::LdyAbs:
                cpu.y = mem[operand];
                cpu.set_nz(cpu.y);
                break;
            case Op::LdyAbsX:
                cpu.y = read_indexed(operand, cpu.x);
                cpu.set_nz(cpu.y);
                break;
            case Op::StaZp:
            case Op::StaAbs:
                m.write(operand, cpu.a);
                break;
            case Op::StaAbsX:
                m.write(indexed(operand, cpu.x), cpu.a);
                break;
            case Op::StaAbsY:
                m.write(indexed(operand, cpu.y), cpu.a);
                break;
            case Op::StxZp:
            case Op::StxAbs:
                m.write(operand, cpu.x);
                break;
            case Op::StyZp:
            case Op::StyAbs:
                m.write(operand, cpu.y);
                break;
            case Op::AdcImm:
                cpu.adc(static_cast<std::uint8_t>(operand));
                break;
            case Op::AdcZp:
            case Op::AdcAbs:
                cpu.adc(mem[operand]);
                break;
            case Op::AdcAbsX:
                cpu.adc(read_indexed(operand, cpu.x));
                break;
            case Op::AdcAbsY:
                cpu.adc(read_indexed(operand, cpu.y));
                break;
            case Op::SbcAbs:
                cpu.sbc(mem[operand]);
                break;
            case Op::SbcAbsX:
                cpu.sbc(read_indexed(operand, cpu.x));
                break;
            case Op::CmpImm:
                cpu.compare(cpu.a, static_cast<std::uint8_t>(operand));
                break;
            case Op::CmpZp:
            case Op::CmpAbs:
                cpu.compare(cpu.a, mem[operand]);
                break;
            case Op::CmpAbsX:
                cpu.compare(cpu.a, read_indexed(operand, cpu.x));
                break;
            case Op::CpxImm:
                cpu.compare(cpu.x, static_cast<std::uint8_t>(operand));
                break;
            case Op::CpxAbs:
                cpu.compare(cpu.x, mem[operand]);
                break;
            case Op::AndImm:
                cpu.a = static_cast<std::uint8_t>(cpu.a & operand);
                cpu.set_nz(cpu.a);
                break;
            case Op::OraImm:
                cpu.a = static_cast<std::uint8_t>(cpu.a | operand);
                cpu.set_nz(cpu.a);
                break;
            case Op::OraAbs:
                cpu.a = static_cast<std::uint8_t>(cpu.a | mem[operand]);
                cpu.set_nz(cpu.a);
                break;
            case Op::OraAbsX:
                cpu.a = static_cast<std::uint8_t>(cpu.a | read_indexed(operand, cpu.x));
                cpu.set_nz(cpu.a);
                break;
            case Op::IncZp:
            case Op::IncAbs: {
                const std::uint8_t value = morvi::wrap8(mem[operand] + 1);
                m.write(operand, value);
                cpu.set_nz(value);
                break;
            }
            case Op::IncAbsX: {
                const Addr address = indexed(operand, cpu.x);
                const std::uint8_t value = morvi::wrap8(mem[address] + 1);
                m.write(address, value);
                cpu.set_nz(value);
                break;
            }
            case Op::DecAbs: {
                const std::uint8_t value = morvi::wrap8(mem[operand] - 1);
                m.write(operand, value);
                cpu.set_nz(value);
                break;
            }
            case Op::DecAbsX: {
                const Addr address = indexed(operand, cpu.x);
                const std::uint8_t value = morvi::wrap8(mem[address] - 1);
                m.write(address, value);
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
            case Op::RolA: {
                const bool carry_in = cpu.c;
                cpu.c = (cpu.a & 0x80) != 0;
                cpu.a = morvi::wrap8((cpu.a << 1) | (carry_in ? 1 : 0));
                cpu.set_nz(cpu.a);
                break;
            }
            case Op::Inx:
                cpu.x = morvi::wrap8(cpu.x + 1);
                cpu.set_nz(cpu.x);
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
                // The entry routine returned: the run is over, this step is not counted.
                if (ret.empty()) return RunEnd::Returned;
                next = ret.back();
                ret.pop_back();
                break;
            case Op::Rti:
                // An interrupt routine's end: nothing is popped, the run is over.
                return RunEnd::Returned;
            case Op::Beq:
                branch(cpu.z);
                break;
            case Op::Bne:
                branch(!cpu.z);
                break;
            case Op::Bpl:
                branch(!cpu.n);
                break;
            case Op::Bmi:
                branch(cpu.n);
                break;
            case Op::Bcc:
                branch(!cpu.c);
                break;
            case Op::Bcs:
                branch(cpu.c);
                break;
        }
        pc = next;
        ++steps;
    }
}

}  // namespace carried::detail
