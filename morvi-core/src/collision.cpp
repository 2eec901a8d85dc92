// Sprite collisions and the contacts of objects with the player and the shot: the VIC's
// sprite-sprite collision bits computed from the bitmaps, stomps, shots, hits, items, the boss, the
// lift and the end-of-game object, with the score and lives routines they use.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "detail/addr.hpp"
#include "detail/display_numbers.hpp"
#include "detail/movement.hpp"
#include "detail/objects.hpp"
#include "detail/play_flag.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/enemy.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/state.hpp"

namespace enemy {
namespace {

using morvi::wrap8;
using objects::col;
using objects::frame;
using objects::x_byte;
using objects::y_byte;

// Sprite bitmaps: 21 rows of three bytes in a 64-byte block.
inline constexpr int sprite_rows = 21;
inline constexpr int sprite_block = 64;
inline constexpr std::uint32_t row_bits = 0xffffff;

// Object tables (en.col[8 table + slot]).
inline constexpr std::size_t table_kind = 5;
inline constexpr std::size_t table_points = 6;
inline constexpr std::size_t table_defeat_frame0 = 7;
inline constexpr std::size_t table_defeat_frame1 = 8;
inline constexpr std::size_t table_second_frame0 = 9;
inline constexpr std::size_t table_second_frame1 = 10;
inline constexpr std::size_t table_direction = 15;
inline constexpr std::size_t table_defeat = 17;
inline constexpr std::size_t boss_defeat_frame = 79;

// Object kinds (table 5).
inline constexpr std::uint8_t kind_stompable = 0x00;
inline constexpr std::uint8_t kind_harmful = 0x01;

// Contact scratch (en.v) and the big object's state (en.d).
inline constexpr std::size_t v_touched_objects = 59;
inline constexpr std::size_t v_point_x = 60;
inline constexpr std::size_t v_point_high = 61;
inline constexpr std::size_t v_distance_low = 64;
inline constexpr std::size_t v_distance_high = 65;
inline constexpr std::size_t v_point_y = 66;
inline constexpr std::size_t v_tested_y = 67;

// Frames of sprite 7 that are special objects.
inline constexpr std::uint8_t lift_frame = 0xc7;
inline constexpr std::uint8_t end_object_frame = 0xdf;

// Effects.
inline constexpr std::uint8_t effect_item = 3;
inline constexpr std::uint8_t effect_life = 8;
inline constexpr std::uint8_t effect_defeat = 5;

// Adds three BCD bytes (lowest first) to the score; the carry out of the top is lost.
void add_score(GameState& s, const std::array<std::uint8_t, 3>& value) {
    bool carry = false;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto r = morvi::bcd_add(s.score_bcd[i], value[i], carry);
        s.score_bcd[i] = r.value;
        carry = r.carry;
    }
}

// The player is hit (unless the god-mode cheat is on); the death follows in the main line.
void hit_player(GameState& s) {
    if (s.god_mode) return;
    s.hazard_hit = 255;
    s.flag_0431 = 255;
    s.spawn_variant = (s.map_column == 0 || s.map_column >= 128) ? 2 : 0;
}

// The end-of-game object: the ending, or with rule variant 2 the last stage exit with a bonus for
// every life left.
void touch_end_object(GameState& s) {
    if (x_byte(s, 7) >= s.player_x_low || (s.sprite_x_msb & 0x80) != 0) return;
    s.flag_0431 = 255;
    if (rule_variant() != 2) {
        s.en.flag_157e = 255;
        return;
    }
    if (s.ck_ending_pending) return;
    add_score(s, {0x00, 0x00, 0x01});
    for (int life = 0; life < s.lives_c64; ++life) add_score(s, {0x00, 0x20, 0x00});
    s.lives_c64 = 0;
    s.ck_ending_pending = true;
    s.play_music_7();
    s.screen_ram.fill(0);
    s.color_ram.fill(0);
    s.main = main_line::StageExit{exit_phase::Cleared{}};
    s.bonus_ran = true;
}

// An item collected: a power level, and at level 8 a life instead.
void collect_item(GameState& s, int slot) {
    s.anim_counter = wrap8(s.anim_counter + 1);
    std::uint8_t effect = effect_item;
    if (s.anim_counter == 8) {
        s.anim_counter = 4;
        s.lives_c64 = wrap8(s.lives_c64 + 1);
        print_lives(s);
        effect = effect_life;
    }
    s.sfx_queue = effect;
    s.redraw_pending = 1;
    s.en.vic_me &= objects::mask_of(s, slot);
    add_50_points(s);
}

// A shot hit on the boss: it falls on the hit after its hit points are used up.
void hit_boss(GameState& s) {
    auto& hits = s.en.d[d_boss_hits];
    if (hits < 0x80) {
        const std::uint8_t before = hits;
        hits = wrap8(hits - 1);
        if (before != 0) return;
        s.en.d[d_boss_defeat] = 15;
    }
    add_boss_points(s);
    const std::uint8_t beaten = s.en.col[boss_defeat_frame];
    if (beaten != 0) {
        frame(s, 7) = beaten;
        frame(s, 6) = wrap8(beaten + 1);
        frame(s, 5) = wrap8(beaten + 2);
    }
    for (std::size_t i = 0; i < 3; ++i) s.en.col[boss_hit_marks + i] = 1;
}

// The point of a contact test: X byte, X high bit and Y.
void set_point(GameState& s, int slot) {
    s.en.v[v_point_x] = x_byte(s, slot);
    s.en.v[v_point_high] = objects::x_high(s, slot);
    s.en.v[v_point_y] = y_byte(s, slot);
}

}  // namespace

std::uint8_t sprite_collisions(const GameState& s) {
    const auto& vic = s.en.vic_frame;
    morvi::check(s.sprite_mem.size() == state::sprite_mem_size, "sprite memory is 16 KB");
    // The enabled sprites' row masks and positions.
    std::array<std::array<std::uint32_t, sprite_rows>, 8> rows{};
    std::array<int, 8> xs{};
    std::array<int, 8> ys{};
    for (int n = 0; n < 8; ++n) {
        if (!morvi::bit(vic.me, n)) continue;
        const auto nn = static_cast<std::size_t>(n);
        const std::size_t base = std::size_t{vic.ptr[nn]} * sprite_block;
        morvi::check(base + 3 * sprite_rows <= s.sprite_mem.size(),
                     "sprite bitmap lies inside sprite memory");
        const bool multicolour = morvi::bit(vic.mmc, n);
        for (std::size_t r = 0; r < sprite_rows; ++r) {
            const std::size_t at = base + 3 * r;
            std::uint32_t mask = (std::uint32_t{s.sprite_mem[at]} << 16) |
                                 (std::uint32_t{s.sprite_mem[at + 1]} << 8) | s.sprite_mem[at + 2];
            if (multicolour) {
                // A pixel pair that is not 00 covers both of its pixels.
                const std::uint32_t pairs = (mask | (mask >> 1)) & 0x555555;
                mask = pairs | (pairs << 1);
            }
            rows[nn][r] = mask;
        }
        xs[nn] = objects::contact_x(s, morvi::sprite_x9(vic.xy[2 * nn], vic.xy[16], n));
        ys[nn] = vic.xy[2 * nn + 1];
    }
    std::uint8_t result = 0;
    for (int k = 0; k < 8; ++k) {
        if (!morvi::bit(vic.me, k)) continue;
        const auto kk = static_cast<std::size_t>(k);
        for (int l = k + 1; l < 8; ++l) {
            if (!morvi::bit(vic.me, l)) continue;
            const auto ll = static_cast<std::size_t>(l);
            const int dx = xs[ll] - xs[kk];
            const int dy = ys[ll] - ys[kk];
            if (std::abs(dx) > 23 || std::abs(dy) > 20) continue;
            for (int r = 0; r < sprite_rows; ++r) {
                const int q = r - dy;
                if (q < 0 || q >= sprite_rows) continue;
                const std::uint32_t other = rows[ll][static_cast<std::size_t>(q)];
                const std::uint32_t shifted = dx >= 0 ? other >> dx : (other << -dx) & row_bits;
                if ((shifted & rows[kk][static_cast<std::size_t>(r)]) != 0) {
                    result = static_cast<std::uint8_t>(result | (1 << k) | (1 << l));
                    break;
                }
            }
        }
    }
    return result;
}

Touched find_touched_object(GameState& s) {
    const int point_x = objects::contact_x(s, s.en.v[v_point_x] + 256 * (s.en.v[v_point_high] & 1));
    const int point_y = s.en.v[v_point_y];
    for (int slot = objects::last_object_slot; slot >= objects::first_object_slot; --slot) {
        if (!objects::enabled(s, slot) ||
            col(s, table_defeat, static_cast<std::size_t>(slot)) != 0) {
            continue;
        }
        const int distance = std::abs(point_x - objects::contact_x(s, objects::x9(s, slot)));
        s.en.v[v_tested_x] = x_byte(s, slot);
        s.en.v[v_tested_high] = objects::x_high(s, slot);
        s.en.v[v_distance_low] = morvi::lo(static_cast<std::uint16_t>(distance));
        s.en.v[v_distance_high] = morvi::hi(static_cast<std::uint16_t>(distance));
        s.en.v[v_tested_y] = y_byte(s, slot);
        if (distance < 24 && std::abs(point_y - y_byte(s, slot)) <= 20) {
            return {true, static_cast<std::uint8_t>(slot)};
        }
    }
    return {};
}

void process_collisions(GameState& s) {
    const std::uint8_t c = s.en.vic_d01e;
    s.en.vic_d01e = 0;
    if (c == 0) return;
    // Only the player's own sprites touched each other.
    s.en.v[v_touched_objects] = c & 0xf8;
    if (s.en.v[v_touched_objects] == 0) return;

    // The shot touched only the player: a returning shot bursts on the player.
    if ((c & 0xf8) == 0x08) {
        if (s.en.d[d_shot_returned] == 1) {
            frame(s, objects::shot_slot) = shot_burst;
            s.en.d[d_shot_returned] = 2;
        }
        return;
    }

    if ((c & 0x08) != 0) {
        // The shot touched an object.
        set_point(s, objects::shot_slot);
        const auto touched = find_touched_object(s);
        if (!touched.found) return;
        auto& shot = frame(s, objects::shot_slot);
        if (shot <= shot_flying) shot = shot_burst;
        if (s.en.col[7] >= boss_type) {
            hit_boss(s);
            return;
        }
        if (col(s, table_kind, touched.slot) == kind_stompable) {
            defeat_object(s, touched.slot);
        } else {
            s.en.vic_col[objects::shot_slot] = wrap8(s.en.vic_col[objects::shot_slot] + 1);
        }
        return;
    }

    // Objects touched the player.
    const std::uint8_t special = frame(s, 7);
    if (special == lift_frame) {
        s.carry_player_down();
        return;
    }
    if (special == end_object_frame) {
        touch_end_object(s);
        return;
    }
    set_point(s, 0);
    const auto touched = find_touched_object(s);
    if (!touched.found) return;
    const std::uint8_t kind = col(s, table_kind, touched.slot);
    if (s.en.col[7] >= boss_type || kind == kind_harmful) {
        hit_player(s);
    } else if (kind == kind_stompable) {
        if (s.land_flag == 255 || s.jump_state == 255) {
            defeat_object(s, touched.slot);
        } else {
            hit_player(s);
        }
    } else if (kind >= kind_collectible) {
        collect_item(s, touched.slot);
    }
}

void defeat_object(GameState& s, std::uint64_t slot) {
    if (slot > 7) return;
    const auto sl = static_cast<std::size_t>(slot);
    if (col(s, table_kind, sl) != kind_stompable) return;
    const bool dir1 = col(s, table_direction, sl) == 1;
    std::uint8_t f = col(s, dir1 ? table_defeat_frame1 : table_defeat_frame0, sl);
    std::uint8_t state = 1;
    if (f == 0) {
        f = col(s, dir1 ? table_second_frame1 : table_second_frame0, sl);
        state = 2;
    }
    frame(s, static_cast<int>(sl)) = f;
    col(s, table_defeat, sl) = state;
    s.sfx_queue = effect_defeat;
    add_score(s, {col(s, table_points, sl), 0x00, 0x00});
}

void add_50_points(GameState& s) { add_score(s, {0x50, 0x00, 0x00}); }

void add_boss_points(GameState& s) {
    if (rule_variant() == 2) add_score(s, {0x00, 0x10, 0x00});
}

void print_lives(GameState& s) {
    const std::uint8_t v = detail::display_number(s, s.lives_c64);
    if (s.store_budget && *s.store_budget == 0) {
        s.lives_deferred = v;
    } else {
        s.stage_text_157b = v;
    }
    const std::array<std::uint8_t, 1> bytes{v};
    hud::print_bcd_field(s, bytes, 0, 61);
}

}  // namespace enemy

// The lift: once touched from above it carries the player down to the stage exit.
void GameState::carry_player_down() {
    using morvi::wrap8;
    std::uint8_t y = player_y_c64;
    if (joystick_enabled) {
        const std::uint8_t lift_y = objects::y_byte(*this, 7);
        if ((land_flag != 255 && jump_state != 255) || lift_y < wrap8(player_y_c64 + 8)) {
            move_state = 0;
            move_edge_flag = 0;
            jump_state = 0;
            return;
        }
        // The ride starts: the player stands on the lift in the riding frames.
        joystick_enabled = false;
        const std::uint8_t x = wrap8(objects::x_byte(*this, 7) + 4);
        player_x_low = x;
        sprite_head_x = x;
        sprite_dress_x = x;
        anim_walking = 0;
        const std::uint8_t f = facing_right ? 0x4e : 0x51;
        sprite_0_frame = f;
        sprite_1_frame = wrap8(f + 1);
        sprite_2_frame = wrap8(f + 2);
        move_state = 0;
        move_edge_flag = 0;
        jump_state = 0;
        land_flag = 0;
        flag_0431 = play_flag::player_out_of_play;
        y = wrap8(lift_y - 23);
    }
    // One step down, 2 pixels a frame, until the lift leaves the picture at the bottom.
    move_delta = 2;
    player_y_c64 = wrap8(y + 2);
    detail::place_riders(*this);
    for (int slot = 5; slot <= 7; ++slot) {
        objects::y_byte(*this, slot) = wrap8(objects::y_byte(*this, slot) + 2);
    }
    if (objects::y_byte(*this, 7) > 251) {
        joystick_enabled = true;
        st_046d = 1;
        flag_0431 = 0;
    }
}
