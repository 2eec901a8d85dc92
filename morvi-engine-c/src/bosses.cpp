// The formation of multi-sprite objects ($8521): each group's members placed relative to its
// leader in a row, a column, a pair or a 2 x 2 block, with their states and frames following.
#include "morvi/engine_c/bosses.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "detail/play_addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/pickups.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::wrap16;
using morvi::wrap8;
using ram::at;
using ram::get;
using ram::put;
using namespace play_addr;

// The size of one hardware sprite in pixels: row and block members are spaced sprite_width apart,
// and column and block members sprite_height lines apart.
constexpr int sprite_width = 24;
constexpr int sprite_height = 21;

// Reads entry n of a per-slot table.
std::uint8_t slot_get(const EngineCMachine& m, Addr table, int n) { return get(m, at(table, n)); }
void slot_put(EngineCMachine& m, Addr table, int n, std::uint8_t v) { put(m, at(table, n), v); }

// Returns 1 when slot n's bit is set in the x-high mask. Slot n's bit is taken from bit_set_4c37,
// which holds one bit per slot.
std::uint8_t bit_of(const EngineCMachine& m, int n) {
    return (get(m, x_high_0088) & get(m, at(bit_set_4c37, n))) != 0 ? 1 : 0;
}
// Sets or clears slot n's bit in the x-high mask. Clearing ANDs the mask with the matching entry
// of bit_clear_4c3f rather than inverting the set bit.
void set_high(EngineCMachine& m, int n, bool on) {
    put(m, x_high_0088,
        on ? (get(m, x_high_0088) | get(m, at(bit_set_4c37, n)))
           : (get(m, x_high_0088) & get(m, at(bit_clear_4c3f, n))));
}

}  // namespace

namespace bosses {

// Walks the leader slots from 7 down to 4. A slot leads when its group_list_02a4 entry is nonzero;
// its member count is in members_0259, and its shape_025e byte picks the formation. The pair
// bookkeeping starts empty on each call. The returned registers carry the last value loaded into
// a, then 3, then the last member slot read.
std::uint32_t form_groups(EngineCMachine& m) {
    put(m, pair_first_0061, 0);
    put(m, pair_second_0062, 0);
    std::uint8_t a = 0;
    std::uint8_t y_reg = 0;
    for (int n = 7; n >= 4; --n) {
        a = slot_get(m, group_list_02a4, n);
        if (a == 0) continue;
        // Kept: a member count above 3 reads on past the leader's list, as the edition does.
        const int count = slot_get(m, members_0259, n);
        std::array<std::uint8_t, 256> members{};
        for (int j = 0; j < count; ++j) {
            // Each member of leader n lies 4 entries further on, so leader 6 with two members
            // reads entries 10 and 14.
            members[static_cast<std::size_t>(j)] = get(m, at(group_list_02a4, n + 4 * (j + 1)));
            y_reg = members[static_cast<std::size_t>(j)];
        }
        const std::uint8_t f = slot_get(m, shape_025e, n);
        if (f == 0) {
            // A row to the right.
            put(m, scratch_00f2, bit_of(m, n));
            put(m, formation_y_00f5, slot_get(m, sprite_y_0078, n));
            // Each member goes sprite_width to the right of the one before. The x high bit starts
            // as the leader's and flips whenever the previous x is above 231, because adding 24
            // then passes 255. Example: a previous x of 240 gives member x 8 with the bit flipped.
            std::uint8_t x = slot_get(m, sprite_x_0070, n);
            for (int j = 0; j < count; ++j) {
                const int member = members[static_cast<std::size_t>(j)];
                put(m, chosen_00f1, wrap8(x + sprite_width));
                slot_put(m, sprite_x_0070, member, wrap8(x + sprite_width));
                if (x > 231) put(m, scratch_00f2, get(m, scratch_00f2) ^ 1);
                set_high(m, member, get(m, scratch_00f2) != 0);
                slot_put(m, sprite_y_0078, member, get(m, formation_y_00f5));
                x = get(m, chosen_00f1);
            }
        } else if (f >= 0x81) {
            // A column upwards.
            put(m, scratch_00f2, bit_of(m, n));
            // Column members keep the leader's x and high bit. Only y changes: each member sits
            // sprite_height above the previous one, wrapping below 0.
            put(m, chosen_00f1, slot_get(m, sprite_x_0070, n));
            std::uint8_t y = slot_get(m, sprite_y_0078, n);
            for (int j = 0; j < count; ++j) {
                const int member = members[static_cast<std::size_t>(j)];
                y = wrap8(y - sprite_height);
                slot_put(m, sprite_y_0078, member, y);
                put(m, formation_y_00f5, y);
                set_high(m, member, get(m, scratch_00f2) != 0);
                slot_put(m, sprite_x_0070, member, get(m, chosen_00f1));
            }
        } else if (f == 0x80) {
            // A pair: one member below the leader.
            const int member = members[0];
            set_high(m, member, bit_of(m, n) != 0);
            slot_put(m, sprite_x_0070, member, slot_get(m, sprite_x_0070, n));
            const std::uint8_t leader_y = slot_get(m, sprite_y_0078, n);
            // The member goes sprite_height below the leader unless leader y minus 11 wraps to 224
            // or more, which holds for y 235 to 255 and 0 to 10; then it is parked at 253.
            // Example: leader y 100 gives 89, so the member sits at 121. Leader y 5 gives 250, so
            // the member goes to 253.
            const std::uint8_t q =
                wrap8(leader_y - 11) < 224 ? wrap8(leader_y + sprite_height) : 253;
            slot_put(m, sprite_y_0078, member, q);
            // pair_first_0061 holds the pair member highest on screen. A later member at or below
            // it only becomes pair_second_0062. Otherwise the new member takes first place, the
            // old first moves to second, and both reuse lines are set 19 below it, capped at 255
            // (q 253 gives 255).
            const std::uint8_t first = get(m, pair_first_0061);
            if (first != 0 && q >= slot_get(m, sprite_y_0078, first)) {
                put(m, pair_second_0062, wrap8(member));
            } else {
                if (first != 0) put(m, pair_second_0062, first);
                put(m, pair_first_0061, wrap8(member));
                put(m, pair_top_0030, wrap8(member));
                const std::uint8_t below = wrap8(std::min(q + 19, 255));
                put(m, reuse_line_0063, below);
                put(m, reuse_first_line_0064, below);
            }
        } else {
            // A 2 x 2 block of sprites 7, 6, 5 and 4, whoever leads.
            const std::uint8_t x = slot_get(m, sprite_x_0070, 7);
            slot_put(m, sprite_x_0070, 6, x);
            slot_put(m, sprite_x_0070, 5, wrap8(x + sprite_width));
            slot_put(m, sprite_x_0070, 4, wrap8(x + sprite_width));
            // The low nibble of the high mask is kept and bit 7 is copied across the whole upper
            // nibble. Bits 4 and 5 then flip together when x + 24 passes 255.
            std::uint8_t high = get(m, x_high_0088) & 0x0f;
            if (get(m, x_high_0088) & 0x80) high |= 0xf0;
            if (x > 231) high ^= 0x30;
            put(m, x_high_0088, high);
            // Slot 4 takes slot 7's y, and slots 5 and 6 sit sprite_height above it.
            const std::uint8_t y = slot_get(m, sprite_y_0078, 7);
            slot_put(m, sprite_y_0078, 4, y);
            slot_put(m, sprite_y_0078, 5, wrap8(y - sprite_height));
            slot_put(m, sprite_y_0078, 6, wrap8(y - sprite_height));
        }
        // Members share the leader's defeat, and their frames follow the leader's.
        const bool defeated = slot_get(m, object_state_1800, n) != 0;
        // Member frames count up from the leader's, with the carry chained through adc. Leader
        // frame 200 gives 201, 202 and 203. Leader frame 254 gives 255, then 0 with a carry, then
        // 2.
        auto frame = morvi::ByteCarry{slot_get(m, sprite_frame_0080, n), false};
        for (int j = 0; j < count; ++j) {
            const std::uint8_t member = members[static_cast<std::size_t>(j)];
            // Any nonzero leader state marks each member with state 1.
            if (defeated) slot_put(m, object_state_1800, member, 1);
            frame = morvi::adc(frame.value, 1, frame.carry);
            slot_put(m, sprite_frame_0080, member, frame.value);
            a = frame.value;
        }
    }
    // Both bytes are doubled once all groups are placed, so slot 5 becomes 10 and an empty 0 stays
    // 0.
    put(m, pair_top_0030, wrap8(get(m, pair_top_0030) << 1));
    put(m, pair_second_0062, wrap8(get(m, pair_second_0062) << 1));
    return pickups::registers(a, 3, y_reg);
}

}  // namespace bosses

}  // namespace engine_c
