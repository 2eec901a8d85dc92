// Engine B's bosses in slot 7: the set-up of the three-sprite boss and of the four-sprite
// objects, the boss's path, frames and defeat, its hits, and the three-sprite boss's projectile
// in sprite 4.
#include <cstddef>
#include <cstdint>

#include "detail/engine_b_addr.hpp"
#include "detail/engine_b_objects.hpp"

namespace engine_b::obj {
namespace {

constexpr std::uint8_t three_sprites = 3;  // the mode of the three-sprite boss
constexpr std::uint8_t frame_calls = 4;    // the frames change every fifth call
constexpr std::uint8_t spawn_edge_x = 79;
constexpr std::uint8_t sprite_width = 24;
constexpr std::uint8_t sprite_height = 21;
constexpr std::uint8_t kind_with_partner = 20;  // a three-sprite boss with sprite 4 beside it
constexpr std::uint8_t partner_frame = 251;
constexpr std::uint8_t yellow = 7;
constexpr std::uint8_t white = 1;
constexpr std::uint8_t cyan = 3;
using addr::engine_b::chasing_stage;
constexpr std::uint8_t player_centre = 14;
constexpr std::uint8_t defeat_rise = 15;
constexpr int max_restarts = 256;

// Slot 7's entries of the type record's tables.
constexpr std::size_t frame_a = tab::first0 + 7;      // byte 4
constexpr std::size_t frame_b = tab::last0 + 7;       // byte 5
constexpr std::size_t frame_first = tab::first1 + 7;  // byte 6
constexpr std::size_t frame_last = tab::last1 + 7;    // byte 7
// The death frames: the byte that the engine reads here is the one that type byte 12 fills.
constexpr std::size_t death_frame = tab::death0 + 7;
constexpr std::size_t path_low = tab::speed + 7;           // byte 14
constexpr std::size_t path_high = tab::anim_reload + 7;    // byte 15
constexpr std::size_t frame_step = tab::variant + 7;       // byte 16
constexpr std::size_t points_low = tab::edge + 7;          // byte 17
constexpr std::size_t points_high = tab::points_high + 7;  // byte 18
constexpr std::size_t hit_points = tab::layout + 7;        // byte 20

constexpr std::uint8_t projectile_kind = 0xbe;  // byte 4 of the boss that throws
constexpr std::uint8_t throw_wait = 20;
constexpr std::uint8_t throw_dy = 1;
constexpr int projectile = 4;
constexpr std::uint8_t projectile_step = 4;
constexpr std::uint8_t swing_low = 252;

void set_boss_frames(GameState& s, std::uint8_t p) {
    pointer(s, 7) = p;
    pointer(s, 6) = wrap8(p + 1);
    pointer(s, 5) = wrap8(p + 2);
}

void move_boss_y(GameState& s, std::uint8_t by, bool up) {
    for (int k = 5; k <= 7; ++k) y(s, k) = wrap8(up ? y(s, k) - by : y(s, k) + by);
}

// The next record of the boss's path when the wait runs out.
void next_path_record(GameState& s) {
    auto& wait = d(s, dat::boss_wait);
    wait = wrap8(wait - 1);
    if (morvi::as_signed(wait) >= 0) return;
    const std::uint64_t path = morvi::word(m(s, path_low), m(s, path_high));
    std::uint64_t at = path + d(s, dat::boss_offset);
    std::uint8_t first = engine_byte(s, at);
    if (first == 0xff) {
        d(s, dat::boss_offset) = 0;
        at = path;
        first = engine_byte(s, at);
        if (first == 0xff) {
            // A path of no records: the boss stands.
            for (std::size_t i = dat::boss_wait; i <= dat::boss_offset; ++i) d(s, i) = 0;
            return;
        }
    }
    wait = first;
    d(s, dat::boss_dx) = engine_byte(s, at + 1);
    d(s, dat::boss_dy) = engine_byte(s, at + 2);
    d(s, dat::boss_offset) = wrap8(d(s, dat::boss_offset) + 3);
}

// The forward rule of the boss's frames; `p` is the current frame.
void frames_forward(GameState& s, std::uint8_t p, bool back_forth) {
    const std::uint8_t first = m(s, frame_first);
    const std::uint8_t last = m(s, frame_last);
    const std::uint8_t step = m(s, frame_step);
    for (int i = 0; i < max_restarts; ++i) {
        if (p == last) return;
        if (p < last) {
            set_boss_frames(s, wrap8(p + step));
            return;
        }
        if (back_forth) {
            // Past the last frame: the way back starts. A frame above last that is not above
            // first has no step to take; it stays.
            d(s, dat::boss_frame_back) = 0xff;
            if (p > first) set_boss_frames(s, wrap8(p - step));
            return;
        }
        pointer(s, 7) = first;
        p = first;
    }
}

void step_frames(GameState& s) {
    auto& wait = d(s, dat::boss_frame_wait);
    wait = wrap8(wait - 1);
    if (morvi::as_signed(wait) >= 0) return;
    wait = frame_calls;
    const std::uint8_t p = pointer(s, 7);
    const bool back_forth = m(s, frame_a) >= m(s, frame_b);
    if (d(s, dat::boss_frame_back) != 0) {
        if (p > m(s, frame_first)) {
            set_boss_frames(s, wrap8(p - m(s, frame_step)));
            return;
        }
        d(s, dat::boss_frame_back) = 0;
    }
    frames_forward(s, p, back_forth);
}

}  // namespace

void set_up_boss(GameState& s, const TypeRecord& type, std::uint8_t base_height) {
    const int dx = margin(s) - s.spawn_x_shift;
    if (type[3] == three_sprites) {
        // Three sprites in a row: 7, 6, 5 from the left.
        d(s, dat::boss_frame_wait) = frame_calls;
        d(s, dat::boss_hits) = m(s, hit_points);
        set_boss_frames(s, type[0]);
        if ((type[1] & 1) != 0) {
            s.en.vic_mmc &= 0x1f;
        } else {
            s.en.vic_mmc |= 0xf0;
        }
        s.en.vic_mdp &= 0x0f;
        col(s, 5) = col(s, 6) = col(s, 7) = type[2];
        s.sprite_x_msb |= 0xe0;
        if (d(s, dat::spawn_kind) == kind_with_partner) {
            s.sprite_x_msb |= 0xf0;
            pointer(s, projectile) = partner_frame;
        }
        x(s, 7) = wrap8(dx + spawn_edge_x);
        x(s, 6) = wrap8(dx + spawn_edge_x + sprite_width);
        x(s, 5) = wrap8(dx + spawn_edge_x + 2 * sprite_width);
        y(s, 5) = y(s, 6) = y(s, 7) = base_height;
        s.en.vic_me |= 0xe0;
    } else {
        // Four sprites in a 2 x 2 block.
        set_boss_frames(s, type[0]);
        pointer(s, 4) = wrap8(type[0] + 3);
        s.en.vic_mmc &= 0x0f;
        s.en.vic_mdp &= 0x1f;
        col(s, 4) = col(s, 5) = yellow;
        col(s, 6) = col(s, 7) = white;
        s.sprite_x_msb |= 0xf0;
        for (int k = 4; k <= 7; ++k) x(s, k) = wrap8(dx + spawn_edge_x);
        y(s, 5) = y(s, 7) = base_height;
        y(s, 4) = y(s, 6) = wrap8(base_height + sprite_height);
        s.en.vic_me |= 0xf0;
    }
    d(s, dat::boss_wait) = 0;
    d(s, dat::boss_offset) = 0;
    d(s, dat::boss_fall) = 0;
}

void step_boss(GameState& s) {
    if ((d(s, dat::boss_hits) & 0x80) != 0) {
        // Defeated: it rises a little, stops a frame, then drops out of the picture.
        auto& fall = d(s, dat::boss_fall);
        fall = wrap8(fall - 1);
        if (fall == 0) return;
        if (fall < 0x80) {
            d(s, dat::boss_up_step) = 2;
            move_boss_y(s, 2, true);
        } else {
            d(s, dat::boss_dy) = 2;
            move_boss_y(s, 2, false);
        }
        return;
    }
    next_path_record(s);

    const std::uint8_t dx = d(s, dat::boss_dx);
    const std::uint8_t g = dx < 0x80 ? dx : static_cast<std::uint8_t>(~dx);
    d(s, dat::boss_x_step) = g;
    bool left = false;
    if (detail::game_image().wrapped(chasing_stage) == wrap8(static_cast<int>(s.stage & 0xff))) {
        // On the chase stage the boss turns cyan and heads for the player.
        col(s, 5) = col(s, 6) = col(s, 7) = cyan;
        left = (x9(s, player_sprite) + player_centre) % 512 < x9(s, 7);
    } else {
        // Kept: a rightward step (below $80) moves the boss left and a leftward one right; the
        // paths of the construction set are written for this.
        left = dx < 0x80;
    }
    v(s, var::x_dir) = left ? 1 : 0;
    v(s, var::x_step) = g;
    for (int k = 7; k >= 5; --k) step_x(s, k, g, left);

    const std::uint8_t dy = d(s, dat::boss_dy);
    std::uint8_t add = dy;
    if ((dy & 0x80) != 0) {
        d(s, dat::boss_up_step) = static_cast<std::uint8_t>(~dy);
        add = wrap8(dy + 1);
    }
    move_boss_y(s, add, false);
    step_frames(s);
}

void hit_boss(GameState& s) {
    if (m(s, tab::state + 7) != 0) return;
    auto& hits = d(s, dat::boss_hits);
    const std::uint8_t c = hits;
    if (c < 0x80) {
        hits = wrap8(c - 1);
        if (c != 0) return;
        d(s, dat::boss_fall) = defeat_rise;
    }
    if (m(s, death_frame) != 0) set_boss_frames(s, m(s, death_frame));
    for (int k = 5; k <= 7; ++k) mt(s, tab::state, k) = 1;
    bool carry = false;
    const std::uint8_t points[2] = {m(s, points_low), m(s, points_high)};
    for (std::size_t i = 0; i < s.score_bcd.size(); ++i) {
        const auto r = morvi::bcd_add(s.score_bcd[i], i < 2 ? points[i] : 0, carry);
        s.score_bcd[i] = r.value;
        carry = r.carry;
    }
}

void step_boss_projectile(GameState& s) {
    if (m(s, frame_a) != projectile_kind || m(s, tab::mode + 7) != three_sprites) return;
    if (enabled(s, projectile)) {
        col(s, projectile) = yellow;
        mt(s, tab::kind, projectile) = 1;
        step_x(s, projectile, projectile_step, true);
        const bool gone = side_columns(s)
                              ? 32 - margin(s) >= wrapped(x9(s, projectile)) + sprite_width
                              : x(s, projectile) <= 15 && !high(s, projectile);
        if (gone) {
            s.en.vic_me &= objects::mask_of(s, projectile);
            return;
        }
    } else {
        if (d(s, dat::boss_wait) != throw_wait || d(s, dat::boss_dy) != throw_dy ||
            m(s, tab::state + 7) != 0) {
            return;
        }
        // Thrown from the boss's place.
        s.en.vic_me |= bit(s, projectile);
        x(s, projectile) = x(s, 7);
        y(s, projectile) = y(s, 7);
        set_high(s, projectile, high(s, 7));
    }
    // The projectile's frames swing between 252 and 254.
    auto& swing = z(s, zp::swing);
    const std::uint8_t n = pointer(s, projectile);
    if (swing != 0) {
        pointer(s, projectile) = wrap8(n + 1);
        if (n == 253 || n == 254) swing = 0;
    } else {
        pointer(s, projectile) = wrap8(n - 1);
        if (wrap8(n - 1) < swing_low) swing = wrap8(n - 1);
    }
}

}  // namespace engine_b::obj
