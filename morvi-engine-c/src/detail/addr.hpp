// The edition's C64 cells that the machine, the scheduler and the sprite routines use, named
// through the layout table; a neighbour of a cell is the cell plus a small offset.
#pragma once

#include "morvi/base/bytes.hpp"
#include "morvi/engine_c/layout.hpp"

namespace addr {

using layout::cell;
using morvi::Addr;

// Not a RAM variable but the processor port: bit 1 selects the interrupt vector.
inline constexpr Addr cpu_port_0001 = 0x0001;
inline constexpr Addr irq_vector_0314 = cell(0x0314);  // with the KERNAL banked in
inline constexpr Addr irq_vector_fffe = cell(0xfffe);  // with it banked out

inline constexpr Addr scroll_0067 = cell(0x0067);
inline constexpr Addr scroll_0068 = cell(0x0068);
inline constexpr Addr band_flag_0020 = cell(0x0020);
inline constexpr Addr band_switch_0028 = cell(0x0028);
inline constexpr Addr joystick_0031 = cell(0x0031);
inline constexpr Addr fire_0032 = cell(0x0032);
inline constexpr Addr glyph_roll_0044 = cell(0x003f) + 5;
inline constexpr Addr player_y_0078 = cell(0x0078);
inline constexpr Addr display_shadow_00d7 = cell(0x00d7);
inline constexpr Addr joystick_routine_8f95 = cell(0x8f95);
inline constexpr Addr band_counts_cbf4 = cell(0xcbf4);  // three counts
inline constexpr Addr charset_c000 = cell(0xc000);
inline constexpr Addr screen_c800 = cell(0xc800);

// Sprite placing.
inline constexpr Addr player_top_gap_3543 = cell(0x3543);
inline constexpr Addr player_middle_gap_3548 = cell(0x3543) + 5;
inline constexpr Addr player_x_0071 = cell(0x0071);
inline constexpr Addr player_x_high_0072 = cell(0x0072);
inline constexpr Addr player_y_0079 = cell(0x0079);
inline constexpr Addr player_frames_0080 = cell(0x0080);  // three frames
inline constexpr Addr player_colour_00dc = cell(0x00dc);
inline constexpr Addr player_colour_00dd = cell(0x00dd);
inline constexpr Addr player_form_001d = cell(0x001d);
inline constexpr Addr object_frames_0083 = cell(0x0083);  // five frames
inline constexpr Addr object_enable_007a = cell(0x007a);
inline constexpr Addr object_y_007c = cell(0x007b) + 1;  // sprites 4-7
inline constexpr Addr object_row_flag_30b2 = cell(0x30b2);
inline constexpr Addr object_row_table_345f = cell(0x345f);
inline constexpr Addr sprite_pointers_cbf8 = cell(0xcbf8);

// Colour RAM.
inline constexpr Addr colour_ram_d800 = 0xd800;

}  // namespace addr
