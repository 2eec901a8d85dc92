// Tile animation: the character animation driven by the game's table at $9D32, and the slot
// animations of items, sparkles and block bounces started by the block hits.
#include "morvi/core/tileanim.hpp"

#include <cstddef>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "detail/slots.hpp"
#include "detail/tiles.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace tileanim {
namespace {

using morvi::Addr;
using morvi::as_signed;
using morvi::word;
using morvi::wrap16;
using morvi::wrap8;

// The character animation's slots and where their items sit in anim_9d (D) and anim_060d (A).
constexpr int anim_slots = 8;
constexpr int anim_no_expiry = 7;       // D[0] after a scan in which nothing expired
constexpr std::size_t period = 1;       // D[8c + 1]
constexpr std::size_t frame_count = 2;  // D[8c + 2]
constexpr std::size_t copy_length = 3;  // D[8c + 3]: bytes copied, minus 1
constexpr std::size_t frames_low = 7;   // D[8c + 7], D[8c + 8]: the frame table's address
constexpr std::size_t dest_low = 57;    // D[57 + c], D[64 + c]: the destination
constexpr std::size_t dest_high = 64;
constexpr std::size_t countdown = 0;    // A[8c]
constexpr std::size_t frame_index = 1;  // A[8c + 1]

// Character 71 of the bank is copied to character 242 after every animation frame.
constexpr std::size_t char_71 = 0x238;
constexpr std::size_t char_242 = 0x790;
constexpr std::size_t char_bytes = 8;

// Item tiles: the rising frames start at 28 and 34, the item itself at 40 (six tiles each).
constexpr std::uint8_t item_rise_1 = 28;
constexpr std::uint8_t item_rise_2 = 34;
constexpr std::uint8_t item_tile = 40;
constexpr std::uint8_t item_colour = 9;
constexpr std::uint8_t item_falling = 6;
constexpr std::uint8_t item_resting = 7;
// The bottom-right tile of an item: a resting item two rows above a falling one.
constexpr std::uint8_t item_corner = 45;
// A chain of items hopping over each other stops at the screen's top in the game; the bound
// keeps a changed image from chaining through all of memory.
constexpr int max_hops = 128;

constexpr std::uint8_t sparkle_frames = 6;

constexpr int four_rows = 160;  // in the 40-column form
constexpr std::uint8_t used_block_colour = 8;
constexpr std::uint8_t glyph_tile = 0xf7;  // the diamond glyph
constexpr std::uint8_t glyph_colour = 1;

// Byte i of the animation table (D): the state holds the table's 78 bytes, where the game
// writes its scan position; further bytes are the image's that follow the table, as a changed
// image's slot numbers reach them on the C64.
std::uint8_t d_read(const GameState& s, std::size_t i) {
    if (i < s.anim_9d.size()) return s.anim_9d[i];
    return detail::game_image().wrapped(addr::anim_9d, i);
}

std::uint8_t& d_at(GameState& s, std::size_t i) {
    morvi::check(i < s.anim_9d.size(), "tile animation table index lies inside anim_9d");
    return s.anim_9d[i];
}

// Byte i of the animation state (A). The game's eight slots use its 64 bytes; a changed image's
// slot numbers reach RAM past them that the state does not keep, which reads 0 and keeps no
// write.
std::uint8_t a_read(const GameState& s, std::size_t i) {
    return i < s.anim_060d.size() ? s.anim_060d[i] : 0;
}

void a_write(GameState& s, std::size_t i, std::uint8_t value) {
    if (i < s.anim_060d.size()) s.anim_060d[i] = value;
}

std::uint8_t& sprite_mem_at(GameState& s, long i) {
    morvi::check(i >= 0 && static_cast<std::size_t>(i) < s.sprite_mem.size(),
                 "character data index lies inside sprite_mem");
    return s.sprite_mem[static_cast<std::size_t>(i)];
}

// The collision flags of the tile at zp_0e + offset.
std::uint8_t flags_at(const GameState& s, int offset) {
    return detail::tile_flags(s, detail::cell_tile(s, wide::add_offset(s.zp_0e, offset)));
}

Addr colour_cell(Addr screen_cell) { return wrap16(screen_cell + wide::colour_offset); }

// Tile 0 into the three cells of a row from zp_0e + offset.
void clear_row(GameState& s, int offset) {
    for (int k = 0; k < 3; ++k) wide::store(s, wide::add_offset(s.zp_0e, offset + k), 0);
}

}  // namespace

// One step of the character animation: the countdowns are scanned from where the last call
// stopped, and the first slot whose countdown expires gets its next frame.
void step_counters(GameState& s) {
    morvi::check(!s.anim_9d.empty(), "the tile animation table is not empty");
    // Scan down from the slot below the last one served for a countdown that expires. The
    // slot's offset 8c is a byte, as the game's index register holds it.
    int c = d_at(s, 0) - 1;
    for (;; --c) {
        if (c < 0) {
            d_at(s, 0) = anim_no_expiry;
            return;
        }
        const std::size_t at = wrap8(anim_slots * c) + countdown;
        const std::uint8_t left = wrap8(a_read(s, at) - 1);
        a_write(s, at, left);
        if (as_signed(left) < 0) break;
    }
    const std::size_t base = wrap8(anim_slots * c);
    const auto slot = static_cast<std::size_t>(c);
    d_at(s, 0) = static_cast<std::uint8_t>(c);
    a_write(s, base + countdown, d_read(s, base + period));
    s.zp_0e = word(d_read(s, dest_low + slot), d_read(s, dest_high + slot));
    s.zp_10 = word(d_read(s, base + frames_low), d_read(s, base + frames_low + 1));
    // The slot's next frame, counting down and starting over at its frame count.
    std::uint8_t frame = wrap8(a_read(s, base + frame_index) - 1);
    if (as_signed(frame) < 0) frame = d_read(s, base + frame_count);
    a_write(s, base + frame_index, frame);
    // The frame table and the frame are read through the image's addresses, which wrap at
    // $FFFF as the game's indirect reads do.
    const auto image = detail::game_image();
    const std::size_t entry = 2 * std::size_t{frame};
    s.zp_12 = word(image.wrapped(s.zp_10, entry), image.wrapped(s.zp_10, entry + 1));
    // The frame's bytes into character memory, last byte first; only the VIC bank from $C000
    // up is memory the game state holds, and a destination past $FFFF wraps below it.
    for (int n = d_read(s, base + copy_length); n >= 0; --n) {
        const Addr dest = wrap16(s.zp_0e + n);
        if (dest < addr::sprite_bank) continue;
        sprite_mem_at(s, dest - addr::sprite_bank) =
            image.wrapped(s.zp_12, static_cast<std::size_t>(n));
    }
    for (std::size_t i = 0; i < char_bytes; ++i) {
        sprite_mem_at(s, static_cast<long>(char_242 + i)) =
            sprite_mem_at(s, static_cast<long>(char_71 + i));
    }
}

// Steps the next item slot: the rise out of the block, the fall, the rest.
void tile_anim_step(GameState& s) {
    auto& current = s.en.v[2];
    current = wrap8(current - 1);
    if (as_signed(current) < 0) current = 7;
    const std::size_t i = current;
    auto& state = slots::at(s, slots::item_state, i);
    if (state == 0) return;
    s.zp_0e = slots::address(s, slots::item_low, slots::item_high, i);
    if (state < item_falling) {
        // Rising: two frames of the item coming out, then the item itself.
        std::uint8_t first = state == 1 ? item_rise_1 : state == 2 ? item_rise_2 : item_tile;
        state = wrap8(state + 1);
        draw_item(s, first);
        return;
    }
    if (state > item_falling) {
        state = 0;
        return;
    }
    // Falling: what lies under the item decides.
    const auto below = wrap8(flags_at(s, 80) + flags_at(s, 81) + flags_at(s, 82));
    s.en.v[3] = below;
    if (below == 0) {
        // Free fall: one row down.
        clear_row(s, 0);
        s.zp_0e = wide::add_offset(s.zp_0e, 40);
    } else if (below == 1) {
        // On one solid cell: slide off to the free side while falling.
        erase_item(s);
        const int across = (flags_at(s, 80) & 1) != 0 ? 1 : -1;
        s.zp_0e = wide::add_offset(wide::add_offset(s.zp_0e, across), 40);
    } else {
        state = item_resting;
        return;
    }
    slots::set_address(s, slots::item_low, slots::item_high, i, s.zp_0e);
    std::uint8_t first = item_tile;
    draw_item(s, first);
}

// Steps the sparkle slot of the current item index: six frames, then gone.
void sparkle_step(GameState& s) {
    const std::size_t i = s.en.v[2];
    auto& state = slots::at(s, slots::sparkle_state, i);
    if (state == 0) return;
    s.zp_0e = slots::address(s, slots::sparkle_low, slots::sparkle_high, i);
    if (state <= sparkle_frames) {
        const std::uint8_t frame = wrap8(state - 1);
        state = wrap8(state + 1);
        const auto image = detail::game_image();
        for (std::size_t k = 0; k < detail::block_cells.size(); ++k) {
            wide::store(s, wide::add_offset(s.zp_0e, detail::block_cells[k]),
                        image.entry(addr::sparkle_tiles, sparkle_frames * k + frame));
        }
        return;
    }
    // The sparkle has played: it vanishes. A state past 7 cannot be reached by the game and
    // frees the slot the same way.
    state = 0;
    erase_item(s);
}

// Steps one bounce slot: the block's colour frames, the used block, the flying diamond with
// the tile it covers kept for the restore three frames later.
void bounce_step(GameState& s, int slot) {
    morvi::check(slot >= 0 && static_cast<std::size_t>(slot) < slots::bounce_slots,
                 "bounce slot is 0..2");
    const auto n = static_cast<std::size_t>(slot);
    auto& state = slots::at(s, slots::bounce_state, n);
    const std::uint8_t st = state;
    if (st == 0) return;
    const Addr above = slots::address(s, slots::bounce_low, slots::bounce_high, n);
    s.zp_0e = above;
    const auto image = detail::game_image();
    std::uint8_t glyph = st;
    if (st >= 1 && st <= 5) {
        // The block flashes through the colours of the image's table.
        s.zp_0e = wide::add_offset(above, four_rows);
        s.zp_10 = colour_cell(s.zp_0e);
        s.colour_block(image.entry(addr::bounce_colours, st));
        s.zp_0e = above;
    } else if (st == 7) {
        // The block is used up, unless it carries the mark of a block that transforms.
        s.zp_0e = wide::add_offset(above, four_rows);
        if (slots::at(s, slots::bounce_mark, n) == 0) {
            s.draw_used_block();
        } else {
            s.zp_10 = colour_cell(s.zp_0e);
            s.colour_block(used_block_colour);
        }
        s.zp_0e = above;
        glyph = 2;
    } else if (st == 9) {
        // Kept: the mark is read for the slot in en.v[0], the one the frame says it works.
        if (slots::at(s, slots::bounce_mark, s.en.v[0]) != 0 && s.transform_timer == 0) {
            s.transform_timer = 255;
            s.zp_0e = wide::add_offset(above, four_rows);
            s.draw_used_block();
        }
        state = 0;
        return;
    }
    // The diamond glyph at its place for this state, unless that lies in the status rows.
    const std::uint8_t offset = image.entry(addr::glyph_offsets, glyph);
    slots::at(s, slots::bounce_offset, n) = offset;
    const Addr cell = wide::add_offset(s.zp_0e, offset);
    if (wide::normal_form(cell) < addr::first_glyph_cell) {
        slots::at(s, slots::bounce_pending, n) = 0;
    } else {
        slots::at(s, slots::bounce_saved, n) = s.cell_at(offset);
        slots::at(s, slots::bounce_pending, n) = 1;
        wide::store(s, cell, glyph_tile);
        s.zp_10 = colour_cell(s.zp_0e);
        wide::store(s, wide::add_offset(s.zp_10, offset), glyph_colour);
    }
    state = wrap8(st + 1);
}

// Draws the item at zp_0e; a falling item lets a resting item two rows above it come down
// onto the row it leaves free, and so on up a stack of items.
void draw_item(GameState& s, std::uint8_t& first_tile) {
    for (int hop = 0; hop < max_hops; ++hop) {
        s.zp_10 = colour_cell(s.zp_0e);
        for (const int offset : detail::block_cells) {
            wide::store(s, wide::add_offset(s.zp_0e, offset), first_tile);
            wide::store(s, wide::add_offset(s.zp_10, offset), item_colour);
            first_tile = wrap8(first_tile + 1);
        }
        if (slots::at(s, slots::item_state, s.en.v[2]) != item_falling) return;
        // The first item corner among the five cells two rows above.
        int corner = -1;
        for (int k = 0; k < 5 && corner < 0; ++k) {
            if (detail::cell_tile(s, wide::add_offset(s.zp_0e, -80 + k)) == item_corner) {
                corner = k;
            }
        }
        if (corner < 0) return;
        // That item's top-left cell; it comes down one row unless it stands on something solid.
        s.zp_0e = wide::add_offset(s.zp_0e, -120 + corner - 2);
        if (((flags_at(s, 80) | flags_at(s, 81) | flags_at(s, 82)) & 1) != 0) return;
        clear_row(s, 0);
        s.zp_0e = wide::add_offset(s.zp_0e, 40);
        first_tile = item_tile;
    }
}

void erase_item(GameState& s) {
    for (const int offset : detail::block_cells) {
        wide::store(s, wide::add_offset(s.zp_0e, offset), 0);
    }
}

}  // namespace tileanim
