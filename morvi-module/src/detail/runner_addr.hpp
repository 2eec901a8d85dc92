// C64 addresses that the runner machine and its KERNAL and BASIC services use.
#pragma once

#include "morvi/base/bytes.hpp"

namespace addr {

using morvi::Addr;

// Zero page and the KERNAL's work area.
inline constexpr Addr basic_text_start = 0x002b;  // $2B-$2C
inline constexpr Addr basic_vars_start = 0x002d;  // $2D-$2E, $2F-$30, $31-$32: end of the text
inline constexpr Addr basic_arrays_start = 0x002f;
inline constexpr Addr basic_arrays_end = 0x0031;
inline constexpr Addr basic_strings_bottom = 0x0033;  // $33-$34 and $37-$38: top of BASIC
inline constexpr Addr basic_memory_top = 0x0037;
inline constexpr Addr status_byte = 0x0090;  // ST
inline constexpr Addr load_end = 0x00ae;     // $AE-$AF
inline constexpr Addr key_count = 0x00c6;
inline constexpr Addr key_buffer = 0x0277;  // ten characters
inline constexpr Addr stack_page = 0x0100;
inline constexpr Addr screen = 0x0400;  // 1000 characters, $0400-$07E7
inline constexpr Addr screen_page_end = 0x0800;

// Vectors in page 3 and the hardware's interrupt vector.
inline constexpr Addr irq_vector = 0x0314;
inline constexpr Addr brk_vector = 0x0316;
inline constexpr Addr nmi_vector = 0x0318;
inline constexpr Addr load_vector = 0x0330;
inline constexpr Addr save_vector = 0x0332;
inline constexpr Addr hardware_irq_vector = 0xfffe;

// Where BASIC programs and the game begin.
inline constexpr Addr basic_program = 0x0801;
inline constexpr Addr game_start = 0x0820;
inline constexpr Addr basic_rom = 0xa000;
inline constexpr Addr kernal_rom = 0xe000;

// The KERNAL's values of the page-3 vectors.
inline constexpr Addr kernal_irq = 0xea31;
inline constexpr Addr kernal_brk = 0xfe66;
inline constexpr Addr kernal_nmi = 0xfe47;
inline constexpr Addr kernal_load = 0xf4a5;
inline constexpr Addr kernal_save = 0xf6ed;

}  // namespace addr
