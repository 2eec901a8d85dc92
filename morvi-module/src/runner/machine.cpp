// The runner machine's memory map: the processor port, the BASIC vectors and the I/O area,
// and the frame interrupt. The chips are derived from the cycle counter: nothing is clocked,
// interrupt flags always read as pending, and reading I/O has no side effect besides the
// count of keyboard scans.
#include <string>

#include "detail/runner_addr.hpp"
#include "morvi/module/cpu.hpp"
#include "morvi/module/runner.hpp"

using morvi::Addr;

namespace {

constexpr std::uint64_t cycles_per_line = 63;
constexpr unsigned lines_per_frame = 312;
constexpr std::uint64_t frame_cycles = cycles_per_line * lines_per_frame;
// The serial bus lines that the computer drives: ATN, CLOCK and DATA out.
constexpr std::uint8_t serial_out_lines = 0x38;
// Bus toggles that no KERNAL call explains; from then on the disk takes its own loader.
constexpr std::uint32_t fast_loader_toggles = 47;

// BASIC's cold and warm start vectors at $A000-$A003.
constexpr std::array<std::uint8_t, 4> basic_vectors{0x94, 0xe3, 0x7b, 0xe3};

// The registers that the model answers.
constexpr Addr port_direction_register = 0x0000;
constexpr Addr port_register = 0x0001;
constexpr Addr io_start = 0xd000;
constexpr Addr io_end = 0xdfff;
constexpr Addr vic_control = 0xd011;  // bit 7: bit 8 of the raster line
constexpr Addr vic_raster = 0xd012;
constexpr Addr vic_irq_flags = 0xd019;
constexpr Addr vic_sprite_sprite = 0xd01e;
constexpr Addr vic_sprite_data = 0xd01f;
constexpr Addr vic_colours_start = 0xd020;  // border to sprite colour 7: four bits each
constexpr Addr vic_colours_end = 0xd02e;
constexpr Addr vic_end = 0xd3ff;  // the 64 registers repeat every 64 bytes
constexpr Addr cia1_port_a = 0xdc00;
constexpr Addr cia1_port_b = 0xdc01;
constexpr Addr cia1_timers = 0xdc04;  // timer A and B, low and high: $DC04-$DC07
constexpr Addr cia1_irq_control = 0xdc0d;
constexpr Addr cia2_port_a = 0xdd00;
constexpr Addr cia2_timers = 0xdd04;
constexpr Addr cia2_irq_control = 0xdd0d;
constexpr Addr cia_end = 0xddff;
constexpr std::uint8_t raster_irq_enable = 0x1a;  // VIC register index

std::uint8_t keyboard_rows(const Machine& m) {
    std::uint8_t rows = 0xff;
    for (const auto& key : m.held_keys) {
        if (((m.keyboard_columns >> (key.column & 7)) & 1) == 0) {
            rows = static_cast<std::uint8_t>(rows & ~(1u << (key.row & 7)));
        }
    }
    return rows;
}

}  // namespace

void Machine::mark_written(Addr start, std::size_t count) {
    if (count == 0) return;
    constexpr unsigned line_shift = 6;
    const std::size_t last = (start + count - 1) >> line_shift;
    for (std::size_t line = start >> line_shift; line <= last; ++line) {
        written_lines[line >> 6] |= std::uint64_t{1} << (line & 63);
    }
}

unsigned Machine::raster_line() const {
    return static_cast<unsigned>((cycles / cycles_per_line) % lines_per_frame);
}

std::uint8_t Machine::read_mapped(Addr address) {
    if (address == port_direction_register) return port_direction;
    if (address == port_register) return port;
    if (address >= io_start && address <= io_end && io_visible()) {
        if (address == vic_control) {
            return static_cast<std::uint8_t>(0x1b | ((raster_line() & 0x100) != 0 ? 0x80 : 0));
        }
        if (address == vic_raster) return static_cast<std::uint8_t>(raster_line() & 0xff);
        if (address == vic_irq_flags) return 0xf1;
        if (address == vic_sprite_sprite || address == vic_sprite_data) return 0;
        if (address >= vic_colours_start && address <= vic_colours_end) {
            return static_cast<std::uint8_t>(vic[address & 0x2f] | 0xf0);
        }
        if (address <= vic_end) return vic[address & 0x3f];
        if (address == cia1_port_a) return static_cast<std::uint8_t>(~joystick_port2);
        if (address == cia1_port_b) {
            ++keyboard_scans;
            return static_cast<std::uint8_t>(keyboard_rows(*this) & ~joystick_port1);
        }
        if ((address >= cia1_timers && address <= cia1_timers + 3) ||
            (address >= cia2_timers && address <= cia2_timers + 3)) {
            return static_cast<std::uint8_t>((cycles / 16) & 0xff);
        }
        if (address == cia1_irq_control || address == cia2_irq_control) return 3;
        if (address == cia2_port_a) return static_cast<std::uint8_t>(serial_port | 0xc0);
        if (address >= cia1_port_a && address <= cia_end) return 0;
        // SID, colour RAM and the expansion area.
        return 0xff;
    }
    if (address >= addr::basic_rom && address < addr::basic_rom + basic_vectors.size() &&
        basic_visible()) {
        return basic_vectors[address - addr::basic_rom];
    }
    return ram[address];
}

void Machine::write_mapped(Addr address, std::uint8_t value) {
    if (address == port_direction_register) {
        port_direction = value;
        poke(address, value);
        return;
    }
    if (address == port_register) {
        port = value;
        poke(address, value);
        return;
    }
    if (address < io_start || address > io_end || !io_visible()) {
        poke(address, value);
        return;
    }
    if (address <= vic_end) {
        vic[address & 0x3f] = value;
    } else if (address == cia1_port_a) {
        keyboard_columns = value;
    } else if (address == cia1_irq_control) {
        const auto bits = static_cast<std::uint8_t>(value & 0x1f);
        cia1_irq_mask = (value & 0x80) != 0 ? static_cast<std::uint8_t>(cia1_irq_mask | bits)
                                            : static_cast<std::uint8_t>(cia1_irq_mask & ~bits);
    } else if (address == cia2_port_a) {
        // The KERNAL's serial routines are never run, so any toggling of the bus comes from the
        // program's own loader.
        if (((value ^ serial_port) & serial_out_lines) != 0) {
            ++serial_toggles;
            if (serial_toggles > fast_loader_toggles && !error) {
                error = std::string(runner::fast_loader_text);
            }
        }
        serial_port = value;
    }
}

namespace runner {

void frame_interrupt(Machine& m, Cpu& cpu) {
    if (cpu.i || cpu.cycles < m.next_irq) return;
    m.next_irq = cpu.cycles + frame_cycles;
    const bool raster_enabled = (m.vic[raster_irq_enable] & 1) != 0;
    if (!raster_enabled && (m.cia1_irq_mask & 3) == 0) return;
    const auto push = [&](std::uint8_t v) {
        m.poke(static_cast<Addr>(addr::stack_page | cpu.sp), v);
        cpu.sp = morvi::wrap8(cpu.sp - 1);
    };
    push(morvi::hi(cpu.pc));
    push(morvi::lo(cpu.pc));
    push(cpu.status(false));
    cpu.i = true;
    Addr vector = addr::hardware_irq_vector;
    if (m.kernal_visible()) {
        // As the KERNAL's interrupt entry does before it jumps through $0314.
        push(cpu.a);
        push(cpu.x);
        push(cpu.y);
        vector = addr::irq_vector;
    }
    cpu.pc = morvi::word(m.ram[vector], m.ram[static_cast<Addr>(vector + 1)]);
}

}  // namespace runner
