// The runner's 6502: the single step and its helpers around the shared instruction step.
#include "morvi/module/cpu.hpp"

#include <fmt/format.h>

#include "detail/cpu_execute.hpp"
#include "morvi/base/mos6502.hpp"

std::string Jam::text() const {
    return fmt::format("CPU jam (opcode {:02X}) at ${:04X}", opcode, address);
}

std::uint8_t Cpu::status(bool brk) const { return morvi::mos6502::status_byte(*this, brk); }

void Cpu::set_status(std::uint8_t p) { morvi::mos6502::set_status(*this, p); }

namespace cpu {

void adc(Cpu& cpu, std::uint8_t operand) {
    morvi::mos6502::take(cpu, morvi::mos6502::adc(cpu.a, operand, cpu.c, cpu.d));
}

void sbc(Cpu& cpu, std::uint8_t operand) {
    morvi::mos6502::take(cpu, morvi::mos6502::sbc(cpu.a, operand, cpu.c, cpu.d));
}

}  // namespace cpu

// Flattened: the instruction's helpers are all inlined.
MORVI_FLATTEN_STEP std::optional<Jam> Cpu::step(Machine& machine) {
    cpu_detail::Core core(*this, machine);
    const int jam = core.step();
    core.store(*this);
    if (jam < 0) [[likely]]
        return std::nullopt;
    return Jam{static_cast<std::uint8_t>(jam), pc};
}
