// The raster chains' interrupt routines as native ports.
#include "morvi/engine_c/chain.hpp"

#include "detail/addr.hpp"
#include "detail/memory_names.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/player.hpp"
#include "morvi/engine_c/scroll.hpp"
#include "morvi/engine_c/sprites.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::wrap8;
using ram::at;

// Lines per frame; logged line numbers are reduced modulo this, so a write computed past the
// frame's end is logged early in the next frame.
constexpr int frame_lines = 312;

// The routines' entries.
constexpr Addr top_vector = 0x3488;
constexpr Addr top_rows_vector = 0x30a4;
constexpr Addr playfield_vector = 0x31f4;
constexpr Addr player_sprites_vector = 0x32b4;
constexpr Addr sprite_reuse_vector = 0x3183;
constexpr Addr game_vector = 0x32dc;
constexpr Addr screens_vector = 0x5098;
constexpr Addr bands_vector = 0x2f54;
constexpr Addr scroller_vector = 0x2fc8;

constexpr std::uint8_t top_rows_line = 66;
constexpr std::uint8_t playfield_line = 90;
constexpr std::uint8_t game_line = 251;
constexpr std::uint8_t reuse_game_line = 252;
constexpr std::uint8_t last_reuse_line = 249;  // a re-use from here on hands over to $32DC
constexpr int sprite_height = 21;

// For example, a computed line of 320 is logged as 8.
std::uint16_t wrapped_line(int line) { return static_cast<std::uint16_t>(line % frame_lines); }

// A register write that the port logs itself, at the line where it takes effect.
void write_logged(EngineCMachine& m, std::size_t reg, std::uint8_t value, int line) {
    m.vic[reg] = value;
    // The log keeps the wrapped line, the register index narrowed to a byte and the value, so the
    // change is recorded at the line passed in rather than at the interrupt's own line.
    m.vic_log.push_back({wrapped_line(line), static_cast<std::uint8_t>(reg), value});
}

// The next interrupt after the player's sprites: a sprite re-use further down, or the
// in-game routine at the bottom.
void next_after_player(EngineCMachine& m) {
    const std::uint8_t reuse_line = m.ram(addr::reuse_line_0063);
    if (m.ram(addr::pair_first_0061) != 0 && reuse_line < last_reuse_line) {
        sprites::set_next_irq(m, reuse_line, sprite_reuse_vector);
    } else {
        sprites::set_next_irq(m, game_line, game_vector);
    }
}

// One step of the text scrollers: the row moves a place left and `code` enters at its end.
void shift_row_left(EngineCMachine& m, Addr row) {
    // Copies columns 1..39 into 0..38 in ascending order, so each cell is read before it is
    // overwritten. Column 39 keeps its old code until the caller stores one.
    for (int c = 0; c < 39; ++c) m.set_ram(at(row, c), m.ram(at(row, c + 1)));
}

}  // namespace

namespace frame {

void colour_bar(EngineCMachine& machine, Addr table, int count, int first_line) {
    machine.set_ram_word(addr::colour_table_002a, table);
    int line = first_line;
    for (int k = count; k >= 1; --k) {
        const std::uint8_t c = machine.ram(at(table, k - 1));
        write_logged(machine, vic_reg::background_d021, c, line + 1);
        machine.colour_log.push_back(
            {static_cast<std::uint16_t>(line), static_cast<std::uint8_t>(c & 0x0f)});
        ++line;
    }
}

void top_irq(EngineCMachine& machine) {
    constexpr std::uint16_t top_line = 65;
    machine.sprites.step_line(top_line, machine.vic, machine.music.mem);
    machine.raster_line = top_line;
    sprites::set_next_irq(machine, top_rows_line, top_rows_vector);
}

void top_rows_irq(EngineCMachine& machine) {
    auto& m = machine;
    // The backdrop scroll byte is halved for this band, so 14 gives 7.
    m.vic[vic_reg::control2_d016] =
        static_cast<std::uint8_t>(m.ram(addr::backdrop_scroll_0068) >> 1);
    sprites::set_next_irq(m, playfield_line, playfield_vector);
    m.vic[vic_reg::background1_d022] = m.ram(addr::stage_colour_010a);
    m.vic[vic_reg::background2_d023] = m.ram(addr::stage_colour_010b);
    // The block slots step here, except in the frame after a coarse scroll.
    if (morvi::as_signed(m.ram(addr::coarse_0014)) <= 0 && !(m.ram(addr::inactive_0020) & 0x80)) {
        scroll::step_bump_slot(m);
        scroll::step_break_slot(m);
        scroll::step_prize_slot(m);
        scroll::step_bump_slot(m);
        m.set_ram(addr::stack_moved_00ff, 0);
        scroll::step_crumble_slot(m);
        scroll::step_crumble_slot(m);
    }
}

void playfield_irq(EngineCMachine& machine) {
    auto& m = machine;
    m.vic[vic_reg::control2_d016] = static_cast<std::uint8_t>(m.ram(addr::fine_scroll_0067) | 0x10);
    bool placed_later = false;
    if (m.ram(addr::prize_shown_0094) != 0) {
        const std::uint8_t y = m.ram(addr::player_y_0079);
        if (y > 95) {
            // The player stands low: its sprites are placed by an interrupt just above it.
            sprites::set_next_irq(m, wrap8(y - 4), player_sprites_vector);
            placed_later = true;
        } else {
            sprites::place_player(m);
        }
    }
    // When placement is deferred, player_sprites_irq arms the follow-on interrupt itself. Arming
    // it here as well would replace the deferred one.
    if (!placed_later) next_after_player(m);
    scroll::scroll_handler(m);
}

// Finishes the deferred path that playfield_irq chose: it places the sprites and then arms the
// re-use or in-game interrupt.
void player_sprites_irq(EngineCMachine& machine) {
    sprites::place_player(machine);
    next_after_player(machine);
}

void sprite_reuse_irq(EngineCMachine& machine) {
    auto& m = machine;
    // The re-used sprite moves down a sprite's height once the beam has passed it.
    const std::uint8_t n = m.ram(addr::pair_second_0062);
    if (n != 0) {
        const std::uint8_t r = wrap8(n + 1);
        const std::uint8_t e = m.ram(addr::reuse_line_0063);
        std::uint8_t y = m.vic_register(r);
        // The register after index n moves down 21 lines only if it sits above the re-use line and
        // within 21 of it. If it then lies 0 to 2 lines at or below that line, the line is pulled
        // up 3, so y 211 with e 210 sets e to 207.
        if (y < e && e - y <= sprite_height) {
            y = wrap8(y + sprite_height);
            m.set_vic_register(r, y);
        }
        if (y >= e && y - e <= 2) m.set_ram(addr::reuse_line_0063, wrap8(e - 3));
    }
    const std::uint8_t r2 = wrap8(m.ram(addr::pair_top_0030) + 1);
    const std::uint8_t y2 = m.vic_register(r2);
    m.set_vic_register(r2, wrap8(y2 + sprite_height));
    // The next re-use comes 21 lines lower, or 22 if the second register was at 235 or more. For
    // example, 230 becomes 251, which hands over to the game routine at 252 and resets the re-use
    // line to its first value. The v >= 256 test catches sums such as 261 that wrap to a small
    // line.
    const int v = m.ram(addr::reuse_line_0063) + sprite_height + (y2 >= 235 ? 1 : 0);
    m.set_ram(addr::reuse_line_0063, wrap8(v));
    if (v >= 256 || wrap8(v) >= last_reuse_line) {
        m.set_ram_word(addr::irq_vector_fffe, game_vector);
        m.set_ram(addr::reuse_line_0063, m.ram(addr::reuse_first_line_0064));
        m.vic[vic_reg::compare_d012] = reuse_game_line;
    } else {
        m.vic[vic_reg::compare_d012] = wrap8(v);
    }
}

// band_switch cycles 2, 1, 0, and each field of the table is a three-entry array indexed by it.
// The next compare line sits at +0, and the bar table's address is built from the bytes at +3 and
// +6.
void screens_irq(EngineCMachine& machine) {
    auto& m = machine;
    const int line = m.raster_line;
    const std::uint8_t c = m.ram(addr::band_switch_0028);
    const Addr b = at(addr::screens_lines_508b, c);
    m.vic[vic_reg::compare_d012] = m.ram(b);
    colour_bar(m, morvi::word(m.ram(at(b, 3)), m.ram(at(b, 6))), 8, line + 1);
    // When the switch is 1 or 2, the second colour and a flash colour are set nine lines down,
    // after the eight-line bar, and the routine returns. The frame's work is left to the pass
    // where the switch is 0.
    if (c != 0) {
        write_logged(m, vic_reg::background1_d022, m.ram(at(b, 10)), line + 9);
        m.set_ram(addr::band_switch_0028, wrap8(c - 1));
        const std::uint8_t index = wrap8(m.ram(at(b, 8)) + m.ram(addr::colour_phase_0046));
        write_logged(m, vic_reg::background_d021, m.ram(at(addr::flash_colours_4c5b, index)),
                     line + 9);
        m.irq_vic_dirty = true;
        return;
    }

    // The third interrupt of the cycle does the frame's work.
    m.set_ram(addr::band_switch_0028, 2);
    // The delay counts 3, 2, 1, 0 and then reloads 4 when it drops below zero, stepping the phase
    // down each time. So the phase changes once every five frame passes and wraps from 0 to 13.
    std::uint8_t delay = wrap8(m.ram(addr::colour_delay_0047) - 1);
    if (delay & 0x80) {
        delay = 4;
        std::uint8_t phase = wrap8(m.ram(addr::colour_phase_0046) - 1);
        if (phase & 0x80) phase = 13;
        m.set_ram(addr::colour_phase_0046, phase);
    }
    m.set_ram(addr::colour_delay_0047, delay);
    scroll::animate_charset(m);
    music::call_driver(m.music, music::play_entry, 0);
    const std::uint8_t countdown = m.ram(addr::repeat_004b);
    // The countdown stops once bit 7 is set, so starting from 1 it goes to 0, then 255, and then
    // stays.
    if (!(countdown & 0x80)) m.set_ram(addr::repeat_004b, wrap8(countdown - 1));

    // The selection mark under the chosen one of twelve places.
    constexpr std::size_t marks = 983;
    const std::uint8_t selected = m.ram(addr::entry_cursor_0048);
    // Colour cells 983..994 get 6 under the selected place and 0 elsewhere. A cursor of 12 or more
    // clears all twelve.
    for (std::uint8_t i = 0; i < 12; ++i) m.colour_ram[marks + i] = selected == i ? 6 : 0;

    // The picture strip rolls its glyph two lines on.
    if (m.ram(addr::glyph_roll_0044) != 0) {
        const std::uint8_t position = m.ram(addr::strip_position_0045);
        // A positive roll starts from the stored position, while a negative one backs up four
        // first. From position 16 the eight bytes come from offsets 10..17, and the position
        // becomes 18. It stops when the new position is a multiple of 8, so 16 takes four passes
        // to reach 24.
        const std::uint8_t s =
            morvi::as_signed(m.ram(addr::glyph_roll_0044)) <= 0 ? wrap8(position - 4) : position;
        const std::uint8_t next = wrap8(s + 2);
        m.set_ram(addr::strip_position_0045, next);
        for (int r = 0; r < 8; ++r) {
            const std::uint8_t x = wrap8(s + 2 - 8 + r);
            const Addr source = (x & 0x80) ? m.ram_word(addr::strip_source_0042)
                                           : m.ram_word(addr::strip_source_003f);
            m.set_ram(at(addr::strip_glyph_c178, r), m.ram(at(source, x)));
        }
        // Each rolling pass also stores 47 in the name cell at the cursor.
        m.set_ram(at(addr::name_cells_cbd7, selected), 47);
        if (next % 8 == 0) m.set_ram(addr::glyph_roll_0044, 0);
    }

    // The frame counter, most significant byte first.
    for (int i = 2; i >= 0; --i) {
        const std::uint8_t v = wrap8(m.ram(at(addr::frame_count_00a0, i)) + 1);
        m.set_ram(at(addr::frame_count_00a0, i), v);
        if (v != 0) break;
    }
    m.set_ram(addr::key_00cb, m.key_code);
    m.set_ram(addr::key_00c5, m.key_code);
    m.irq_vic_dirty = true;
}

// Three groups each repeat their eight-byte slice of band colours, in reverse, as many times as
// their count says. Line tracking runs across all groups, so every run pushes later bars eight
// lines down.
void bands_irq(EngineCMachine& machine) {
    auto& m = machine;
    const int start = m.raster_line;
    int line = start + 1;
    int runs = 0;
    for (int g = 0; g < 3; ++g) {
        const Addr counter = at(addr::band_runs_00e1, g);
        m.set_ram(counter, m.ram(at(addr::band_counts_cbf4, g)));
        const Addr colours = at(addr::band_colours_1878, 8 * g);
        // Kept: a count of 0 runs the group 256 times, as the edition's loop counts.
        for (;;) {
            m.set_ram_word(addr::colour_table_002a, colours);
            for (int j = 0; j < 8; ++j) {
                const std::uint8_t c = m.ram(at(colours, 7 - j));
                write_logged(m, vic_reg::background_d021, c, line + 1);
                m.colour_log.push_back(
                    {static_cast<std::uint16_t>(line), static_cast<std::uint8_t>(c & 0x0f)});
                ++line;
            }
            ++runs;
            const std::uint8_t left = m.ram(counter);
            m.set_ram(counter, wrap8(left - 1));
            if (left == 1) break;
        }
    }
    scroll::animate_charset(m);
    music::call_driver(m.music, music::play_entry, 0);
    player::read_joystick(m);
    const int after = start + 21 + 8 * runs;
    write_logged(m, vic_reg::background_d021, 0, after);
    write_logged(m, vic_reg::control_d011, m.ram(addr::display_shadow_00d7), after);
    m.irq_vic_dirty = true;
}

// band_switch again cycles 2, 1, 0. Switch 2 and switch 1 draw nine-colour bars from offsets 0 and
// 9, and switch 0 draws eight from offset 18, then scrolls the text. The register writes land ten
// lines below the interrupt.
void scroller_irq(EngineCMachine& machine) {
    auto& m = machine;
    const int line = m.raster_line;
    const std::uint8_t c = m.ram(addr::band_switch_0028);
    const Addr b = at(addr::scroller_lines_309b, c);
    m.vic[vic_reg::compare_d012] = m.ram(b);
    m.set_ram(addr::scroller_2fef, m.ram(at(b, 3)));
    m.set_ram(addr::scroller_2ff0, m.ram(at(b, 6)));
    m.set_ram(addr::band_switch_0028, c == 0 ? 2 : wrap8(c - 1));
    const int f = line + 10;
    if (c == 1) {
        colour_bar(m, at(addr::scroller_colours_185e, 9), 9, line + 1);
        write_logged(m, vic_reg::control2_d016, m.ram(addr::scroller_fine_02d8), f);
    } else if (c == 2) {
        colour_bar(m, addr::scroller_colours_185e, 9, line + 1);
        write_logged(m, vic_reg::background1_d022, m.ram(addr::stage_colour_010a), f);
        write_logged(m, vic_reg::background2_d023, m.ram(addr::stage_colour_010b), f);
        write_logged(m, vic_reg::control2_d016, m.ram(addr::scroller_fine_02d7), f);
    } else if (c == 0) {
        colour_bar(m, at(addr::scroller_colours_185e, 18), 8, line + 1);
        write_logged(m, vic_reg::background_d021, 0, f);
        write_logged(m, vic_reg::control2_d016,
                     static_cast<std::uint8_t>(m.ram(addr::fine_scroll_0067) | 0x10), f);

        // The first scroller: 79 codes of text, then 12 blanks, then the text again.
        std::uint8_t fine = wrap8(m.ram(addr::scroller_fine_02d7) - 1);
        if (fine & 0x80) {
            fine = 7;
            const Addr row = at(addr::screen_c800, 80);
            shift_row_left(m, row);
            const std::uint8_t j = m.ram(addr::scroller_position_0029);
            if (j <= 78) {
                m.set_ram(at(row, 39), m.ram(at(addr::scroller_text_2e25, j)));
                m.set_ram(addr::scroller_position_0029, wrap8(j + 1));
            } else if (j <= 90) {
                m.set_ram(at(row, 39), 0);
                m.set_ram(addr::scroller_position_0029, wrap8(j + 1));
            } else {
                m.set_ram(addr::scroller_position_0029, 0);
            }
        }
        m.set_ram(addr::scroller_fine_02d7, fine);

        // The second scroller runs twice as fast over the text after the first one's.
        std::uint8_t fine2 = wrap8(m.ram(addr::scroller_fine_02d8) - 2);
        if (fine2 & 0x80) {
            fine2 = 6;
            const Addr row = at(addr::screen_c800, 160);
            shift_row_left(m, row);
            const std::uint8_t k = m.ram(addr::scroller_position_002c);
            m.set_ram(at(row, 39), k <= 223 ? m.ram(at(addr::scroller_text_2e25, 79 + k)) : 0);
            m.set_ram(addr::scroller_position_002c, wrap8(k + 1));
        }
        m.set_ram(addr::scroller_fine_02d8, fine2);

        // Only the switch 0 pass sends the next interrupt to the in-game routine. The compare line
        // was already taken from the table.
        m.set_ram_word(addr::irq_vector_fffe, game_vector);
        scroll::scroll_handler(m);
    }
    m.irq_vic_dirty = true;
}

// The first five vectors run whatever the banking. With the kernal banked in, only the screens
// routine is accepted; otherwise only bands and scroller are. Any other vector returns false to
// report that no port ran.
bool run_chain_port(EngineCMachine& machine, Addr vector, bool kernal_banked_in) {
    switch (vector) {
        case top_vector:
            top_irq(machine);
            return true;
        case top_rows_vector:
            top_rows_irq(machine);
            return true;
        case playfield_vector:
            playfield_irq(machine);
            return true;
        case player_sprites_vector:
            player_sprites_irq(machine);
            return true;
        case sprite_reuse_vector:
            sprite_reuse_irq(machine);
            return true;
        default:
            break;
    }
    if (kernal_banked_in) {
        if (vector != screens_vector) return false;
        screens_irq(machine);
        return true;
    }
    if (vector == bands_vector) {
        bands_irq(machine);
        return true;
    }
    if (vector == scroller_vector) {
        scroller_irq(machine);
        return true;
    }
    return false;
}

}  // namespace frame

}  // namespace engine_c
