// The runner's 6502: the single step and its helpers around the shared instruction step.
#include "morvi/module/cpu.hpp"

#include <fmt/format.h>

#include "detail/cpu_execute.hpp"

std::string Jam::text() const {
    return fmt::format("CPU jam (opcode {:02X}) at ${:04X}", opcode, address);
}

std::uint8_t Cpu::status(bool brk) const {
    return static_cast<std::uint8_t>((n ? 0x80 : 0) | (v ? 0x40 : 0) | 0x20 | (brk ? 0x10 : 0) |
                                     (d ? 0x08 : 0) | (i ? 0x04 : 0) | (z ? 0x02 : 0) |
                                     (c ? 0x01 : 0));
}

void Cpu::set_status(std::uint8_t p) {
    n = (p & 0x80) != 0;
    v = (p & 0x40) != 0;
    d = (p & 0x08) != 0;
    i = (p & 0x04) != 0;
    z = (p & 0x02) != 0;
    c = (p & 0x01) != 0;
}

namespace cpu {

void adc(Cpu& cpu, std::uint8_t operand) {
    cpu_detail::add_with_carry(cpu.a, {cpu.c, cpu.z, cpu.v, cpu.n}, cpu.d, operand);
}

void sbc(Cpu& cpu, std::uint8_t operand) {
    cpu_detail::subtract_with_borrow(cpu.a, {cpu.c, cpu.z, cpu.v, cpu.n}, cpu.d, operand);
}

}  // namespace cpu

// Flattened: the instruction's helpers are all inlined.
[[gnu::flatten]] std::optional<Jam> Cpu::step(Machine& machine) {
    cpu_detail::Core core(*this, machine);
    const int jam = core.step();
    core.store(*this);
    if (jam < 0) [[likely]] return std::nullopt;
    return Jam{static_cast<std::uint8_t>(jam), pc};
}
