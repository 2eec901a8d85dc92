// The carried-over title music: its opcodes, its memory writes and the cycle-counting run.
#include "morvi/core/title_music.hpp"

#include <utility>

#include "detail/carried_run.hpp"
#include "morvi/base/internal_error.hpp"

namespace title_music {

namespace {

// The opcodes of the title music; no other byte is its code.
constexpr std::array<std::uint8_t, 63> opcodes{
    0xa9, 0xa5, 0xad, 0xbd, 0xb9, 0xb1,              // LDA # zp abs abs,X abs,Y (zp),Y
    0xa2, 0xae,                                      // LDX # abs
    0xa0, 0xa4, 0xac,                                // LDY # zp abs
    0x85, 0x8d, 0x9d, 0x99,                          // STA zp abs abs,X abs,Y
    0x8e,                                            // STX abs
    0x84, 0x8c,                                      // STY zp abs
    0x69, 0x65, 0x6d, 0x7d, 0x79,                    // ADC # zp abs abs,X abs,Y
    0xed, 0xfd,                                      // SBC abs abs,X
    0xc9, 0xc5, 0xcd, 0xdd,                          // CMP # zp abs abs,X
    0xe0, 0xec,                                      // CPX # abs
    0x29,                                            // AND #
    0x09, 0x0d, 0x1d,                                // ORA # abs abs,X
    0xe6, 0xee, 0xfe,                                // INC zp abs abs,X
    0xce, 0xde,                                      // DEC abs abs,X
    0x0a, 0x4a, 0x2a,                                // ASL A, LSR A, ROL A
    0xe8, 0xc8, 0xca, 0x88, 0xaa, 0xa8, 0x8a, 0x18,  // INX INY DEX DEY TAX TAY TXA CLC
    0x48, 0x68,                                      // PHA PLA
    0x4c, 0x20, 0x60, 0x40,                          // JMP JSR RTS RTI
    0xf0, 0xd0, 0x10, 0x30, 0x90, 0xb0,              // BEQ BNE BPL BMI BCC BCS
};

// The memory write at a given cycle of the run.
void write_at(TitleMusic& music, Addr address, std::uint8_t value, std::uint32_t cycle) {
    if ((address & 0xffe0) == 0xd400) {
        const auto reg = static_cast<std::uint8_t>(address & 0x1f);
        music.sid[reg] = value;
        music.writes.push_back({cycle, reg, value});
    } else if (address == cia1_timer_lo) {
        music.irq_latch = morvi::word(value, morvi::hi(music.irq_latch));
    } else if (address == cia1_timer_hi) {
        music.irq_latch = morvi::word(morvi::lo(music.irq_latch), value);
    } else if (address == cia2_timer_lo) {
        music.nmi_latch = morvi::word(value, morvi::hi(music.nmi_latch));
    } else if (address == cia2_timer_hi) {
        music.nmi_latch = morvi::word(morvi::lo(music.nmi_latch), value);
    }
    music.mem.set(address, value);
}

// The routine's side of a run: its memory, stacks and the cycle counter, kept in a local
// while it runs.
struct MusicMachine {
    static constexpr bool counts_cycles = true;
    TitleMusic& music;
    std::uint8_t* mem;
    std::vector<std::uint16_t>& ret;
    std::vector<std::uint8_t>& stack;
    std::uint32_t cycles;

    void write(Addr address, std::uint8_t value) {
        // Most writes are to the routine's own variables.
        if ((address & 0xf000) != 0xd000) {
            mem[address] = value;
            return;
        }
        write_at(music, address, value, cycles);
    }
    void add_cycles(unsigned count) { cycles += count; }
};

}  // namespace

std::shared_ptr<const Code> decode(const morvi::Mem64& verified_memory,
                                   std::span<const CodeRange> ranges) {
    return Code::decode(verified_memory, ranges, opcodes);
}

std::uint32_t run(TitleMusic& music) {
    morvi::check(music.code != nullptr, "the title music runs without its instructions");
    MusicMachine machine{music, music.mem.all().data(), music.ret, music.stack, music.cycles};
    carried::detail::Cpu cpu{music.a, music.x, music.y, music.n, music.z, music.c, music.v};
    Addr pc = music.pc;
    std::uint32_t steps = 0;
    const auto end = carried::detail::run(*music.code, machine, cpu, pc, step_cap, steps);
    if (end == carried::detail::RunEnd::Uncovered) music.stopped_at = pc;
    music.pc = pc;
    music.cycles = machine.cycles;
    music.a = cpu.a;
    music.x = cpu.x;
    music.y = cpu.y;
    music.n = cpu.n;
    music.z = cpu.z;
    music.c = cpu.c;
    music.v = cpu.v;
    return steps;
}

void write(TitleMusic& music, Addr address, std::uint8_t value) {
    write_at(music, address, value, music.cycles);
}

}  // namespace title_music

TitleMusic::TitleMusic(const morvi::Mem64& memory, std::shared_ptr<const title_music::Code> program)
    : mem(memory), code(std::move(program)) {
    morvi::check(code != nullptr, "the title music needs its instructions");
}
