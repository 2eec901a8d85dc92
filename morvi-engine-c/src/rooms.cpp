// Rooms: the room check of the flow's main loop, the exit lift (placing, boarding, raising)
// and the way back to the stage map (restoring the stage's sprites, sealing the entrance).
#include "morvi/engine_c/rooms.hpp"

#include <cstdint>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::wrap16;
using morvi::wrap8;
using ram::at;
using ram::get;
using ram::put;
using namespace play_addr;

constexpr std::uint8_t entrance_code = 0x8f;
constexpr std::uint8_t crumble_a = 0x53;
constexpr std::uint8_t crumble_b = 0x52;
constexpr std::uint8_t sealed_colour = 8;
constexpr int row_length = 40;
// The lift: sprites 5-7, their frames and colour.
constexpr int lift_sprite = 5;
constexpr std::uint8_t lift_first_frame = 0x91;
constexpr std::uint8_t lift_colour = 14;
constexpr std::uint8_t lift_shown = 0xe7;  // the player's sprites and the lift's
// The player's standing frames on the lift, by facing: left, then right.
constexpr std::uint8_t ride_frames_left[3] = {0xe4, 0xe6, 0xe5};
constexpr std::uint8_t ride_frames_right[3] = {0xc3, 0xc5, 0xc4};

// Leaving the room: the lift and the player's speed stop, no coarse scroll is pending.
void leave(EngineCMachine& m) {
    put(m, room_state_00c8, 1);
    put(m, shown_007a, 0);
    put(m, riding_lift_02e0, 0);
    put(m, speed_0033, 0);
    put(m, coarse_0014, 0);
}

}  // namespace

namespace rooms {

std::uint8_t room_check(EngineCMachine& m) {
    if (get(m, riding_lift_02e0) != 0) {
        if (get(m, stage_exit_0098) == 0) return 2;
        leave(m);
        return 3;
    }
    if (get(m, room_state_00c8) != 0xff) return 1;
    put(m, inactive_0020, 1);
    put(m, speed_0033, 0);
    return 0;
}

void board_lift(EngineCMachine& m, std::uint8_t collisions) {
    if (collisions < 0x20) return;
    const Addr lift_x = at(sprite_x_0070, lift_sprite);
    const Addr lift_y = at(sprite_y_0078, lift_sprite);
    if (wrap8(get(m, lift_x) - get(m, sprite_x_0070) + 60) >= 74) return;
    const int d = morvi::as_signed(wrap8(get(m, lift_y) - get(m, sprite_y_0078)));
    if (d < -13 || d > 18) return;
    if (d > 8) {
        put(m, sprite_y_0078, wrap8(get(m, lift_y) - 18));
        put(m, frame_pos_001a, 0xff);
        const auto& frames = get(m, facing_0037) != 0 ? ride_frames_left : ride_frames_right;
        for (int k = 0; k < 3; ++k) put(m, at(sprite_frame_0080, k), frames[k]);
        put(m, speed_0033, 0);
        put(m, riding_lift_02e0, 0xff);
        put(m, inactive_0020, 1);
    }
    put(m, vertical_0017, 0);
    put(m, apex_0018, 0);
}

void place_lift(EngineCMachine& m) {
    for (int k = 0; k < 3; ++k) {
        put(m, at(sprite_frame_0080, lift_sprite + k), wrap8(lift_first_frame + k));
        m.vic[vic_reg::sprite_colour(lift_sprite + k)] = lift_colour;
    }
    m.vic[vic_reg::sprite_priority_d01b] &= 0x07;
    m.vic[vic_reg::sprite_multicolour_d01c] &= 0x07;

    const std::uint8_t n = wrap8(get(m, lift_column_010e) + 1);
    const std::uint8_t x = wrap8(8 * n);
    for (int k = 0; k < 3; ++k) put(m, at(sprite_x_0070, lift_sprite + k), wrap8(x + 6 + 24 * k));
    std::uint8_t high = get(m, x_high_0088);
    if (n & 0x20) high |= get(m, at(lift_masks_4054, 2));
    if (x >= 232) high |= get(m, at(lift_masks_4054, 1));
    if (wrap8(x + 30) >= 232) high |= get(m, lift_masks_4054);
    put(m, x_high_0088, high);

    const std::uint8_t y = wrap8(get(m, at(lift_y_4c19, get(m, lift_row_010f))) - 9);
    for (int k = 0; k < 3; ++k) put(m, at(sprite_y_0078, lift_sprite + k), y);
    put(m, shown_007a, lift_shown);
    put(m, stage_00fc, get(m, saved_stage_0129));
}

bool raise_lift(EngineCMachine& m) {
    const Addr lift_y = at(sprite_y_0078, lift_sprite);
    const std::uint8_t b = get(m, lift_y);
    const auto lifted = morvi::sbc(b, 2, true);
    for (int k = 0; k < 3; ++k) put(m, at(lift_y, k), lifted.value);
    // Kept: the borrow of the lift's step carries into the player's place on it.
    const auto player_y = morvi::sbc(b, 20, lifted.carry);
    put(m, sprite_y_0078, player_y.value);
    if (player_y.value >= 64) return false;
    leave(m);
    return true;
}

void restore_stage(EngineCMachine& m) {
    for (int i = 0; i < 25; ++i) put(m, at(sprite_x_0070, i), get(m, at(room_save_0110, i)));
    m.vic[vic_reg::sprite_priority_d01b] = get(m, saved_vic_012b);
    m.vic[vic_reg::sprite_multicolour_d01c] = get(m, at(saved_vic_012b, 1));
    for (int i = 0; i < 4; ++i) {
        m.vic[vic_reg::sprite_colour(4 + i)] = get(m, at(saved_vic_012b, 2 + i));
    }
    for (int i = 0; i < 12; ++i) put(m, at(coarse_0014, i), 0);
    // The joystick stays off until the flow switches it back on.
    put(m, joystick_routine_8f95, rts_opcode);
}

void seal_entrance(EngineCMachine& m) {
    const std::uint16_t row = m.ram_word(saved_row_027f);
    const auto colour_row = static_cast<std::uint16_t>(row | 0x1000);
    m.set_ram_word(text_pointer_0004, row);
    m.set_ram_word(colour_row_0006, colour_row);
    const std::uint8_t c = get(m, saved_column_0200);
    auto is_entrance = [&](int column) {
        return m.c64_load(wrap16(row + column)) == entrance_code;
    };

    int found = -1;
    for (int column = wrap8(c + 2); column >= 0 && found < 0; --column) {
        if (is_entrance(column)) found = column;
    }
    for (int column = c; column < row_length && found < 0; ++column) {
        if (is_entrance(column)) found = column;
    }
    int s = c;
    if (found >= 0) {
        s = found;
        while (s >= 0 && is_entrance(s)) --s;
        s = wrap8(s);
    }

    // The run becomes crumbling floor from its left end, beginning with $53. A run is at most
    // one 256-column sweep of the index.
    int column = wrap8(s + 1);
    for (int written = 0; written < 256; ++written) {
        const std::uint8_t code = (written % 2 == 0) ? crumble_a : crumble_b;
        m.c64_store(wrap16(row + column), code);
        m.c64_store(wrap16(colour_row + column), sealed_colour);
        if (!is_entrance(wrap8(column + 1))) break;
        column = wrap8(column + 1);
    }
}

}  // namespace rooms

}  // namespace engine_c
