// One VIC-II cycle of the cycle-timed machines. The high-score machine and the title machine
// step the same raster, bad-line, border and interrupt logic; they differ only in where their
// registers live and which bank the VIC sees, which a small adapter per machine supplies:
//   d011(m), d016(m), d018(m), d01a(m)  register values
//   raster_compare(m)                  the line of the raster interrupt
//   line_start_background(m)           what bg_latch takes at the start of a line
//   border(m)                          the border colour handed to the line renderer
//   bank(m)                            the 16 KB that the VIC sees, as a span of memory
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "morvi/core/raster_line.hpp"

namespace vic_cycle {

inline constexpr int cycles_per_line = 63;
inline constexpr int lines_per_frame = 312;
inline constexpr int first_visible_line = 16;
inline constexpr int last_visible_line = 287;
// Bad lines lie in 48..247; line 48 is where DEN enables them for the frame.
inline constexpr int first_bad_line = 48;
inline constexpr int last_bad_line = 247;
// The CPU is held off the bus from these cycles up to cycle 54 of a bad line.
inline constexpr int read_stall_first = 12;
inline constexpr int write_stall_first = 15;
inline constexpr int stall_last = 54;

inline constexpr std::uint8_t den = 0x10;   // $D011 bit 4: display enable
inline constexpr std::uint8_t rsel = 0x08;  // $D011 bit 3: 25 rows

template <class Chip, class M>
void compare_raster(M& m) {
    if (m.raster_line == Chip::raster_compare(m)) m.irq_latch |= 0x01;
}

// The VIC state of the line now ending, borrowed for the callback's duration.
template <class Chip, class M>
void hand_over_line(M& m) {
    if (!m.line_callback) return;
    RasterLineState line;
    line.bg_changes.swap(m.bg_writes);
    line.memory = Chip::bank(m);
    line.matrix = m.char_line;
    line.colour_row = m.colour_line;
    line.vc = m.vc;
    line.d011 = Chip::d011(m);
    line.d016 = Chip::d016(m);
    line.d018 = Chip::d018(m);
    line.border = Chip::border(m);
    line.rc = m.rc;
    line.background = m.bg_latch;
    line.multicolour1 = Chip::multicolour1(m);
    line.multicolour2 = Chip::multicolour2(m);
    line.in_border = m.vertical_border;
    line.display = m.display_state || m.bad_line;
    m.line_callback(static_cast<std::uint32_t>(m.raster_line - first_visible_line), line);
    m.bg_writes.swap(line.bg_changes);
}

template <class Chip, class M>
void end_line(M& m) {
    const std::uint8_t d011 = Chip::d011(m);
    if (m.raster_line >= first_visible_line && m.raster_line <= last_visible_line) {
        hand_over_line<Chip>(m);
    }
    if ((m.display_state || m.bad_line) && !m.vertical_border) {
        m.vc = static_cast<std::uint16_t>((m.vc + 40) & 0x3ff);
    }
    if (m.rc == 7) {
        m.display_state = false;
        m.vc_base = m.vc;
    } else if (m.display_state) {
        m.rc = static_cast<std::uint8_t>((m.rc + 1) & 7);
    }
    m.raster_line = static_cast<std::uint16_t>(m.raster_line + 1);
    m.cycle = 1;
    if (m.raster_line == lines_per_frame) {
        m.raster_line = 0;
        m.frame_done = true;
        m.bg_latch = Chip::line_start_background(m);
        m.bg_writes.clear();
        m.bad_lines_enabled = false;
        m.vc_base = 0;
        return;
    }
    const bool rows25 = (d011 & rsel) != 0;
    if (m.raster_line == (rows25 ? 251 : 247)) m.vertical_border = true;
    if (m.raster_line == (rows25 ? 51 : 55) && (d011 & den) != 0) m.vertical_border = false;
    m.bg_latch = Chip::line_start_background(m);
    m.bg_writes.clear();
    if (m.raster_line == first_bad_line && (d011 & den) != 0) m.bad_lines_enabled = true;
}

template <class Chip, class M>
void step(M& m) {
    m.cycle = static_cast<std::uint16_t>(m.cycle + 1);
    switch (m.cycle) {
        case 2:
            if (m.raster_line != 0) compare_raster<Chip>(m);
            break;
        case 3:
            // Line 0's compare comes one cycle late.
            if (m.raster_line == 0) compare_raster<Chip>(m);
            break;
        case 12: {
            const std::uint8_t d011 = Chip::d011(m);
            if (m.raster_line == first_bad_line && (d011 & den) != 0) m.bad_lines_enabled = true;
            m.bad_line = m.raster_line >= first_bad_line && m.raster_line <= last_bad_line &&
                         m.bad_lines_enabled && (m.raster_line & 7) == (d011 & 7);
            break;
        }
        case 14:
            m.vc = m.vc_base;
            if (m.bad_line) {
                m.rc = 0;
                m.display_state = true;
            }
            break;
        case 15:
            if (m.bad_line) {
                const auto bank = Chip::bank(m);
                const std::size_t matrix = (std::size_t{Chip::d018(m)} & 0xf0) * 64;
                for (std::size_t i = 0; i < 40; ++i) {
                    const std::size_t offset = (m.vc + i) & 0x3ff;
                    m.char_line[i] = bank[matrix + offset];
                    m.colour_line[i] = static_cast<std::uint8_t>(m.colour_ram[offset] & 0x0f);
                }
            }
            break;
        default:
            if (m.cycle > cycles_per_line) end_line<Chip>(m);
            break;
    }
    const bool irq = (m.irq_latch & Chip::d01a(m) & 0x0f) != 0;
    m.irq_history = static_cast<std::uint8_t>(((m.irq_history << 1) | (irq ? 1 : 0)) & 0xff);
}

// Steps the VIC until the CPU may use the bus: on a bad line, from the first stalled cycle
// through cycle 54.
template <class Chip, class M>
void stall(M& m, int first_stalled) {
    if (!m.bad_line) return;
    while (m.cycle >= first_stalled && m.cycle <= stall_last) step<Chip>(m);
}

}  // namespace vic_cycle
