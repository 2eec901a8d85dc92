// Preparing a new screen: its variables, tables, sprite blocks and interrupt.
#include "morvi/engine_c/screens.hpp"

#include <fmt/format.h>

#include <array>

#include "detail/addr.hpp"
#include "detail/memory_names.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using ram::at;

// Each sprite block is 64 bytes: 21 rows of three bytes fill offsets 0 to 62, and offset 63 holds
// the block's flag byte.
constexpr int block_size = 64;
constexpr int block_rows = 21;
// In the flag byte, bit 0 marks a hires block (one bit per pixel) and bit 7 marks the last block
// of the run.
constexpr int flag_byte = 63;
// Blocks that have gone round the whole memory without a last block never end.
constexpr int most_blocks = 0x10000 / block_size;

// Offset of the SID volume register in the music's SID copy; writing 0 there silences the sound.
constexpr std::size_t sid_volume = 0x18;

void fill(EngineCMachine& m, Addr first, int count, std::uint8_t value) {
    for (int i = 0; i < count; ++i) m.set_ram(at(first, i), value);
}

// A byte of a sprite line read right to left: eight pixels (hires) or four pixel pairs.
std::uint8_t mirror_byte(std::uint8_t b, bool hires) {
    // For example, hires 0x01 becomes 0x80, while multicolour 0x03 becomes 0xC0, so each two-bit
    // pixel pair keeps its colour.
    int out = 0;
    if (hires) {
        for (int i = 0; i < 8; ++i) out |= ((b >> i) & 1) << (7 - i);
    } else {
        for (int i = 0; i < 4; ++i) out |= ((b >> (2 * i)) & 3) << (6 - 2 * i);
    }
    return static_cast<std::uint8_t>(out);
}

void fail_unending_blocks(EngineCMachine& m, Addr first) {
    // Only the first failure is recorded; a later one leaves the earlier message in place.
    if (!m.failure) {
        m.failure = fmt::format("the sprite blocks from ${:04X} have no last block", first);
    }
}

}  // namespace

namespace screens {

void reset_for_screen(EngineCMachine& machine) {
    for (const Addr a :
         {addr::prize_gate_0201, addr::multi_prize_0202, addr::effect_request_00d5}) {
        machine.set_ram(a, 0xff);
    }
    machine.set_ram(addr::xor_base_009f, 0xc3);
    fill(machine, addr::variables_02d3, 14, 0);
    fill(machine, addr::variables_0029, 113, 0);
    fill(machine, addr::player_vars_0014, 12, 0);
    // Writing 0 to the VIC's interrupt enable stops raster interrupts until a new handler is
    // installed.
    machine.vic[vic_reg::irq_enable_d01a] = 0;
    machine.vic[vic_reg::border_d020] = 0;
    machine.vic[vic_reg::background_d021] = 0;
    machine.music.sid[sid_volume] = 0;
}

int mirror_sprites(EngineCMachine& machine) {
    Addr source = addr::sprite_blocks_ed00;
    Addr destination = addr::mirrored_blocks_f540;
    std::array<std::uint8_t, 3> first_row{};
    // A run ends with the block whose flag has bit 7 set. The returned count includes that block,
    // and the destination's flag bytes are never written.
    for (int count = 1; count <= most_blocks; ++count) {
        const std::uint8_t flag = machine.ram(at(source, flag_byte));
        const bool hires = (flag & 0x01) != 0;
        for (int row = 0; row < block_rows; ++row) {
            for (int j = 0; j < 3; ++j) {
                // The row's bytes are taken in reverse order (j=0 reads byte 2), and each byte is
                // mirrored, so the whole 24-pixel row reads right to left.
                const std::uint8_t b = mirror_byte(machine.ram(at(source, 3 * row + 2 - j)), hires);
                machine.set_ram(at(destination, 3 * row + j), b);
                if (row == 0) first_row[static_cast<std::size_t>(j)] = b;
            }
        }
        source = at(source, block_size);
        destination = at(destination, block_size);
        if (flag & 0x80) {
            for (int j = 0; j < 3; ++j) {
                machine.set_ram(at(addr::mirrored_row_00de, j),
                                first_row[static_cast<std::size_t>(j)]);
            }
            // Both pointers are saved after the advance, so each points one block past the last
            // block handled.
            machine.set_ram_word(addr::pointer_0002, source);
            machine.set_ram_word(addr::text_pointer_0004, destination);
            return count;
        }
    }
    // No flag with bit 7 was found in 1024 blocks, which is the whole 64K address space. The
    // failure is recorded and the full count is returned.
    fail_unending_blocks(machine, addr::sprite_blocks_ed00);
    return most_blocks;
}

int swap_sprite_blocks(EngineCMachine& machine) {
    Addr a = addr::sprite_blocks_ed00;
    Addr b = addr::spare_blocks_b5c0;
    for (int count = 1; count <= most_blocks; ++count) {
        const std::uint8_t flag = machine.ram(at(b, flag_byte));
        // Only the 63 pixel bytes are exchanged, so each area keeps its own flag bytes, and the
        // end of the run is decided by the spare area's flags.
        for (int i = 0; i < flag_byte; ++i) {
            const std::uint8_t t = machine.ram(at(a, i));
            machine.set_ram(at(a, i), machine.ram(at(b, i)));
            machine.set_ram(at(b, i), t);
        }
        a = at(a, block_size);
        b = at(b, block_size);
        if (flag & 0x80) {
            machine.set_ram_word(addr::pointer_0002, a);
            machine.set_ram_word(addr::text_pointer_0004, b);
            return count;
        }
    }
    fail_unending_blocks(machine, addr::spare_blocks_b5c0);
    return most_blocks;
}

void clear_tables(EngineCMachine& machine, Addr start, Addr n) {
    fill(machine, start, 124, 0);
    fill(machine, at(n, 4), 43, 0);
}

void install_game_irq(EngineCMachine& machine) {
    constexpr std::uint8_t kernal_out = 0x35;
    constexpr std::uint8_t game_irq_line = 252;
    // The value 0x35 maps the BASIC and KERNAL ROMs out, so the vectors written at $FFFA and $FFFE
    // land in RAM.
    machine.set_ram(addr::cpu_port_0001, kernal_out);
    machine.set_ram(addr::next_line_32e8, 0x41);
    machine.set_ram(addr::next_low_32ed, morvi::lo(addr::top_irq_3488));
    machine.set_ram(addr::next_high_32f2, morvi::hi(addr::top_irq_3488));
    machine.set_ram_word(addr::nmi_vector_fffa, addr::intro_call_1d10);
    machine.set_ram_word(addr::irq_vector_fffe, addr::game_irq_32dc);
    machine.vic[vic_reg::compare_d012] = game_irq_line;
}

}  // namespace screens

}  // namespace engine_c
