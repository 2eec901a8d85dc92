// Names for the edition's memory beside its RAM cells: the VIC registers by their number in the
// register file (register $D000 + n is number n; the machine's header names the few that its
// accessors need), and the bits of a character's attribute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morvi/engine_c/machine.hpp"

namespace engine_c {

namespace vic_reg {

// Sprite n's X and Y are numbers 2n and 2n + 1.
inline constexpr std::uint8_t sprite_x_d000 = 0x00;
inline constexpr std::uint8_t sprite_y_d001 = 0x01;
inline constexpr std::uint8_t sprite_x_high_d010 = 0x10;  // bit n: bit 8 of sprite n's X
inline constexpr std::uint8_t control_d011 = 0x11;
inline constexpr std::uint8_t compare_d012 = 0x12;
inline constexpr std::uint8_t sprite_enable_d015 = 0x15;
inline constexpr std::uint8_t control2_d016 = 0x16;
inline constexpr std::uint8_t sprite_y_expand_d017 = 0x17;
inline constexpr std::uint8_t memory_d018 = 0x18;
inline constexpr std::uint8_t irq_enable_d01a = 0x1a;
inline constexpr std::uint8_t sprite_priority_d01b = 0x1b;
inline constexpr std::uint8_t sprite_multicolour_d01c = 0x1c;
inline constexpr std::uint8_t sprite_x_expand_d01d = 0x1d;
inline constexpr std::uint8_t border_d020 = 0x20;
inline constexpr std::uint8_t background_d021 = 0x21;
inline constexpr std::uint8_t background1_d022 = 0x22;
inline constexpr std::uint8_t background2_d023 = 0x23;
inline constexpr std::uint8_t sprite_shared0_d025 = 0x25;  // the sprites' shared colours
inline constexpr std::uint8_t sprite_shared1_d026 = 0x26;

// Bits of the control registers and the interrupt enable.
inline constexpr std::uint8_t compare_bit8 = 0x80;  // control_d011: bit 8 of the compare line
inline constexpr std::uint8_t display_on = 0x10;    // control_d011
inline constexpr std::uint8_t multicolour = 0x10;   // control2_d016
inline constexpr std::uint8_t raster_irq = 0x01;    // irq_enable_d01a

constexpr std::uint8_t sprite_x(int n) { return static_cast<std::uint8_t>(sprite_x_d000 + 2 * n); }
constexpr std::uint8_t sprite_y(int n) { return static_cast<std::uint8_t>(sprite_y_d001 + 2 * n); }
constexpr std::uint8_t sprite_colour(int n) {
    return static_cast<std::uint8_t>(sprite_colour_d027 + n);
}

}  // namespace vic_reg

// A character code's attribute byte at $BE00 + code, as the player, the objects and the
// scrolling read it.
namespace cell_bit {

inline constexpr std::uint8_t solid = 0x01;
inline constexpr std::uint8_t zone = 0x02;
inline constexpr std::uint8_t deadly_middle = 0x04;  // in the player's middle row
inline constexpr std::uint8_t crumbling = 0x08;      // in the row below the feet
inline constexpr std::uint8_t special = 0x10;        // with deadly_feet: a wall, deadly from above
inline constexpr std::uint8_t spares_forms =
    0x20;  // with deadly_feet: harmless to the raised forms
inline constexpr std::uint8_t deadly_feet = 0x40;
inline constexpr std::uint8_t collectible = 0x80;

}  // namespace cell_bit

}  // namespace engine_c
