// The legacy model: a small pixel-physics version of the game that works on the stage map
// directly: the player walks, jumps and falls, hits blocks with the head, collects diamonds
// and items, shoots, and meets five kinds of enemies.
#include "morvi/core/legacy.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "detail/legacy_tables.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/numeric.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/state.hpp"

namespace {

using morvi::trunc_i32;
using morvi::wrap_i32;
using Flags = std::span<const std::uint8_t>;

// The map in pixels: 20 rows of 256 tiles of 8 x 8.
constexpr std::int32_t map_width_px = 2048;
constexpr std::int32_t map_height_px = 160;
constexpr std::size_t map_columns = 256;
constexpr std::size_t map_rows = 20;

// Tile codes with a meaning to the model.
constexpr std::uint8_t diamond_tile = 247;  // a diamond lying in the map: never solid or hit
constexpr std::uint8_t crumble_first = 40;  // crumbling ground, solid by its code; it counts
constexpr std::uint8_t crumble_last = 47;   // up while stood on and 47 falls to nothing
constexpr std::uint8_t bonus_first = 67;    // bonus blocks
constexpr std::uint8_t bonus_last = 75;
constexpr std::uint8_t hidden_bonus_a = 234;  // bonus blocks that hold a diamond
constexpr std::uint8_t hidden_bonus_b = 235;
constexpr std::uint8_t powerup_marker = 242;  // a power-up waiting above a block
constexpr std::uint8_t used_block = 71;       // what an emptied bonus block becomes
constexpr std::uint8_t big_top_left = 166;    // the 2 x 2 block: top left, top right,
constexpr std::uint8_t big_top_right = 167;   // bottom left, bottom right
constexpr std::uint8_t big_bottom_left = 168;
constexpr std::uint8_t big_bottom_right = 169;
constexpr std::uint8_t exit_tile_a = 143;  // stage exits
constexpr std::uint8_t exit_tile_b = 217;
constexpr std::uint8_t big_block_flags = 64;  // collision flags from here on: a big block

// The map column of stage 1 whose big block holds the power-up instead of a diamond.
constexpr std::size_t stage1_powerup_column = 84;

// Player box, from (player_x, player_y).
constexpr float player_w = 16.0F;
constexpr float player_h = 21.0F;
// Enemy and item boxes; projectile box.
constexpr float object_size = 16.0F;
constexpr float shot_size = 8.0F;

// Pixels up per frame of a jump, by jump_frame.
constexpr std::array<std::int32_t, 28> jump_rise{4, 4, 3, 3, 2, 3, 3, 2, 3, 2, 3, 2, 2, 2,
                                                 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 1, 1, 1};
// A stomp makes the player bounce from this point of the jump.
constexpr std::uint64_t bounce_jump_frame = 10;

// The values of a new enemy, by kind.
struct KindStart {
    std::int32_t hp;
    std::uint64_t sprite_pointer;
    float vel_x;
};
constexpr std::array<KindStart, 5> kind_start{{
    {1, 146, -1.0F},  // Monster
    {1, 185, -1.5F},  // RollingEye
    {1, 133, -1.0F},  // Crab
    {1, 150, 0.0F},   // Piranha
    {10, 96, -0.5F},  // Dragon
}};

// Sprite of a dying enemy; frames that an enemy stays dying.
constexpr std::uint64_t dying_sprite = 148;
constexpr std::uint64_t dying_frames = 15;

// Score values.
constexpr std::uint32_t diamond_points = 100;
constexpr std::uint32_t powerup_points = 200;  // a power-up from a block
constexpr std::uint32_t brick_points = 50;     // a brick broken
constexpr std::uint32_t bump_points = 10;      // a brick bumped without the breaker
constexpr std::uint32_t item_points = 500;     // a power-up item taken
constexpr std::uint32_t shot_kill_points = 200;
constexpr std::uint32_t dragon_bonus = 5000;
constexpr std::uint32_t stomp_points = 50;

// Pixel sums wrap as 32-bit two's complement; only a damaged record gets near the limits.
std::int32_t add(std::int32_t a, std::int32_t b) { return wrap_i32(std::int64_t{a} + b); }

bool is_bonus_block(std::uint8_t t) {
    return (t >= bonus_first && t <= bonus_last) || t == hidden_bonus_a || t == hidden_bonus_b;
}

bool is_crumble(std::uint8_t t) { return t >= crumble_first && t <= crumble_last; }

Flags collision_flags() { return data::game_data().collision_table; }

std::uint8_t flags_of(Flags flags, std::uint8_t t) {
    morvi::check(t < flags.size(), "tile code outside the collision table");
    return flags[t];
}

std::uint8_t& map_cell(std::vector<std::uint8_t>& map, std::size_t column, std::size_t row) {
    const std::size_t index = row * map_columns + column;
    morvi::check(index < map.size(), "legacy map index outside the stage map");
    return map[index];
}

std::uint8_t map_cell(std::span<const std::uint8_t> map, std::size_t column, std::size_t row) {
    const std::size_t index = row * map_columns + column;
    morvi::check(index < map.size(), "legacy map index outside the stage map");
    return map[index];
}

bool solid_by_flags(Flags flags, std::uint8_t t) {
    if (t == diamond_tile) return false;
    const auto v = flags_of(flags, t);
    if (v >= big_block_flags || is_bonus_block(t)) return true;
    return is_crumble(t) || (v & 1) != 0;
}

bool solid_in(Flags flags, std::span<const std::uint8_t> map, std::int32_t x, std::int32_t y) {
    if (x < 0 || x >= map_width_px || y < 0 || y >= map_height_px) return false;
    return solid_by_flags(
        flags, map_cell(map, static_cast<std::size_t>(x / 8), static_cast<std::size_t>(y / 8)));
}

std::uint8_t class_in(Flags flags, std::uint8_t t) {
    if (t == diamond_tile) return 6;
    const auto v = flags_of(flags, t);
    if (v >= big_block_flags) return 3;
    if (is_bonus_block(t)) return 2;
    if (is_crumble(t)) return 4;
    return static_cast<std::uint8_t>(v & 1);
}

// One more diamond; the hundredth gives a life.
void gain_diamond(GameState& s) {
    s.diamonds += 1;
    if (s.diamonds >= 100) {
        s.diamonds = 0;
        s.lives += 1;
    }
}

// A block releases an item that jumps up out of it from map cell (column, row - 1).
void release_item(GameState& s, std::size_t column, std::int64_t row, bool is_diamond) {
    s.items.push_back(
        {static_cast<float>(8 * column), static_cast<float>(8 * row - 8), -3.0F, is_diamond, true});
}

// Overlap of two boxes; boxes that only touch do not overlap.
bool overlap(float ax, float ay, float aw, float ah, float bx, float by, float bw, float bh) {
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

bool touches_player(const GameState& s, float x, float y) {
    return overlap(static_cast<float>(s.player_x), static_cast<float>(s.player_y), player_w,
                   player_h, x, y, object_size, object_size);
}

void kill_enemy(Enemy& e) {
    e.is_dying = true;
    e.death_timer = dying_frames;
    e.vel_x = 0.0F;
    e.vel_y = 0.0F;
    e.sprite_pointer = dying_sprite;
}

// The player falls off the screen while dying; past the bottom a life is lost.
void advance_death(GameState& s) {
    s.player_y = add(s.player_y, trunc_i32(s.death_vel_y));
    s.death_vel_y += 0.35F;
    if (s.player_y <= 220) return;
    s.is_dying = false;
    s.death_vel_y = 0.0F;
    if (s.infinite_lives) {
        s.player_x = 20;
        s.player_y = 115;
        s.scroll_x = 0;
        s.invulnerable_timer = 150;
    } else if (s.lives <= 1) {
        // Kept: the stage stays as it is behind the game-over screen.
        s.screen = Screen::GameOver;
    } else {
        s.lives -= 1;
        s.player_x = 20;
        s.player_y = 115;
        s.scroll_x = 0;
        s.has_breaker = false;
        s.has_shot = false;
        s.invulnerable_timer = 150;
        s.time = 401;
        s.load_stage(s.stage);
    }
}

// Left or right by two pixels unless the wall ahead is solid at head, middle or feet height.
void walk(GameState& s, const FrameInput& input, Flags flags) {
    const bool left = input.left != 0;
    const bool right = input.right != 0;
    if (left == right) {
        s.anim_tick = 0;
        s.walk_frame = 0;
        return;
    }
    const auto blocked = [&](std::int32_t ahead_x) {
        return solid_in(flags, s.current_map, ahead_x, add(s.player_y, 4)) ||
               solid_in(flags, s.current_map, ahead_x, add(s.player_y, 10)) ||
               solid_in(flags, s.current_map, ahead_x, add(s.player_y, 18));
    };
    if (left) {
        if (s.player_x >= 9 && !blocked(add(s.player_x, -2))) s.player_x = add(s.player_x, -2);
        s.facing_right = false;
    } else {
        if (!blocked(add(s.player_x, 16))) s.player_x = add(s.player_x, 2);
        s.facing_right = true;
    }
    const auto before = s.anim_tick;
    s.anim_tick += 1;
    if (before >= 3) {
        s.anim_tick = 0;
        s.walk_frame = s.walk_frame % 3 + 1;
    }
}

bool feet_on_ground(const GameState& s, Flags flags) {
    const auto feet_y = add(s.player_y, 21);
    return solid_in(flags, s.current_map, add(s.player_x, 4), feet_y) ||
           solid_in(flags, s.current_map, add(s.player_x, 12), feet_y);
}

void end_jump(GameState& s) {
    s.is_jumping = false;
    s.is_falling = true;
    s.fall_speed = 1;
}

// Up one step of the jump unless the head hits a block; both head points hit in any case.
void rise(GameState& s) {
    if (s.jump_frame >= jump_rise.size()) {
        end_jump(s);
        return;
    }
    const auto d = jump_rise[static_cast<std::size_t>(s.jump_frame)];
    const auto probe_y = add(add(s.player_y, -d), -1);
    const bool left_hit = s.hit_block(add(s.player_x, 4), probe_y);
    const bool right_hit = s.hit_block(add(s.player_x, 12), probe_y);
    if (left_hit || right_hit) {
        end_jump(s);
        return;
    }
    s.player_y = add(s.player_y, -d);
    s.jump_frame += 1;
}

// Stands on the ground (snapped to the tile's top) or falls; crumbling ground under the feet
// counts up. False when the fall has left the map: the rest of the player's move is skipped.
bool stand_or_fall(GameState& s, Flags flags) {
    if (feet_on_ground(s, flags)) {
        const auto feet_y = add(s.player_y, 21);
        const auto row = feet_y / 8;
        s.player_y = add(row * 8, -21);
        s.is_falling = false;
        s.fall_speed = 0;
        if (feet_y >= -7 && row < static_cast<std::int32_t>(map_rows)) {
            for (const auto foot_x : {add(s.player_x, 4), add(s.player_x, 12)}) {
                if (foot_x >= map_width_px) continue;
                auto& t = map_cell(s.current_map, static_cast<std::size_t>(std::max(foot_x, 0) / 8),
                                   static_cast<std::size_t>(row));
                if (is_crumble(t)) t = t == crumble_last ? 0 : static_cast<std::uint8_t>(t + 1);
            }
        }
        return true;
    }
    s.is_falling = true;
    s.player_y = add(s.player_y, s.fall_speed);
    if (s.fall_speed < 4) s.fall_speed += 1;
    if (s.player_y >= 161) {
        if (!s.god_mode && !s.is_dying) {
            s.is_dying = true;
            s.death_vel_y = 2.0F;
        }
        return false;
    }
    return true;
}

// Diamonds lying in the cells that the player box covers are taken.
void take_map_diamonds(GameState& s) {
    const auto first_row = static_cast<std::size_t>(std::max(s.player_y, 0) / 8);
    const auto last_row = static_cast<std::size_t>(std::max(add(s.player_y, 20), 0) / 8);
    const auto first_col = static_cast<std::size_t>(std::max(s.player_x, 0) / 8);
    const auto last_col = static_cast<std::size_t>(std::max(add(s.player_x, 15), 0) / 8);
    for (auto row = first_row; row <= last_row && row < map_rows; ++row) {
        for (auto col = first_col; col <= last_col && col < map_columns; ++col) {
            auto& t = map_cell(s.current_map, col, row);
            if (t != diamond_tile) continue;
            t = 0;
            gain_diamond(s);
            s.score += diamond_points;
        }
    }
}

// The view follows the player once past the middle; clouds move at a quarter of the speed.
void follow_player(GameState& s) {
    // Two's-complement difference: the view is never far from the player in play.
    const auto d = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(static_cast<std::int64_t>(s.player_x)) - s.scroll_x);
    if (d <= 160) return;
    const auto ahead = static_cast<std::uint64_t>(d - 160);
    s.scroll_x += ahead;
    s.cloud_scroll_x += ahead / 4;
}

bool stage_cleared(GameState& s) {
    if (s.player_x >= 1920) return true;
    const auto col = s.player_x / 8;
    const auto row = s.player_y / 8;
    if (col >= 0 && col < static_cast<std::int32_t>(map_columns) && row >= 0 &&
        row < static_cast<std::int32_t>(map_rows)) {
        const auto t = map_cell(std::span<const std::uint8_t>(s.current_map),
                                static_cast<std::size_t>(col), static_cast<std::size_t>(row));
        if (t == exit_tile_a || t == exit_tile_b) return true;
    }
    if (s.stage != state::stage_count) return false;
    return std::ranges::any_of(s.enemies, [](const Enemy& e) {
        return e.enemy_type == EnemyKind::Dragon && (!e.active || e.is_dying);
    });
}

// Spawn points that the view has come near become enemies, in the list's order.
void spawn_enemies(GameState& s) {
    const std::uint64_t reach = s.scroll_x / 8 + 42;
    std::vector<EnemySpawn> waiting;
    for (const auto& spawn : s.enemy_spawns) {
        const auto& [column, x, y, kind] = spawn;
        if (column > reach) {
            waiting.push_back(spawn);
            continue;
        }
        const auto index = static_cast<std::size_t>(kind);
        morvi::check(index < kind_start.size(), "enemy kind out of range");
        const auto& start = kind_start[index];
        Enemy e;
        e.enemy_type = kind;
        e.x = x;
        e.y = y;
        e.vel_x = start.vel_x;
        e.vel_y = 0.0F;
        e.active = true;
        e.is_dying = false;
        e.death_timer = 0;
        e.anim_tick = 0;
        e.sprite_pointer = start.sprite_pointer;
        e.hp = start.hp;
        s.enemies.push_back(e);
    }
    s.enemy_spawns = std::move(waiting);
}

// Walkers turn at walls, stand on the ground or fall, and vanish below the map.
void walker_physics(Enemy& e, Flags flags, std::span<const std::uint8_t> map) {
    const auto x = trunc_i32(e.x);
    const auto y = trunc_i32(e.y);
    if (solid_in(flags, map, x, add(y, 8))) e.vel_x = -e.vel_x;
    const auto below = add(y, 16);
    if (solid_in(flags, map, add(x, 8), below)) {
        e.y = static_cast<float>(below / 8 % 32 * 8 - 16);
        e.vel_y = 0.0F;
        return;
    }
    // fmin keeps 4.0 when the speed is not a number.
    e.vel_y = std::fmin(e.vel_y + 0.5F, 4.0F);
    if (e.y > 170.0F) e.active = false;
}

void move_enemies(GameState& s, Flags flags) {
    for (auto& e : s.enemies) {
        if (!e.active) continue;
        if (e.is_dying) {
            if (e.death_timer > 0) {
                e.death_timer -= 1;
            } else {
                e.active = false;
            }
            continue;
        }
        e.anim_tick += 1;
        const auto a = e.anim_tick;
        e.x += e.vel_x;
        e.y += e.vel_y;
        switch (e.enemy_type) {
            case EnemyKind::Monster:
                e.sprite_pointer = (a & 8) != 0 ? 147 : 146;
                break;
            case EnemyKind::RollingEye:
                e.sprite_pointer = 185 + (a / 4) % 7;
                break;
            case EnemyKind::Crab:
                e.sprite_pointer = 133 + (a / 8) % 4;
                break;
            case EnemyKind::Piranha:
                // Up and down in a two-second cycle.
                e.sprite_pointer = 150;
                e.y += a % 120 >= 60 ? 0.5F : -0.5F;
                break;
            case EnemyKind::Dragon:
                e.sprite_pointer = 181 + (a / 8) % 4;
                break;
        }
        if (e.enemy_type == EnemyKind::Monster || e.enemy_type == EnemyKind::RollingEye ||
            e.enemy_type == EnemyKind::Crab) {
            walker_physics(e, flags, s.current_map);
        }
    }
}

// Fire with the shot power, at most once every 12 frames.
void shoot(GameState& s, const FrameInput& input) {
    if (s.shoot_cooldown > 0) s.shoot_cooldown -= 1;
    if (s.shoot_cooldown != 0 || input.fire == 0 || !s.has_shot) return;
    s.shoot_cooldown = 12;
    Projectile p;
    const auto px = static_cast<float>(s.player_x);
    p.x = s.facing_right ? px + 14.0F : px - 4.0F;
    p.y = static_cast<float>(s.player_y) + 6.0F;
    p.vel_x = s.facing_right ? 6.0F : -6.0F;
    p.sprite_pointer = 247;
    p.pop_timer = 0;
    p.active = true;
    p.popping = false;
    s.projectiles.push_back(p);
}

void pop(Projectile& p) {
    p.popping = true;
    p.pop_timer = 6;
    p.sprite_pointer = 248;
    p.vel_x = 0.0F;
}

void move_projectiles(GameState& s, Flags flags) {
    for (auto& p : s.projectiles) {
        if (!p.active) continue;
        if (p.popping) {
            if (p.pop_timer > 0) {
                p.pop_timer -= 1;
            } else {
                p.active = false;
            }
            continue;
        }
        p.x += p.vel_x;
        // A position that is not a number lies outside as well.
        if (!(p.x >= 0.0F && p.x <= 2100.0F)) {
            p.active = false;
            continue;
        }
        if (solid_in(flags, s.current_map, trunc_i32(p.x), trunc_i32(p.y))) {
            pop(p);
            continue;
        }
        for (auto& e : s.enemies) {
            if (!e.active || e.is_dying) continue;
            if (!overlap(e.x, e.y, object_size, object_size, p.x, p.y, shot_size, shot_size)) {
                continue;
            }
            pop(p);
            const auto hp_before = e.hp;
            e.hp = wrap_i32(std::int64_t{e.hp} - 1);
            if (hp_before <= 1) {
                kill_enemy(e);
                s.score += shot_kill_points;
                if (e.enemy_type == EnemyKind::Dragon) s.score += dragon_bonus;
            }
            break;
        }
    }
    std::erase_if(s.projectiles, [](const Projectile& p) { return !p.active; });
}

void move_debris(GameState& s) {
    for (auto& d : s.particles) {
        if (!d.active) continue;
        d.x += d.vel_x;
        d.y += d.vel_y;
        d.vel_y += 0.3F;
        if (d.y > 260.0F) d.active = false;
    }
    std::erase_if(s.particles, [](const DebrisParticle& d) { return !d.active; });
}

// Items jump up and vanish as they fall back; the player takes those touched.
void move_items(GameState& s) {
    for (auto& item : s.items) {
        if (!item.active) continue;
        item.y += item.vel_y;
        item.vel_y += 0.2F;
        if (item.vel_y > 3.0F) item.active = false;
    }
    for (auto& item : s.items) {
        if (!item.active || !touches_player(s, item.x, item.y)) continue;
        item.active = false;
        if (item.is_diamond) {
            s.score += diamond_points;
            gain_diamond(s);
        } else {
            s.score += item_points;
            if (s.has_breaker) {
                s.has_shot = true;
            } else {
                s.has_breaker = true;
            }
        }
    }
    std::erase_if(s.items, [](const PowerupItem& item) { return !item.active; });
}

// Landing on an enemy from above stomps it; any other touch costs a power, or the life.
// Kept: a dying enemy still touches (and can be stomped again) until its timer runs out.
void touch_enemies(GameState& s, bool was_falling) {
    for (auto& e : s.enemies) {
        if (!e.active || !touches_player(s, e.x, e.y)) continue;
        if (was_falling && e.y + 12.0F >= static_cast<float>(s.player_y) + 16.0F) {
            kill_enemy(e);
            s.score += stomp_points;
            s.is_jumping = true;
            s.is_falling = false;
            s.jump_frame = bounce_jump_frame;
            continue;
        }
        if (s.invulnerable_timer != 0 || s.god_mode) continue;
        if (s.has_shot) {
            s.has_shot = false;
            s.invulnerable_timer = 100;
        } else if (s.has_breaker) {
            s.has_breaker = false;
            s.invulnerable_timer = 100;
        } else {
            if (!s.is_dying) {
                s.is_dying = true;
                s.death_vel_y = s.player_y >= 150 ? 2.0F : -5.0F;
            }
            return;
        }
    }
}

}  // namespace

bool tile_is_solid(std::span<const std::uint8_t> map, std::int32_t x, std::int32_t y) {
    return solid_in(collision_flags(), map, x, y);
}

std::uint8_t tile_class(std::uint8_t tile) { return class_in(collision_flags(), tile); }

namespace legacy {

std::vector<EnemySpawn> stage_spawns(std::uint32_t stage) {
    morvi::check(stage >= 1 && stage <= detail::stage_spawn_points.size(),
                 "legacy spawn list asked for a stage outside 1..33");
    std::vector<EnemySpawn> out;
    for (const auto& point : detail::stage_spawn_points[stage - 1]) {
        const float y = point.row >= 16 && point.row <= 24
                            ? 115.0F
                            : static_cast<float>(std::min(point.row * 8, 115));
        EnemyKind kind = EnemyKind::Monster;
        switch (point.code) {
            case 0:
            case 1:
            case 2:
            case 3:
                kind = EnemyKind::Crab;
                break;
            case 6:
                kind = EnemyKind::Piranha;
                break;
            case 10:
            case 20:
            case 23:
                kind = EnemyKind::Dragon;
                break;
            case 11:
                // Kept: the first stage has no rolling eyes; its code 11 walks as a monster.
                kind = stage == 1 ? EnemyKind::Monster : EnemyKind::RollingEye;
                break;
            default:
                break;
        }
        out.emplace_back(std::uint64_t{point.column}, static_cast<float>(point.column * 8), y,
                         kind);
    }
    return out;
}

}  // namespace legacy

// One frame of the legacy model: the player's move, the stage end, then spawning, enemies,
// shots, debris, items and enemy contact.
void GameState::run_legacy_frame(const FrameInput& input) {
    const Flags flags = collision_flags();
    if (invulnerable_timer > 0) invulnerable_timer -= 1;
    const bool was_falling = fall_speed > 0 || is_falling;

    if (is_dying) {
        advance_death(*this);
    } else {
        walk(*this, input, flags);
        // A jump starts only from the ground, and rises in the same frame.
        if ((input.jump != 0 || input.up != 0) && !is_jumping && !is_falling &&
            feet_on_ground(*this, flags)) {
            is_jumping = true;
            jump_frame = 0;
        }
        bool on_map = true;
        if (is_jumping) {
            rise(*this);
        } else {
            on_map = stand_or_fall(*this, flags);
        }
        if (on_map) {
            take_map_diamonds(*this);
            follow_player(*this);
        }
    }

    if (stage_cleared(*this)) {
        score += time * 10;
        if (stage < state::stage_count) {
            load_stage(stage + 1);
        } else {
            screen = Screen::GameWon;
        }
        return;
    }

    spawn_enemies(*this);
    move_enemies(*this, flags);
    shoot(*this, input);
    move_projectiles(*this, flags);
    move_debris(*this);
    move_items(*this);
    touch_enemies(*this, was_falling);
}

// The player's head hits the map pixel (x, y): bricks break or bump, bonus blocks empty.
bool GameState::hit_block(std::int32_t x, std::int32_t y) {
    if (x < 0 || x >= map_width_px || y < 0 || y >= map_height_px) return false;
    const Flags flags = collision_flags();
    const auto c = static_cast<std::size_t>(x / 8);
    const auto r = static_cast<std::size_t>(y / 8);
    auto& tile = map_cell(current_map, c, r);
    const auto t = tile;
    if (t == diamond_tile) return false;
    const auto v = flags_of(flags, t);

    if (v >= big_block_flags) {
        // A big block: all four of its tiles go, found from the one that was hit; any other
        // tile with such flags goes alone. Either releases a diamond or a power-up.
        std::size_t m = c;
        std::size_t o = r;
        const bool is_big = t >= big_top_left && t <= big_bottom_right;
        if (t == big_top_right || t == big_bottom_right) m = c > 0 ? c - 1 : 0;
        if (t == big_bottom_left || t == big_bottom_right) o = r > 0 ? r - 1 : 0;
        if (is_big) {
            constexpr std::array<std::array<std::size_t, 2>, 4> parts{
                {{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
            for (const auto& [dc, dr] : parts) {
                const auto col = m + dc;
                const auto row = o + dr;
                if (row >= map_rows || col >= map_columns) continue;
                auto& part = map_cell(current_map, col, row);
                if (part != diamond_tile && flags_of(flags, part) >= big_block_flags) part = 0;
            }
        } else {
            tile = 0;
            o = r > 0 ? r - 1 : 0;
        }
        if (stage == 1 && m == stage1_powerup_column) {
            score += powerup_points;
            release_item(*this, m, static_cast<std::int64_t>(o), false);
        } else {
            score += diamond_points;
            gain_diamond(*this);
            release_item(*this, m, static_cast<std::int64_t>(o), true);
        }
        return true;
    }

    // Ordinary tiles are only tested.
    if (!is_bonus_block(t)) return is_crumble(t) || (v & 1) != 0;

    if (t == hidden_bonus_a || t == hidden_bonus_b) {
        tile = used_block;
        score += diamond_points;
        gain_diamond(*this);
        release_item(*this, c, static_cast<std::int64_t>(r), true);
        return true;
    }

    // A bonus block with a diamond or a power-up in the cell above gives that up.
    if (r != 0) {
        auto& above = map_cell(current_map, c, r - 1);
        if (above == hidden_bonus_a || above == hidden_bonus_b) {
            above = used_block;
            score += diamond_points;
            gain_diamond(*this);
            release_item(*this, c, static_cast<std::int64_t>(r) - 1, true);
            return true;
        }
        if (above == powerup_marker) {
            above = used_block;
            score += powerup_points;
            release_item(*this, c, static_cast<std::int64_t>(r) - 1, false);
            return true;
        }
    }

    // Otherwise it is a brick: the breaker smashes it (and a bonus block on top) to debris.
    if (!has_breaker) {
        score += bump_points;
        return true;
    }
    tile = 0;
    if (r != 0) {
        auto& above = map_cell(current_map, c, r - 1);
        if (class_in(flags, above) == 2) above = 0;
    }
    score += brick_points;
    const auto bx = static_cast<float>(8 * c);
    const auto by = static_cast<float>(8 * r);
    particles.push_back({bx, by, -2.0F, -3.0F, true});
    particles.push_back({bx + 4.0F, by, 2.0F, -3.0F, true});
    particles.push_back({bx, by + 4.0F, -1.5F, -2.0F, true});
    particles.push_back({bx + 4.0F, by + 4.0F, 1.5F, -2.0F, true});
    return true;
}
