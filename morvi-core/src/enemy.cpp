// The classic object code: spawning from the stage's object list, removal of sprites that
// leave the picture, object movement with the boss, and the player's shot.
#include "morvi/core/enemy.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "detail/addr.hpp"
#include "detail/objects.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace enemy {
namespace {

using morvi::Addr;
using morvi::wrap8;
using objects::col;
using objects::frame;
using objects::x_byte;
using objects::y_byte;

// Object tables (en.col[8 table + slot]) by their meaning for a small object.
namespace table {
inline constexpr std::size_t type = 0;
inline constexpr std::size_t first_frame0 = 1;
inline constexpr std::size_t last_frame0 = 2;
inline constexpr std::size_t first_frame1 = 3;
inline constexpr std::size_t last_frame1 = 4;
inline constexpr std::size_t kind = 5;
inline constexpr std::size_t speed = 11;
inline constexpr std::size_t anim_delay = 12;
inline constexpr std::size_t fall_mode = 13;  // the table mover's turning index
inline constexpr std::size_t anim_count = 14;
inline constexpr std::size_t direction = 15;
inline constexpr std::size_t mover_index = 16;
inline constexpr std::size_t defeat = 17;
inline constexpr std::size_t colour = 18;
inline constexpr std::size_t record_size = 20;
}  // namespace table

// Object kinds (table 5).
inline constexpr std::uint8_t kind_hidden_item = 0x02;
inline constexpr std::uint8_t kind_item_in_front = 0x11;

// The big object's entries of the tables, all in slot 7.
inline constexpr std::size_t boss_frame_dir_a = 15;  // compared with [23] for the frame rule
inline constexpr std::size_t boss_frame_dir_b = 23;
inline constexpr std::size_t boss_frame_lo = 31;
inline constexpr std::size_t boss_frame_hi = 39;
inline constexpr std::size_t boss_enable = 47;
inline constexpr std::size_t boss_script_low = 95;
inline constexpr std::size_t boss_script_high = 103;
inline constexpr std::size_t boss_frame_step = 111;

// Object variables (en.v).
inline constexpr std::size_t v_item_rise = 30;
inline constexpr std::size_t v_list_offset = 38;
inline constexpr std::size_t v_last_column = 39;
inline constexpr std::size_t v_spawn_slot = 40;
inline constexpr std::size_t v_spawned = 41;
inline constexpr std::size_t v_visit_bits = 43;
inline constexpr std::size_t v_slot = 44;
inline constexpr std::size_t v_slot2 = 45;
inline constexpr std::size_t v_cell_left = 46;
inline constexpr std::size_t v_cell_under_left = 47;
inline constexpr std::size_t v_cell_under = 48;
inline constexpr std::size_t v_cell_under_right = 49;
inline constexpr std::size_t v_cell_right = 51;
inline constexpr std::size_t v_x_step = 52;
inline constexpr std::size_t v_x_direction = 53;
inline constexpr std::size_t v_list_stage = 54;
inline constexpr std::size_t v_frame_first = 55;
inline constexpr std::size_t v_frame_last = 56;
inline constexpr std::size_t v_table_byte = 58;
inline constexpr std::size_t v_contact_x = 60;
inline constexpr std::size_t v_contact_high = 61;
inline constexpr std::size_t v_rise_flags = 68;
inline constexpr std::size_t v_rise_colour = 69;
inline constexpr std::size_t v_freeze = 70;
inline constexpr std::size_t v_freeze_count = 71;

// Object data (en.d).
inline constexpr std::size_t d_record = 33;  // three bytes: column + 1, row, object code
inline constexpr std::size_t d_rows = 5;     // the Y of each object row
inline constexpr std::size_t d_homing_speeds = 57;
inline constexpr std::size_t d_shot_dir_x = 67;
inline constexpr std::size_t d_shot_dir_y = 68;
inline constexpr std::size_t d_shot_rise = 69;
inline constexpr std::size_t d_shot_target = 71;
inline constexpr std::size_t d_shot_untargeted = 72;
inline constexpr std::size_t d_shot_x_step = 73;
inline constexpr std::size_t d_shot_y_step = 74;
inline constexpr std::size_t d_shot_diff_low = 75;
inline constexpr std::size_t d_shot_diff_high = 76;
inline constexpr std::size_t d_shot_dy = 77;
inline constexpr std::size_t d_shot_target_x = 78;
inline constexpr std::size_t d_shot_target_high = 79;
inline constexpr std::size_t d_shot_aim = 80;
inline constexpr std::size_t d_boss_frame_wait = 81;
inline constexpr std::size_t d_boss_frame_down = 82;
inline constexpr std::size_t d_boss_script_wait = 83;
inline constexpr std::size_t d_boss_x_speed = 84;
inline constexpr std::size_t d_boss_y_speed = 85;
inline constexpr std::size_t d_boss_script_at = 86;
inline constexpr std::size_t d_boss_y_up = 87;
inline constexpr std::size_t d_boss_x_step = 88;
inline constexpr std::size_t d_colour_cycle = 91;
// The boss of the chase stage: the player's X byte and high bit, the X difference and sprite
// 7's high bit.
inline constexpr std::size_t d_chase_player_x = 75;
inline constexpr std::size_t d_chase_player_high = 76;
inline constexpr std::size_t d_chase_difference = 78;
inline constexpr std::size_t d_chase_boss_high = 79;

inline constexpr std::uint8_t end_of_list = 0xff;
inline constexpr std::uint8_t substituted_code = 0x0b;
inline constexpr int max_passed_records = 86;
inline constexpr std::uint8_t record_bytes = 3;
inline constexpr std::uint8_t boss_hit_points = 40;
// The boss of the last stage runs at the player.
inline constexpr auto chase_stage = static_cast<std::uint32_t>(state::stage_count);
inline constexpr int colour_cycle_length = 20;

// The last shot burst frame, and the shot's effect.
inline constexpr std::uint8_t shot_burst_last = 0xfb;
inline constexpr std::uint8_t shot_effect = 10;

// Sprite position of a new object: X byte at the right edge, Y below its row.
inline constexpr std::uint8_t spawn_x = 0x4f;
inline constexpr std::uint8_t spawn_y = 0x1d;

// Cells of the screen memory that the object code reads ($C800..$CBE7).
inline constexpr Addr screen_cells = wide::screen_base;
inline constexpr int screen_cell_count = 1000;

bool is_negative(std::uint8_t b) { return (b & 0x80) != 0; }

// The widescreen width that the spawn code works with: 0 on the last stage.
int spawn_width(const GameState& s) { return objects::side_columns(s) ? s.wide_k : 0; }

// Bytes of a stage object list: from the game image at the 16-bit address, or from the ybx
// stage file, where every byte outside the file reads as the end of the list.
class StageList {
public:
    StageList(const GameState& s, detail::GameImage image)
        : ybx_(s.ybx ? &s.ybx->mem : nullptr), image_(image) {}

    std::uint8_t byte(Addr list, int offset) const {
        const Addr a = morvi::wrap16(list + offset);
        if (ybx_ == nullptr) return image_.wrapped(a);
        if (a < addr::ybx_stage_file) return end_of_list;
        const std::size_t i = a - addr::ybx_stage_file;
        return i < ybx_->size() ? (*ybx_)[i] : end_of_list;
    }

private:
    const std::vector<std::uint8_t>* ybx_;
    detail::GameImage image_;
};

Addr stage_list_address(const GameState& s, detail::GameImage image) {
    if (s.ybx) {
        // Bytes 9 and 10 of the stage file; a byte beyond the file reads as $FF.
        const auto& mem = s.ybx->mem;
        const auto at = [&](std::size_t i) -> std::uint8_t {
            return i < mem.size() ? mem[i] : end_of_list;
        };
        return morvi::word(at(9), at(10));
    }
    const auto i = static_cast<std::size_t>((2 * s.stage - 2) & 0xff);
    return morvi::word(image.entry(addr::stage_lists, i), image.entry(addr::stage_lists, i + 1));
}

// The address of an object code's 23-byte record.
Addr object_record(detail::GameImage image, std::uint8_t code) {
    const std::size_t at = 2 * std::size_t{code};
    return morvi::word(image.entry(addr::object_records, at),
                       image.entry(addr::object_records, at + 1));
}

// The Y of an object row: the game reads it at $3205 + row, so a row past the 91 of the object
// data reads the image bytes that follow them.
std::uint8_t object_row_y(const GameState& s, detail::GameImage image, std::uint8_t row) {
    const std::size_t at = d_rows + row;
    return at < s.en.d.size() ? s.en.d[at] : image.wrapped(addr::object_data, at);
}

// Moves the list offset on by one record.
void advance_list_offset(GameState& s) {
    // Kept: a carry out of the offset byte goes into the byte after it, which is the column
    // last looked at, so the same column is looked at again in the next frame.
    const auto r = morvi::adc(s.en.v[v_list_offset], record_bytes, false);
    s.en.v[v_list_offset] = r.value;
    if (r.carry) s.en.v[v_last_column] = wrap8(s.en.v[v_last_column] + 1);
}

// Sets or clears the slot's bit in a register.
void put_bit(const GameState& s, std::uint8_t& reg, int slot, bool on) {
    reg = on ? static_cast<std::uint8_t>(reg | objects::bit_of(s, slot))
             : static_cast<std::uint8_t>(reg & objects::mask_of(s, slot));
}

// Adds a signed amount to the Y bytes of the boss's three sprites 5, 6 and 7.
void move_boss_y(GameState& s, int dy) {
    for (int slot = 5; slot <= 7; ++slot) y_byte(s, slot) = wrap8(y_byte(s, slot) + dy);
}

// Sets the boss's frame: sprite 7 shows q, sprite 6 q + 1, sprite 5 q + 2.
void set_boss_frame(GameState& s, std::uint8_t q) {
    frame(s, 7) = q;
    frame(s, 6) = wrap8(q + 1);
    frame(s, 5) = wrap8(q + 2);
}

}  // namespace

// ---------------------------------------------------------------- spawning

void spawn_step(GameState& s) {
    // A new stage reads its list from the start.
    const auto stage_byte = static_cast<std::uint8_t>(s.stage & 0xff);
    bool stage_changed = false;
    if (stage_byte != s.en.v[v_list_stage]) {
        s.en.v[v_list_stage] = stage_byte;
        s.en.v[v_list_offset] = 0;
        stage_changed = true;
    }
    // Once per map column at the spawn edge.
    const int w = spawn_width(s);
    const auto column = wrap8(s.map_column + w);
    if (column == s.en.v[v_last_column]) return;
    s.en.v[v_last_column] = column;
    // Every sprite in use: nothing is looked up.
    if (s.en.vic_me == 0xff) return;
    const Addr list = stage_list_address(s, detail::game_image());
    if (w == 0) {
        spawn_at_column(s, list, s.map_column, 0);
        return;
    }
    const auto edge = static_cast<std::uint16_t>(s.map_column + w);
    if (!stage_changed) {
        spawn_at_column(s, list, edge, 0);
        return;
    }
    // A new stage in widescreen also places the objects of the columns already inside the
    // widened picture, 8 pixels further left for each column.
    wide::prefill(s);
    for (int i = 0; i < w; ++i) {
        if (spawn_at_column(s, list, static_cast<std::uint16_t>(s.map_column + i),
                            wrap8((w - i) * 8))) {
            ++s.wide_stats.prefilled;
        }
    }
    spawn_at_column(s, list, edge, 0);
}

bool spawn_at_column(GameState& s, std::uint16_t list, std::uint16_t column,
                     std::uint8_t back_off) {
    const auto image = detail::game_image();
    const StageList bytes(s, image);
    // Scan from the list offset for the column; the list is in ascending column order.
    bool found = false;
    for (int passed = 0; passed < max_passed_records; ++passed) {
        const std::uint8_t first = bytes.byte(list, s.en.v[v_list_offset]);
        if (first == end_of_list) return false;
        const int record_column = wrap8(first - 1);
        if (column == record_column) {
            found = true;
            break;
        }
        if (column < record_column) return false;
        advance_list_offset(s);
    }
    if (!found) return false;

    // Take the record.
    const std::uint8_t at = s.en.v[v_list_offset];
    advance_list_offset(s);
    for (std::size_t i = 0; i < record_bytes; ++i) {
        s.en.d[d_record + i] = bytes.byte(list, at + static_cast<int>(i));
    }
    if (s.en.d[d_record + 2] == substituted_code) {
        s.en.d[d_record + 2] = image.entry(addr::item_substitutes, s.anim_counter);
    }
    // The record's address is the image's own, so its bytes are read as the game reads them:
    // past $FFFF the address wraps.
    const Addr record = object_record(image, s.en.d[d_record + 2]);
    const auto rec = [&](std::size_t offset) { return image.wrapped(record, offset); };

    // The first free sprite from 7 down to 4; without one the object is lost.
    int slot = -1;
    for (int candidate = objects::last_object_slot; candidate >= objects::first_object_slot;
         --candidate) {
        if (!objects::enabled(s, candidate)) {
            slot = candidate;
            break;
        }
    }
    if (slot < 0) {
        ++s.wide_stats.lost_spawns;
        return true;
    }
    ++s.wide_stats.spawned;
    s.en.v[v_spawn_slot] = static_cast<std::uint8_t>(slot);
    if (rec(3) > 2) {
        // A big object always takes slot 7, even when sprite 7 is in use.
        s.en.d[d_boss_frame_down] = 0;
        for (std::size_t i = 0; i < 3; ++i) s.en.col[boss_hit_marks + i] = 0;
        s.en.d[d_boss_hits] = boss_hit_points;
        s.en.v[v_spawn_slot] = objects::last_object_slot;
        slot = objects::last_object_slot;
    }
    const auto sl = static_cast<std::size_t>(slot);
    for (std::size_t j = 0; j < table::record_size; ++j) {
        col(s, j, sl) = rec(3 + j);
    }
    s.en.v[v_spawned] = 0;

    // Position: at the spawn edge less the back-off; Y from the object row.
    const auto x = wrap8(spawn_width(s) * 8 - back_off);
    const std::uint8_t y0 = object_row_y(s, image, s.en.d[d_record + 1]);
    const std::uint8_t p = rec(0);
    const std::uint8_t type = col(s, table::type, sl);

    if (type < boss_type) {
        frame(s, slot) = p;
        col(s, table::direction, sl) = 1;
        col(s, table::defeat, sl) = 0;
        col(s, table::mover_index, sl) = col(s, table::fall_mode, sl);
        col(s, table::anim_count, sl) = col(s, table::anim_delay, sl);
        if (col(s, table::kind, sl) == kind_hidden_item) {
            // The item waits hidden in its block: behind the background in its colour.
            s.en.v[v_item_rise] = 0;
            s.en.v[v_rise_flags] = rec(1);
            s.en.v[v_rise_colour] = rec(2);
            put_bit(s, s.en.vic_mmc, slot, false);
            put_bit(s, s.en.vic_mdp, slot, true);
            s.en.vic_col[sl] = s.en.vic_bg1;
            col(s, table::direction, sl) = 0;
        } else {
            put_bit(s, s.en.vic_mmc, slot, (rec(1) & 0x01) == 0);
            put_bit(s, s.en.vic_mdp, slot, (rec(1) & 0x02) != 0);
            col(s, table::colour, sl) = rec(2);
            s.en.vic_col[sl] = rec(2) & 0x7f;
        }
        s.sprite_x_msb |= objects::bit_of(s, slot);
        x_byte(s, slot) = wrap8(x + spawn_x);
        y_byte(s, slot) = wrap8(y0 + spawn_y);
        s.en.vic_me |= objects::bit_of(s, slot);
        return true;
    }
    if (type == boss_type) {
        // The boss: sprites 7, 6, 5 from left to right.
        s.en.d[d_boss_frame_wait] = 4;
        set_boss_frame(s, p);
        s.en.vic_mmc |= 0xe0;
        s.en.vic_mdp &= 0x0f;
        for (std::size_t i = 5; i <= 7; ++i) s.en.vic_col[i] = rec(2);
        s.sprite_x_msb |= 0xe0;
        x_byte(s, 7) = wrap8(x + spawn_x);
        x_byte(s, 6) = wrap8(x + spawn_x + 24);
        x_byte(s, 5) = wrap8(x + spawn_x + 48);
        for (int i = 5; i <= 7; ++i) y_byte(s, i) = wrap8(y0 + spawn_y);
        s.en.vic_me |= s.en.col[boss_enable];
    } else {
        // A block of four sprites: 5 and 7 on top, 4 and 6 under them.
        frame(s, 4) = wrap8(p + 3);
        frame(s, 5) = wrap8(p + 2);
        frame(s, 6) = wrap8(p + 1);
        frame(s, 7) = p;
        s.en.vic_mmc &= 0x0f;
        s.en.vic_mdp &= 0x1f;
        s.en.vic_col[4] = 7;
        s.en.vic_col[5] = 7;
        s.en.vic_col[6] = 1;
        s.en.vic_col[7] = 1;
        s.sprite_x_msb |= 0xf0;
        for (int i = 4; i <= 7; ++i) x_byte(s, i) = wrap8(x + spawn_x);
        y_byte(s, 5) = y0;
        y_byte(s, 7) = y0;
        y_byte(s, 4) = wrap8(y0 + 21);
        y_byte(s, 6) = wrap8(y0 + 21);
        s.en.vic_me |= 0xf0;
    }
    s.en.d[d_boss_script_wait] = 0;
    s.en.d[d_boss_script_at] = 0;
    s.en.d[d_boss_defeat] = 0;
    return true;
}

void cull_side(GameState& s) {
    const int m = objects::side_columns(s) ? s.wide_k * 8 : 0;
    for (int slot = 7; slot >= 0; --slot) {
        if (objects::x_high(s, slot) == 0) {
            // Object sprites are skipped; the walk ends at the shot or a player sprite.
            if (slot >= objects::first_object_slot) continue;
            if (slot >= 1) return;
            continue;
        }
        // Beyond the right edge and not yet in the far-right range that stands for the left.
        const int x = x_byte(s, slot);
        if (x < 0x5a + m || x >= 0xf0 - m) continue;
        // Engine B keeps a note of the wrap; without it there is nothing to note.
        if (s.engine_b) engine_b::record_sprite_wrap(s, slot);
        // The parts of a big object are never removed here.
        if (slot == objects::shot_slot || s.en.col[7] < boss_type) objects::remove_slot(s, slot);
    }
}

void cull_top_bottom(GameState& s) {
    for (int slot = 7; slot >= objects::shot_slot; --slot) {
        if (wrap8(y_byte(s, slot) - 0x1e) >= 0xdc) objects::remove_slot(s, slot);
    }
}

void stop_objects(GameState& s) {
    for (std::size_t slot = 7; slot >= 4; --slot) {
        if (col(s, table::kind, slot) == kind_hidden_item) col(s, table::type, slot) = 0;
    }
}

// ---------------------------------------------------------------- movement

void read_object_cells(GameState& s) {
    const int slot = s.en.v[v_slot];
    const std::uint8_t y = y_byte(s, slot);
    // Far below: nothing under the object; its side cells stay.
    if (y >= 225) {
        s.en.v[v_cell_under_left] = 0;
        s.en.v[v_cell_under] = 0;
        s.en.v[v_cell_under_right] = 0;
        return;
    }
    const std::uint8_t k = wrap8(y - 0x23) / 8;
    // A sprite in a side column reads the side cells.
    if (const auto side = wide::cells_at_sprite(s, slot, k); side.found) {
        s.en.v[v_cell_left] = side.codes[0];
        s.en.v[v_cell_right] = side.codes[1];
        s.en.v[v_cell_under_left] = side.codes[2];
        s.en.v[v_cell_under] = side.codes[3];
        s.en.v[v_cell_under_right] = side.codes[4];
        return;
    }
    const int d = objects::x9(s, slot) - s.scroll_fine;
    if (d < 21 || d > 331) return;
    const auto image = detail::game_image();
    const int c = (d - 21) / 8;
    const Addr a = morvi::wrap16(
        screen_cells +
        morvi::word(image.entry(addr::row_table_low, k), image.entry(addr::row_table_high, k)) + c);
    // Screen memory where the address lies in it, the image elsewhere.
    const auto cell = [&](int offset) -> std::uint8_t {
        const Addr at = morvi::wrap16(a + offset);
        if (at >= screen_cells && at < screen_cells + screen_cell_count) {
            return s.screen_ram[at - screen_cells];
        }
        return image.wrapped(at);
    };
    s.en.v[v_cell_left] = cell(0);
    s.en.v[v_cell_right] = cell(2);
    s.en.v[v_cell_under_left] = cell(40);
    s.en.v[v_cell_under] = cell(41);
    s.en.v[v_cell_under_right] = cell(42);
}

void turn_object(GameState& s) {
    const std::size_t slot = s.en.v[v_slot];
    auto& direction = col(s, table::direction, slot);
    direction = wrap8(1 - direction);
    frame(s, static_cast<int>(slot)) =
        col(s, direction == 0 ? table::first_frame0 : table::first_frame1, slot);
}

namespace {

// The frame animation of a small object.
void animate(GameState& s, int slot) {
    const auto sl = static_cast<std::size_t>(slot);
    auto& count = col(s, table::anim_count, sl);
    count = wrap8(count - 1);
    if (!is_negative(count)) return;
    count = col(s, table::anim_delay, sl);
    const bool dir0 = col(s, table::direction, sl) == 0;
    const std::uint8_t a = col(s, dir0 ? table::first_frame0 : table::first_frame1, sl);
    const std::uint8_t b = col(s, dir0 ? table::last_frame0 : table::last_frame1, sl);
    s.en.v[v_frame_first] = a;
    s.en.v[v_frame_last] = b;
    auto& f = frame(s, slot);
    if (b < a) {
        f = wrap8(f - 1);
        if (f < b) f = a;
    } else {
        f = wrap8(f + 1);
        if (f > b) f = a;
    }
}

// The colour cycle of an object whose colour byte has bit 7, unless it hides in its block.
void cycle_colour(GameState& s, int slot) {
    const auto sl = static_cast<std::size_t>(slot);
    if (!is_negative(col(s, table::colour, sl)) || s.en.vic_col[sl] == s.en.vic_bg1) return;
    auto& at = s.en.d[d_colour_cycle];
    at = wrap8(at + 1);
    if (at == colour_cycle_length) at = 0;
    s.en.vic_col[sl] = detail::game_image().entry(addr::colour_cycle, at) & 0x0f;
}

// A walker: falls, turns at walls and (by its fall mode) at ledges, steps along X.
void step_walker(GameState& s, const GameData& data, int slot) {
    const auto sl = static_cast<std::size_t>(slot);
    const auto solid = [&](std::size_t cell) { return objects::solid(data, s.en.v[cell]); };
    read_object_cells(s);
    const std::uint8_t mode = col(s, table::fall_mode, sl);
    if (mode == 0) {
        if (!solid(v_cell_under_left) && !solid(v_cell_under) && !solid(v_cell_under_right)) {
            y_byte(s, slot) = wrap8(y_byte(s, slot) + 4);
        }
    } else if (mode != 2) {
        if (!solid(v_cell_under)) {
            y_byte(s, slot) = wrap8(y_byte(s, slot) + 4);
        } else {
            // It does not walk off a ledge.
            const bool dir0 = col(s, table::direction, sl) == 0;
            if (!solid(dir0 ? v_cell_under_right : v_cell_under_left)) turn_object(s);
        }
    }
    if (solid(col(s, table::direction, sl) == 0 ? v_cell_right : v_cell_left)) turn_object(s);
    const std::uint8_t speed = col(s, table::speed, sl);
    const std::uint8_t direction = col(s, table::direction, sl);
    s.en.v[v_x_step] = speed;
    s.en.v[v_x_direction] = direction;
    objects::step_x(s, slot, speed, direction != 0);
}

// A table mover: rises along the Y-step table to its $FF, turns, sinks back to its index.
void step_mover(GameState& s, detail::GameImage image, int slot) {
    const auto sl = static_cast<std::size_t>(slot);
    auto& index = col(s, table::mover_index, sl);
    const std::uint8_t speed = col(s, table::speed, sl);
    if (col(s, table::direction, sl) == 0) {
        index = wrap8(index - 1);
        if (index == col(s, table::fall_mode, sl)) {
            turn_object(s);
        } else {
            const auto dy = wrap8(image.entry(addr::mover_steps, index) + speed);
            y_byte(s, slot) = wrap8(y_byte(s, slot) + dy);
        }
    } else {
        index = wrap8(index + 1);
        const std::uint8_t b = image.entry(addr::mover_steps, index);
        s.en.v[v_table_byte] = b;
        if (b == 0xff) {
            turn_object(s);
        } else {
            y_byte(s, slot) = wrap8(y_byte(s, slot) - wrap8(b + speed));
        }
    }
}

// One frame of the small object in `slot`.
void step_small(GameState& s, const GameData& data, int slot) {
    const auto sl = static_cast<std::size_t>(slot);
    const std::uint8_t kind = col(s, table::kind, sl);
    if (kind >= kind_hidden_item && kind <= kind_item_in_front) {
        // An item rising out of its block, 2 lines a frame once the block was hit; in front
        // of the background from its last step on.
        if (kind == kind_item_in_front) put_bit(s, s.en.vic_mdp, slot, false);
        if (s.en.v[v_item_rise] != 0) {
            put_bit(s, s.en.vic_mmc, slot, (s.en.v[v_rise_flags] & 0x01) == 0);
            col(s, table::colour, sl) = s.en.v[v_rise_colour];
            s.en.vic_col[sl] = s.en.v[v_rise_colour] & 0x7f;
            col(s, table::kind, sl) = wrap8(kind + 1);
            y_byte(s, slot) = wrap8(y_byte(s, slot) - 2);
        }
        cycle_colour(s, slot);
        return;
    }
    // Once an item can be collected, another may rise.
    if (kind >= kind_collectible) s.en.v[v_item_rise] = 0;
    if (col(s, table::defeat, sl) != 0) {
        // A defeated object falls until it stands on something solid.
        read_object_cells(s);
        if (!objects::solid(data, s.en.v[v_cell_under])) {
            y_byte(s, slot) = wrap8(y_byte(s, slot) + 4);
        }
        cycle_colour(s, slot);
        return;
    }
    if (col(s, table::type, sl) == 0) {
        step_walker(s, data, slot);
    } else {
        step_mover(s, detail::game_image(), slot);
    }
    animate(s, slot);
    cycle_colour(s, slot);
}

// The next entry of the boss's script: duration, X speed, Y speed; $FF starts it again.
void read_boss_script(GameState& s, detail::GameImage image) {
    const Addr script = morvi::word(s.en.col[boss_script_low], s.en.col[boss_script_high]);
    std::uint8_t i = s.en.d[d_boss_script_at];
    // The script's address comes from the object's record: its bytes wrap past $FFFF.
    if (image.wrapped(script, i) == 0xff) {
        i = 0;
        s.en.d[d_boss_script_at] = 0;
        if (image.wrapped(script, 0) == 0xff) {
            // A script without any entry: the boss keeps its speeds and looks again next frame.
            s.en.d[d_boss_script_wait] = 0;
            return;
        }
    }
    s.en.d[d_boss_script_wait] = image.wrapped(script, i);
    s.en.d[d_boss_x_speed] = image.wrapped(script, i + 1u);
    s.en.d[d_boss_y_speed] = image.wrapped(script, i + 2u);
    s.en.d[d_boss_script_at] = wrap8(i + 3);
}

// The boss's frame every fifth frame, stepping between its first and last frame.
void animate_boss(GameState& s) {
    auto& wait = s.en.d[d_boss_frame_wait];
    wait = wrap8(wait - 1);
    if (!is_negative(wait)) return;
    wait = 4;
    const std::uint8_t p = frame(s, 7);
    const std::uint8_t lo = s.en.col[boss_frame_lo];
    const std::uint8_t hi = s.en.col[boss_frame_hi];
    const std::uint8_t st = s.en.col[boss_frame_step];
    auto& down = s.en.d[d_boss_frame_down];
    if (down != 0) {
        if (p > lo) {
            set_boss_frame(s, wrap8(p - st));
            return;
        }
        down = 0;
    }
    if (p == hi) return;
    if (s.en.col[boss_frame_dir_a] < s.en.col[boss_frame_dir_b]) {
        if (p < hi) {
            set_boss_frame(s, wrap8(p + st));
        } else if (lo <= hi) {
            // Past the last frame it starts again; with lo above hi there is no rule and the
            // frame stays.
            set_boss_frame(s, lo < hi ? wrap8(lo + st) : lo);
        }
        return;
    }
    if (p < lo) {
        set_boss_frame(s, wrap8(p + st));
    } else if (p > hi) {
        down = 0xff;
        set_boss_frame(s, wrap8(p - st));
    }
    // From lo up to below hi there is no rule: the frame stays.
}

// One frame of the big object in slot 7.
void step_big(GameState& s, detail::GameImage image) {
    // The block of four sprites stands still.
    if (s.en.col[7] > boss_type) return;
    // Beaten (from timer 15): it rises for 14 frames, rests one and falls.
    if (s.en.d[d_boss_hits] >= 0x80) {
        const auto e = wrap8(s.en.d[d_boss_defeat] - 1);
        s.en.d[d_boss_defeat] = e;
        if (e == 0) return;
        if (e < 0x80) {
            s.en.d[d_boss_y_up] = 2;
            move_boss_y(s, -2);
        } else {
            s.en.d[d_boss_y_speed] = 2;
            move_boss_y(s, 2);
        }
        return;
    }
    auto& wait = s.en.d[d_boss_script_wait];
    wait = wrap8(wait - 1);
    if (is_negative(wait)) read_boss_script(s, image);

    // X: bit 7 of the speed byte moves right by its complement, else left.
    const std::uint8_t u = s.en.d[d_boss_x_speed];
    const std::uint8_t step = is_negative(u) ? wrap8(255 - u) : u;
    s.en.d[d_boss_x_step] = step;
    bool left = !is_negative(u);
    if (s.stage == chase_stage) {
        const int player = objects::x9(s, 0);
        const int boss = objects::x9(s, 7);
        s.en.d[d_chase_player_x] = s.player_x_low;
        s.en.d[d_chase_player_high] = objects::x_high(s, 0);
        s.en.d[d_chase_difference] = wrap8(player - boss);
        s.en.d[d_chase_boss_high] = objects::x_high(s, 7);
        left = player < boss;
    }
    s.en.v[v_x_step] = step;
    for (int slot = 7; slot >= 5; --slot) objects::step_x(s, slot, step, left);

    // Y: bit 7 moves up by the complement.
    const std::uint8_t w = s.en.d[d_boss_y_speed];
    if (is_negative(w)) {
        move_boss_y(s, -(255 - w));
        s.en.d[d_boss_y_up] = wrap8(255 - w);
    } else {
        move_boss_y(s, w);
    }
    animate_boss(s);
}

}  // namespace

void step_objects(GameState& s) {
    // The object stop of the item key: a freeze started with a count of 0 lasts 255 frames.
    if (s.en.v[v_freeze] != 0) {
        s.en.v[v_freeze_count] = wrap8(s.en.v[v_freeze_count] - 1);
        if (s.en.v[v_freeze_count] != 0) return;
        s.en.v[v_freeze] = 0;
    }
    const auto& data = data::game_data();
    const std::uint8_t visit = s.en.vic_me;
    for (int slot = objects::last_object_slot; slot >= objects::first_object_slot; --slot) {
        if ((visit & objects::bit_of(s, slot)) == 0) continue;
        s.en.v[v_visit_bits] = wrap8(visit << (8 - slot));
        s.en.v[v_slot] = static_cast<std::uint8_t>(slot);
        s.en.v[v_slot2] = static_cast<std::uint8_t>(2 * slot);
        if (col(s, table::type, static_cast<std::size_t>(slot)) >= boss_type) {
            step_big(s, detail::game_image());
            return;
        }
        step_small(s, data, slot);
    }
}

// ---------------------------------------------------------------- the shot

void fire_shot(GameState& s) {
    if (s.joystick_fire == 0 || objects::enabled(s, objects::shot_slot)) return;
    s.en.d[d_shot_untargeted] = 0;
    if (s.anim_counter < 2) return;
    if (s.anim_counter >= 4) {
        // The homing shot's target: the first enemy in front of the player.
        const int player = objects::x9(s, 0);
        bool found = false;
        for (int slot = objects::last_object_slot; slot >= objects::first_object_slot; --slot) {
            const auto sl = static_cast<std::size_t>(slot);
            if (!objects::enabled(s, slot) || col(s, table::kind, sl) != 0 ||
                col(s, table::defeat, sl) != 0) {
                continue;
            }
            s.en.d[d_shot_target] = static_cast<std::uint8_t>(slot);
            s.en.v[v_contact_x] = s.player_x_low;
            s.en.v[v_contact_high] = objects::x_high(s, 0);
            s.en.v[v_tested_x] = x_byte(s, slot);
            s.en.v[v_tested_high] = objects::x_high(s, slot);
            // The player's X is taken as it is; only the object's wraps to the left.
            const bool right_of_player = player < objects::contact_x(s, objects::x9(s, slot));
            if (right_of_player == s.facing_right) {
                found = true;
                break;
            }
        }
        if (!found) s.en.d[d_shot_untargeted] = 1;
    }
    s.en.d[d_shot_returned] = 0;
    s.sfx_queue = shot_effect;
    s.en.d[d_shot_dir_y] = 0;
    s.en.d[d_shot_dir_x] = s.facing_right ? 0x00 : 0xff;
    s.en.vic_col[objects::shot_slot] = 1;
    frame(s, objects::shot_slot) = shot_flying;
    x_byte(s, objects::shot_slot) = s.player_x_low;
    // Kept: the high bit comes from sprite 2, the player's dress, which shares the player's X.
    put_bit(s, s.sprite_x_msb, objects::shot_slot, (s.sprite_x_msb & 0x04) != 0);
    y_byte(s, objects::shot_slot) = wrap8(s.player_y_c64 - 15);
    s.en.vic_me |= objects::bit_of(s, objects::shot_slot);
    step_shot(s);
}

namespace {

// The straight shot: 8 pixels a frame, bouncing along the ground.
void fly_straight(GameState& s, const GameData& data) {
    constexpr int slot = objects::shot_slot;
    const auto solid = [&](std::size_t cell) { return objects::solid(data, s.en.v[cell]); };
    const bool left = s.en.d[d_shot_dir_x] == 0xff;
    if (solid(left ? v_cell_left : v_cell_right)) {
        // A wall: from power level 3 on the shot turns back, else it bursts.
        if (s.anim_counter > 2) {
            s.en.d[d_shot_returned] = 1;
            s.en.d[d_shot_dir_x] = wrap8(~s.en.d[d_shot_dir_x]);
        } else {
            frame(s, slot) = shot_burst;
        }
        return;
    }
    s.en.v[v_x_step] = 8;
    s.en.v[v_x_direction] = left ? 0xff : 0x00;
    objects::step_x(s, slot, 8, left);
    if (s.en.d[d_shot_dir_y] == 0) {
        // Falling until it meets the ground, which starts a rise.
        if (!solid(v_cell_under)) {
            y_byte(s, slot) = wrap8(y_byte(s, slot) + 2);
        } else {
            s.en.d[d_shot_rise] = 14;
            s.en.d[d_shot_dir_y] = 1;
        }
        return;
    }
    if (!solid(v_cell_left)) {
        auto& rise = s.en.d[d_shot_rise];
        rise = wrap8(rise - 1);
        if (!is_negative(rise)) {
            // It hangs while the count is 2, 1 and 0.
            if (rise >= 3) y_byte(s, slot) = wrap8(y_byte(s, slot) - 2);
            return;
        }
    }
    s.en.d[d_shot_dir_y] = 0;
}

// The homing shot: steers at its target, climbing over what stands in its way.
void fly_homing(GameState& s, const GameData& data) {
    constexpr int slot = objects::shot_slot;
    // A target byte beyond the sprites (from a changed image or a saved game) has no sprite:
    // the target counts as gone.
    const int target = s.en.d[d_shot_target];
    if (target > objects::last_object_slot || !objects::enabled(s, target)) {
        frame(s, slot) = shot_burst;
        return;
    }
    int dx =
        objects::contact_x(s, objects::x9(s, slot)) - objects::contact_x(s, objects::x9(s, target));
    const std::uint8_t aim = wrap8(y_byte(s, target) - 10);
    std::size_t ground = v_cell_under_left;
    if (dx >= 0) {
        s.en.d[d_shot_dir_x] = 0xff;
    } else {
        s.en.d[d_shot_dir_x] = 0x00;
        dx = -dx;
        ground = v_cell_under_right;
    }
    const std::uint8_t y = y_byte(s, slot);
    s.en.d[d_shot_dir_y] = y >= aim ? 0xff : 0x00;
    const int dy = y >= aim ? y - aim : aim - y - 1;
    s.en.d[d_shot_dy] = wrap8(dy);
    // The speed grows with the difference of the two distances.
    const int diff = dx - dy;
    const std::uint8_t q = s.en.d[d_homing_speeds + static_cast<std::size_t>((diff & 0xff) / 32)];
    const int h = (diff >> 4) & 1;
    s.en.d[d_shot_diff_low] = wrap8(diff);
    s.en.d[d_shot_diff_high] =
        static_cast<std::uint8_t>((diff >= 0 ? 0x80 : 0x00) | (((diff >> 8) & 0xff) / 2));
    s.en.d[d_shot_target_x] = x_byte(s, target);
    s.en.d[d_shot_target_high] = objects::x_high(s, target);
    s.en.d[d_shot_aim] = aim;
    const int base = diff >= 0 ? 3 : 1;
    std::uint8_t x_step = 0;
    std::uint8_t y_step = 0;
    if (!objects::solid(data, s.en.v[ground])) {
        x_step = wrap8(base + q + h);
        y_step = wrap8(q + 1 + (diff < 0 ? 2 : 0));
    } else {
        // Something in the way: straight up.
        s.en.d[d_shot_dir_y] = 0xff;
        y_step = wrap8(base + q + h);
    }
    s.en.d[d_shot_x_step] = x_step;
    s.en.d[d_shot_y_step] = y_step;
    s.en.v[v_x_step] = x_step;
    s.en.v[v_x_direction] = s.en.d[d_shot_dir_x];
    objects::step_x(s, slot, x_step, s.en.d[d_shot_dir_x] == 0xff);
    y_byte(s, slot) = s.en.d[d_shot_dir_y] == 0 ? wrap8(y + y_step) : wrap8(y - y_step);
}

}  // namespace

void step_shot(GameState& s) {
    constexpr int slot = objects::shot_slot;
    if (!objects::enabled(s, slot)) return;
    auto& p = frame(s, slot);
    if (p < shot_flying) return;
    if (p > shot_flying) {
        // The burst plays its frames, then the sprite goes off (its enable bit only).
        if (p >= shot_burst_last) {
            s.en.vic_me &= objects::mask_of(s, slot);
        } else {
            p = wrap8(p + 1);
        }
        return;
    }
    const auto& data = data::game_data();
    s.en.v[v_slot] = slot;
    s.en.v[v_slot2] = 2 * slot;
    read_object_cells(s);
    // Walls on both sides: it bursts, and still makes its flight step.
    if (objects::solid(data, s.en.v[v_cell_left]) && objects::solid(data, s.en.v[v_cell_right])) {
        p = shot_burst;
    }
    if (s.en.d[d_shot_untargeted] == 1 || s.anim_counter < 4) {
        fly_straight(s, data);
    } else {
        fly_homing(s, data);
    }
}

void run_object_steps(GameState& s) {
    spawn_step(s);
    process_collisions(s);
    step_objects(s);
    cull_side(s);
    cull_top_bottom(s);
    fire_shot(s);
    step_shot(s);
}

}  // namespace enemy
