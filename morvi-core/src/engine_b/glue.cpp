// Engine B's frame of object work and where it meets the core engine: the order of the frame,
// spawning from the stage's object list by map column, the collisions that the frame latched
// (harm, stomps, pick-ups, shot hits, platforms) and the platform that carries the player.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "detail/display_numbers.hpp"
#include "detail/engine_b_addr.hpp"
#include "detail/engine_b_objects.hpp"
#include "detail/movement.hpp"
#include "morvi/core/hud.hpp"

namespace engine_b {
namespace {

using namespace obj;

constexpr std::uint8_t list_end = 0xff;
constexpr std::size_t max_passed = 256;  // records passed over in one scan
constexpr int max_slot_choices = 257;    // slot choices for the sprites of one record
constexpr std::uint8_t any_type = 11;    // this kind picks its type by the shot power
using addr::engine_b::power_types;
using addr::engine_b::row_heights;
constexpr std::uint8_t height_base = 29;
constexpr std::uint8_t four_sprites = 3;  // type byte 19 of an object of four sprites
constexpr std::uint8_t object_sprites = 0xf0;
constexpr std::uint8_t first_column_variant = 89;  // map column of the second start point
constexpr std::uint8_t screen_columns = 39;
constexpr std::uint8_t spawn_edge_x = 79;

// Object kinds (type byte 8).
constexpr std::uint8_t kind_stomp = 0;
constexpr std::uint8_t kind_harm = 1;
constexpr std::uint8_t kind_platform = 127;
constexpr std::uint8_t kind_counts_hits = 0x80;

constexpr std::uint8_t lift_frame = 0xd0;  // pointer(7): the lift that carries the player down
constexpr std::uint8_t exit_mode = 4;      // m[$23]: the still object with the exit test
using addr::engine_b::other_bits;
constexpr std::uint8_t touch_reach = 15;

constexpr std::uint8_t sfx_item = 3;
constexpr std::uint8_t sfx_kill = 5;
constexpr std::uint8_t sfx_life = 8;
constexpr std::uint8_t power_after_life = 4;
constexpr std::uint8_t first_life_power = 7;
constexpr std::uint8_t lives_field = 0;
constexpr std::uint64_t lives_position = 61;
constexpr std::uint8_t ladder_bit = 0x80;  // points byte of a collectable: the ladder pick-up

constexpr std::uint8_t platform_reach = 20;
constexpr std::uint8_t platform_width = 19;
constexpr std::uint8_t platform_edge = 236;
constexpr std::uint8_t riding_right_limit = 159;
constexpr std::uint8_t player_bits = 0x07;  // sprites 0 to 2: the player, head and dress
constexpr std::uint8_t platform_left_limit = 30;
constexpr std::uint8_t wide_left_limit = 6;
// The player's Y this far above a platform's top while riding it.
constexpr int platform_stand_height = 18;
constexpr std::uint8_t jump_held = 0x80;

// The sprite is within the visible band of the widescreen picture.
bool visible(const GameState& s, int k) {
    const int wx = wrapped(x9(s, k));
    const int mm = margin(s);
    return 32 - mm < wx + 24 && wx < 336 + mm;
}

// Adds BCD points (lowest byte first) to the score; a carry out of the top is lost.
void add_points(GameState& s, std::uint8_t low, std::uint8_t high) {
    const std::array<std::uint8_t, 3> value{low, high, 0};
    bool carry = false;
    for (std::size_t i = 0; i < s.score_bcd.size(); ++i) {
        const auto r = morvi::bcd_add(s.score_bcd[i], value[i], carry);
        s.score_bcd[i] = r.value;
        carry = r.carry;
    }
}

// The stage is one that plays with objects (below the rooms).
bool playing_stage(const GameState& s) { return !wide::last_stage(s); }

// The first free object slot, or the one that the new object replaces. -1 when the spawn is
// lost because the replaced object is still in view.
int choose_slot(GameState& s, const TypeRecord& type, bool first_frame) {
    const std::uint8_t mode = type[3];
    if (mode >= first_boss_mode) {
        // A boss takes slot 7 and forgets every group.
        d(s, dat::boss_frame_back) = 0;
        for (int k = 4; k <= 7; ++k) {
            mt(s, tab::state, k) = 0;
            mt(s, tab::members, k) = 0;
        }
        return boss_sprite;
    }
    for (int k = 7; k >= 4; --k) {
        if (!enabled(s, k)) return k;
    }
    int slot = 7;
    for (int k = 7; k >= 4; --k) {
        if (mt(s, tab::state, k) != 0) {
            slot = k;
            break;
        }
    }
    if (mt(s, tab::state, slot) == 0) {
        // A living object gives way, unless the first sprite would vanish in view.
        if (side_columns(s) && !first_frame && (z(s, zp::count) & 0x80) != 0 && visible(s, slot)) {
            ++s.wide_stats.lost_spawns;
            return -1;
        }
        ++s.wide_stats.overwrites;
    }
    return slot;
}

// Type bytes 3 to 20 into the slot's tables, each table eight bytes after the one before.
void fill_tables(GameState& s, const TypeRecord& type, int slot) {
    std::size_t table = tab::mode;
    for (std::size_t i = tab::first_table_byte; i < type_bytes; ++i, table += 8) {
        mt(s, table, slot) = type[i];
    }
    mt(s, tab::ceiling, slot) = type[1] & 0x40;
    mt(s, tab::back_forth, slot) = type[1] & 0x80;
}

// An ordinary object in its slot: frames, path, direction, colours, place.
void set_up_object(GameState& s, const TypeRecord& type, int slot, std::uint8_t base_height,
                   bool first_frame) {
    pointer(s, slot) = type[0];
    mt(s, tab::path_wait, slot) = engine_byte(s, morvi::word(type[10], type[11]));
    mt(s, tab::facing, slot) = 1;
    mt(s, tab::up, slot) = 1;
    mt(s, tab::anim_dir, slot) = 1;
    mt(s, tab::state, slot) = 0;
    for (const std::size_t t : {tab::path_offset, tab::group, tab::group + 4, tab::group + 8,
                                tab::group + 12, tab::leader}) {
        mt(s, t, slot) = 0;
    }
    mt(s, tab::curve, slot) = type[11];
    mt(s, tab::anim_count, slot) = type[15];

    const std::uint8_t b = bit(s, slot);
    const auto nb = static_cast<std::uint8_t>(~b);
    if (type[8] == kind_hidden) {
        // Hidden in a block: drawn behind the field in the background colour until bumped out.
        v(s, var::bump) = 0;
        v(s, var::hidden_flags) = type[1];
        v(s, var::hidden_colour) = type[2];
        s.en.vic_mmc &= nb;
        s.en.vic_mdp |= b;
        col(s, slot) = s.en.vic_bg1;
        mt(s, tab::facing, slot) = 0;
    } else {
        s.en.vic_mmc = (type[1] & 1) != 0 ? (s.en.vic_mmc & nb) : (s.en.vic_mmc | b);
        s.en.vic_mdp = (type[1] & 2) != 0 ? (s.en.vic_mdp | b) : (s.en.vic_mdp & nb);
        mt(s, tab::colour, slot) = type[2];
        col(s, slot) = type[2] & 0x7f;
    }

    if (first_frame) {
        // The first screen's objects stand at their own column.
        const std::uint8_t w =
            s.spawn_variant == 0 ? wrap8(s.map_column + 2) : wrap8(s.map_column - 86);
        x(s, slot) = wrap8(w * 8);
        if ((w & 0x20) != 0) s.sprite_x_msb |= b;
    } else {
        s.sprite_x_msb |= b;
        x(s, slot) = wrap8(margin(s) + spawn_edge_x - s.spawn_x_shift);
    }
    y(s, slot) = base_height;
    s.en.vic_me |= b;
}

}  // namespace

void record_sprite_wrap(GameState&, int) {}

void step_objects(GameState& s) {
    if (!s.engine_b) return;
    auto& sp = s.engine_b->sprites;
    const bool first = sp.fe;
    if (first) {
        // The first frame of a stage fills the whole screen (and the side columns) at once.
        const std::uint8_t start = s.spawn_variant != 0 ? first_column_variant : 0;
        s.map_column = start;
        const int columns = screen_columns + (side_columns(s) ? s.wide_k : 0);
        for (int i = 0; i < columns; ++i) {
            spawn_for_column(s, true);
            if (i >= screen_columns) ++s.wide_stats.prefilled;
            s.map_column = wrap8(s.map_column + 1);
        }
        s.map_column = wrap8(start + screen_columns);
        wide::prefill(s);
        sp.fe = false;
    }
    spawn_for_column(s, false);
    // The frame after a first frame makes up for the sprite step that the first one skipped.
    const std::uint8_t old_lag = sp.lag;
    sp.lag = first ? 1 : 0;
    if (!first) {
        step_sprites(s);
        if (old_lag != 0) step_sprites(s);
    }
    resolve_collisions(s);
    carry_on_platform(s);
    side_borders(s);
    clip_top_bottom(s);
    if (m(s, tab::mode + boss_sprite) <= 2) keep_groups(s);
    step_boss_projectile(s);
    fire(s);
}

void spawn_for_column(GameState& s, bool first_frame) {
    EngineB& b = record(s);
    const bool side = side_columns(s);
    bool changed = false;
    int c = 0;
    if (wrap8(static_cast<int>(s.stage & 0xff)) != v(s, var::list_stage)) {
        v(s, var::list_stage) = wrap8(static_cast<int>(s.stage & 0xff));
        b.spawn_next = 0;
        changed = true;
        if (!first_frame && side) wide::prefill(s);
    }
    if (!first_frame && side) c = s.wide_k;
    const std::uint8_t column = wrap8(c + s.map_column);
    if (column == v(s, var::last_column)) return;
    v(s, var::last_column) = column;
    if (s.en.vic_me == 0xff) return;
    if (!playing_stage(s)) return;

    std::vector<std::uint8_t> list;
    list.reserve(3 * b.current.spawns.size() + 1);
    for (const auto& spawn : b.current.spawns) {
        list.insert(list.end(), {spawn.trigger, spawn.row, spawn.kind});
    }
    list.push_back(list_end);
    // A stage start with side columns catches up on the columns left of the spawn edge.
    if (changed && c > 0) {
        for (int i = 0; i < c; ++i) {
            s.spawn_x_shift = static_cast<std::uint16_t>((c - i) * 8);
            if (scan_object_list(s, list, list.size(), static_cast<std::uint16_t>(s.map_column + i),
                                 first_frame)) {
                ++s.wide_stats.prefilled;
            }
        }
        s.spawn_x_shift = 0;
    }
    scan_object_list(s, list, list.size(), static_cast<std::uint16_t>(s.map_column + c),
                     first_frame);
}

bool scan_object_list(GameState& s, std::span<const std::uint8_t> list, std::size_t length,
                      std::uint16_t column, bool first_frame) {
    EngineB& b = record(s);
    length = std::min(length, list.size());
    const auto at = [&](std::uint64_t i) { return i < length ? list[i] : list_end; };
    // The cursor is a byte: past 256 bytes it starts over at the list's head.
    std::uint64_t cursor = b.spawn_next;
    std::uint8_t trigger = 0;
    bool due = false;
    for (std::size_t passed = 0; passed < max_passed; ++passed) {
        if (cursor >= length || list[cursor] == list_end) return false;
        trigger = list[cursor];
        const std::uint8_t edge = wrap8(trigger - 1);
        if (column < edge) return false;
        if (column == edge) {
            due = true;
            break;
        }
        cursor = (cursor + 3) & 0xff;
        b.spawn_next = cursor;
    }
    if (!due) return false;

    const std::uint8_t row = at((cursor + 1) & 0xff);
    std::uint8_t kind = at((cursor + 2) & 0xff);
    b.spawn_next = (cursor + 3) & 0xff;
    if (kind == any_type) kind = detail::game_image().wrapped(power_types, s.anim_counter);
    d(s, dat::spawn_trigger) = trigger;
    d(s, dat::spawn_row) = row;
    d(s, dat::spawn_kind) = kind;
    if (kind >= b.types.size() || !b.types[kind]) return true;
    const TypeRecord type = *b.types[kind];

    if (!first_frame) ++s.wide_stats.spawned;
    z(s, zp::count) = 0xff;
    if (type[19] == four_sprites) {
        // An object of four sprites needs all slots: it waits while objects are in view.
        if (!first_frame && side_columns(s)) {
            for (int k = 4; k <= 7; ++k) {
                if (enabled(s, k) && visible(s, k)) {
                    ++s.wide_stats.lost_spawns;
                    return true;
                }
            }
        }
        if ((s.en.vic_me & object_sprites) != 0) {
            ++s.wide_stats.wipes;
            s.en.vic_me &= static_cast<std::uint8_t>(~object_sprites);
        }
    }

    const std::uint8_t base_height =
        wrap8(detail::game_image().wrapped(row_heights, row) + height_base);
    for (int round = 0; round < max_slot_choices; ++round) {
        const int slot = choose_slot(s, type, first_frame);
        if (slot < 0) return true;
        v(s, var::spawn_slot) = static_cast<std::uint8_t>(slot);
        fill_tables(s, type, slot);
        if (type[3] >= first_boss_mode) {
            set_up_boss(s, type, base_height);
            return true;
        }
        set_up_object(s, type, slot, base_height, first_frame);
        if (type[19] == 0) return true;
        // Each sprite of a group joins its leader's list; the last one places the group.
        auto& chain = b.sprites.chain_op;
        if ((z(s, zp::count) & 0x80) != 0) {
            chain = 0xe0;
            z(s, zp::leader) = static_cast<std::uint8_t>(slot);
        }
        z(s, zp::count) = wrap8(z(s, zp::count) + 1);
        const std::uint8_t leader = z(s, zp::leader);
        mt(s, tab::leader, slot) = leader;
        m(s, std::size_t{leader} + chain) = static_cast<std::uint8_t>(slot);
        chain = wrap8(chain + 4);
        if (z(s, zp::count) >= m(s, tab::members + leader)) {
            place_group(s);
            return true;
        }
    }
    return true;
}

std::uint8_t platform_step(const EngineB& record, std::uint8_t slot) {
    return record.sprites.m[tab::speed + (slot & 7)];
}

void kill_object(GameState& s, int sprite) {
    record(s);
    int k = sprite;
    if (mt(s, tab::members, k) != 0) k = mt(s, tab::leader, k) & 7;
    // Platforms, bosses' parts and the kinds that count hits cannot be killed.
    if (wrap8(mt(s, tab::kind, k) + 3) >= 0x80) return;
    pointer(s, k) = mt(s, tab::facing, k) != 0 ? mt(s, tab::death1, k) : mt(s, tab::death0, k);
    mt(s, tab::state, k) = 2;
    s.sfx_queue = sfx_kill;
    add_points(s, mt(s, tab::points_low, k), mt(s, tab::points_high, k));
}

namespace {

// The player is hit, unless the god-mode cheat is on; the restart point follows the map column.
void harm_player(GameState& s) {
    if (s.god_mode) return;
    s.hazard_hit = 0xff;
    s.flag_0431 = 0xff;
    s.spawn_variant = s.map_column == 0 ? 2 : static_cast<std::uint8_t>((s.map_column >> 6) & 2);
}

// The player picks up an object: the ladder, or a power level with a life at the top.
void collect(GameState& s, int h) {
    EngineB& b = *s.engine_b;
    std::uint8_t sound = sfx_item;
    if ((mt(s, tab::points_low, h) & ladder_bit) != 0) {
        b.water.ladder = 1;
    } else {
        const std::uint8_t old = s.anim_counter;
        s.anim_counter = wrap8(old + 1);
        if (old >= first_life_power && old != 0xff) {
            s.anim_counter = power_after_life;
            s.lives_c64 = wrap8(s.lives_c64 + 1);
            const std::uint8_t digit = detail::display_number(s, s.lives_c64);
            if (s.store_budget && *s.store_budget == 0) {
                s.lives_deferred = digit;
            } else {
                s.stage_text_157b = digit;
            }
            const std::array<std::uint8_t, 1> bytes{digit};
            hud::print_bcd_field(s, bytes, lives_field, lives_position);
            sound = sfx_life;
        }
    }
    s.sfx_queue = sound;
    s.redraw_pending = 1;
    s.en.vic_me &= objects::mask_of(s, h);
    add_points(s, 0x50, 0);
}

// The player stands on the platform at X byte g.
bool over_platform(const GameState& s, std::uint8_t g) {
    if (g < platform_reach) return true;
    return wrap8(g - platform_reach) < s.player_x_low &&
           (wrap8(g + platform_width) >= s.player_x_low || g > platform_edge);
}

void touch_platform(GameState& s, int h) {
    auto& plat = s.engine_b->plat;
    plat.f9 = static_cast<std::uint8_t>(h);
    if (wrap8(y(s, h) - 1) < s.sprite_dress_y) {
        // Met from below: the jump ends against it.
        s.jump_state = 0;
        return;
    }
    plat.fd = over_platform(s, x(s, h)) ? 1 : 0;
    plat.fa = static_cast<std::uint8_t>(2 * h);
}

// The object that the collider at en.v[60], [61], [66] touches, searched from the highest
// sprite of `bits` down to slot 4; -1 for none.
int touched_object(GameState& s, std::uint8_t bits) {
    int top = 7;
    while (top >= 4 && (bits & (1 << top)) == 0) --top;
    const bool side = side_columns(s);
    const int cx = v(s, var::point_x) + (v(s, var::point_high) != 0 ? 256 : 0);
    for (int k = top; k >= 4; --k) {
        if (!enabled(s, k) || mt(s, tab::state, k) != 0) continue;
        const int dx = side ? wrapped(cx) - wrapped(x9(s, k)) : cx - x9(s, k);
        const int dy = int{v(s, var::point_y)} - int{y(s, k)};
        if (std::abs(dx) <= touch_reach && std::abs(dy) <= touch_reach) return k;
    }
    return -1;
}

void set_collider(GameState& s, int k) {
    v(s, var::point_x) = x(s, k);
    v(s, var::point_high) = high(s, k) ? 1 : 0;
    v(s, var::point_y) = y(s, k);
}

enum class After : std::uint8_t { Stop, GoOn };

// What the player's touch does to object h: harm, stomp, collect or stand on a platform.
After player_touches(GameState& s, int h) {
    if (m(s, tab::mode + boss_sprite) >= first_boss_mode) {
        harm_player(s);
        return After::Stop;
    }
    const std::uint8_t kind = mt(s, tab::kind, h);
    if (kind == kind_stomp) {
        if (s.land_flag == 0xff || s.jump_state == 0xff) {
            kill_object(s, h);
        } else {
            harm_player(s);
        }
        return After::Stop;
    }
    if (kind == kind_harm || kind >= kind_counts_hits) {
        harm_player(s);
        return After::Stop;
    }
    if (kind == kind_collect) {
        collect(s, h);
        return After::Stop;
    }
    if (kind == kind_platform) touch_platform(s, h);
    return After::GoOn;
}

// The shot touched object h; a group member stands for its leader, in `h` from here on.
After shot_hits_object(GameState& s, int& h) {
    if (mt(s, tab::members, h) != 0) h = mt(s, tab::leader, h) & 7;
    const std::uint8_t kind = mt(s, tab::kind, h);
    if (kind >= kind_counts_hits) {
        mt(s, tab::kind, h) = wrap8(kind + 1);
        return After::Stop;
    }
    if (kind == kind_stomp) {
        kill_object(s, h);
        return After::Stop;
    }
    col(s, shot_sprite) = wrap8(col(s, shot_sprite) + 1);
    // Any other kind meets the shot as it meets the player, so the shot collects a pick-up. A
    // harmful object and a platform go straight on to the next contact instead: taken as the
    // player's touch they would hurt the player with her own shot and stand the shot on the
    // platform in her place.
    if (kind == kind_harm || kind == kind_platform) return After::GoOn;
    return player_touches(s, h);
}

}  // namespace

void obj::resolve_collisions(GameState& s) {
    std::uint8_t a = s.en.vic_d01e & 0xf8;
    s.en.vic_d01e = 0;
    while (a != 0) {
        v(s, var::hits_left) = a;
        const std::uint8_t shot_bit = 1 << shot_sprite;
        if (a == shot_bit) {
            // Only the shot touched a sprite: the player caught a bounced shot.
            if (d(s, dat::shot_bounce) == 1) {
                pointer(s, shot_sprite) = wrap8(pointer(s, shot_sprite) + 1);
                d(s, dat::shot_bounce) = 2;
            }
            return;
        }
        const bool by_shot = (a & shot_bit) != 0;
        if (!by_shot) {
            if (pointer(s, boss_sprite) == lift_frame) {
                s.carry_player_down();
                return;
            }
            if (m(s, tab::mode + boss_sprite) == exit_mode) {
                if (x(s, boss_sprite) < s.player_x_low && !high(s, boss_sprite)) {
                    s.en.flag_157e = 0xff;
                    s.flag_0431 = 0xff;
                }
                return;
            }
        }
        set_collider(s, by_shot ? shot_sprite : player_sprite);
        int h = touched_object(s, a);
        if (h < 0) return;
        After after = After::Stop;
        if (by_shot) {
            const bool boss = m(s, tab::mode + boss_sprite) >= first_boss_mode;
            auto& shot = pointer(s, shot_sprite);
            if (shot > shot_flying) {
                if (boss) {
                    hit_boss(s);
                } else if (shot == shot_burst) {
                    after = shot_hits_object(s, h);
                }
            } else {
                shot = shot_burst;
                if (boss) {
                    hit_boss(s);
                } else {
                    after = shot_hits_object(s, h);
                }
            }
        } else {
            after = player_touches(s, h);
        }
        if (after == After::Stop) return;
        const std::uint8_t rest =
            a & detail::game_image().wrapped(other_bits, static_cast<std::uint64_t>(h)) & 0xf0;
        // Kept safe: a bits table that leaves the same bits would repeat the same contact
        // forever, so the loop ends when nothing was taken away.
        if (rest == a) return;
        a = rest;
    }
}

void obj::carry_on_platform(GameState& s) {
    auto& plat = s.engine_b->plat;
    if (plat.fd == 0) return;
    const int e = plat.f9 & 7;
    const int f = (plat.fa >> 1) & 7;
    plat.fd = over_platform(s, x(s, f)) && s.jump_state != jump_held ? 1 : 0;
    if (plat.fd == 0) return;

    const auto& t = s.surrounding_tile_flags;
    const bool head_solid = solid(t[1]);
    if (head_solid && mt(s, tab::up, e) != 0) {
        mt(s, tab::up, e) = 0;
        mt(s, tab::curve, e) = wrap8(mt(s, tab::curve, e) + 1);
    }
    // Stepping off onto firm ground ends the ride.
    if ((mt(s, tab::up, e) == 0 || head_solid) && !solid(t[3]) && !solid(t[5]) &&
        solid(static_cast<std::uint8_t>(t[6] | t[7] | t[8]))) {
        plat.fd = 0;
        return;
    }
    const std::uint8_t speed = mt(s, tab::speed, e) & 0x7f;
    std::uint8_t p = s.player_x_low;
    if (mt(s, tab::facing, e) == 0) {
        if (!solid(t[8])) {
            if (p > riding_right_limit && s.map_column != 0) {
                plat.f8 = 0xff;
            } else {
                const auto r = morvi::adc(p, speed, false);
                p = r.value;
                if (r.carry) s.sprite_x_msb |= player_bits;
            }
        }
        s.player_x_low = s.sprite_head_x = s.sprite_dress_x = p;
    } else if (!solid(t[6])) {
        const auto r = morvi::sbc(p, speed, true);
        const std::uint8_t q = r.value;
        if (!r.carry) s.sprite_x_msb &= static_cast<std::uint8_t>(~player_bits);
        if (r.carry && (s.sprite_x_msb & player_bits) != 0) {
            s.player_x_low = s.sprite_head_x = s.sprite_dress_x = q;
        } else {
            std::uint8_t limit = platform_left_limit;
            if (s.wide_k != 0 && side_columns(s)) {
                limit = s.wide_k <= 2 ? wrap8(platform_left_limit - 8 * s.wide_k) : wide_left_limit;
            }
            if (q < limit) mt(s, tab::facing, e) ^= 1;
            s.player_x_low = s.sprite_head_x = s.sprite_dress_x = q;
        }
    }
    // The player rides on top of the platform.
    const std::uint8_t top = y(s, f);
    s.player_y_c64 = wrap8(top - platform_stand_height);
    detail::place_riders(s);
}

}  // namespace engine_b
