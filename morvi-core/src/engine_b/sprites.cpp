// Engine B's sprites: the per-frame movement of walkers, flyers, path followers and objects
// rising out of blocks, their frames and colours, the placing of multi-sprite groups, the
// screen cells around a sprite, and the side borders and top and bottom where objects turn or
// leave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "detail/addr.hpp"
#include "detail/engine_b_addr.hpp"
#include "detail/engine_b_objects.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/wide.hpp"

namespace engine_b {
namespace {

using namespace obj;

// Mode values read from tab::mode. step_sprites sends walkers, flyers and path followers to their
// own routines. mode_still ends the whole pass. Any other mode below first_boss_mode moves by none
// of these routines but still animates.
constexpr std::uint8_t mode_walker = 0;
constexpr std::uint8_t mode_flyer = 1;
constexpr std::uint8_t mode_path = 2;
constexpr std::uint8_t mode_still = 4;
// Kinds from kind_hidden up to this one are rising objects. On the frame an object is at this
// kind, step_sprites also clears its vic_mdp bit. rise then lifts it to 18, which is out of the
// range, so normal movement starts on the next frame.
constexpr std::uint8_t kind_last_rising = 17;

// Added to y each frame that a walker, or a dying or released object, has no floor under it.
constexpr std::uint8_t fall_step = 4;
constexpr std::uint8_t rise_step = 2;
// For flyers this variant skips both the ceiling and floor tests and the wall test in
// move_horizontal.
constexpr std::uint8_t variant_no_ground = 2;  // walkers: no ground test; flyers: no tests
constexpr std::uint8_t variant_straight = 1;   // flyers: straight up and down
// The flight curve is indexed by tab::curve. A curve_end entry marks the top while a flyer climbs,
// and the same value in a path's wait byte restarts the path.
constexpr Addr flight_curve = addr::mover_steps;
constexpr std::uint8_t curve_end = 0xff;
// Straight flyers turn down above y 88 and turn up at or below y 248.
constexpr std::uint8_t straight_top = 88;
constexpr std::uint8_t straight_bottom = 248;
// The ceiling probe runs only once the climbing flyer is at y 223 or above.
constexpr std::uint8_t ceiling_lowest = 223;
// Loaded into tab::curve when a climbing flyer hits the ceiling, before it turns down.
constexpr std::uint8_t ceiling_curve = 0x24;
using addr::engine_b::screen_last;
constexpr Addr screen_start = wide::screen_base;
constexpr Addr screen_rows_bias = 0x3800;  // the row table gives $0000-based rows + $3800 less
using addr::engine_b::ceiling_top;
// A sprite lower than y 224 reads all three cells below it as 0, so nothing counts as floor.
constexpr std::uint8_t probe_lowest = 224;
// The text row is (y - 35) / 8. For example, y 67 gives (67 - 35) >> 3 = 4.
constexpr std::uint8_t row_top = 35;
// With the x high bit clear, a column left of 21 is outside the play area. With it set, one right
// of 75 is outside.
constexpr std::uint8_t play_left = 21;
constexpr std::uint8_t play_right = 75;
// The shared cycle index runs 0..19 and then starts again at 0.
constexpr std::uint8_t colour_cycle_length = 20;
// This layout bit places the members in a column above the leader. Any other nonzero layout gives
// a 2 x 2 block, and 0 gives a row.
constexpr int layout_stack = 0x80;
// Members are placed 21 rows above or 24 columns right of the leader, per step.
constexpr int group_step_y = 21;
constexpr int group_step_x = 24;
// Upper bound for the member loops, matching an 8-bit member count.
constexpr int max_members = 256;

// Entries of a group's member list are object slots. A list whose group was broken up by
// later spawns into the same slots holds cleared entries (0): they stand for no sprite, and
// above all not for the player's, whose position and frame are game variables here.
bool object_slot(int k) { return k >= 4 && k <= 7; }

// The screen code at a C64 address: screen memory where it stands, the game image elsewhere.
std::uint8_t cell(const GameState& s, Addr a) {
    // The range is inclusive on both ends and is mapped to an offset in screen_ram.
    if (a >= screen_start && a <= screen_last) return s.screen_ram[a - screen_start];
    return detail::game_image().wrapped(a);
}

// The count runs down each frame. Only when it goes negative (from 0 to 0xff) is it reloaded and
// the frame advances. A reload value of 3 therefore changes the frame every 4 calls.
void animate(GameState& s, int k, std::uint8_t mode) {
    auto& count = mt(s, tab::anim_count, k);
    count = wrap8(count - 1);
    if (morvi::as_signed(count) >= 0) return;
    count = mt(s, tab::anim_reload, k);
    // Walkers, and any object with nonzero speed, take their frame set from facing. Others, such
    // as flyers with speed 0, take it from the up flag.
    const std::uint8_t f = (mode == mode_walker || mt(s, tab::speed, k) != 0)
                               ? mt(s, tab::facing, k)
                               : mt(s, tab::up, k);
    const std::uint8_t first = f == 0 ? mt(s, tab::first0, k) : mt(s, tab::first1, k);
    const std::uint8_t last = f == 0 ? mt(s, tab::last0, k) : mt(s, tab::last1, k);
    // A group leader steps over its members' frames.
    const std::uint8_t step =
        mt(s, tab::group, k) != 0 ? wrap8(mt(s, tab::members, k) + 1) : std::uint8_t{1};
    const bool back_forth = mt(s, tab::back_forth, k) != 0;
    auto& dir = mt(s, tab::anim_dir, k);
    std::uint8_t limit = last;
    // Without back_forth, a run whose first frame is above its last counts downward.
    bool down = first > last;
    // A back-and-forth run uses dir to pick its end. With dir 0 it runs down to first, unless
    // first and last are both 0. With dir 1 it runs up to last.
    if (back_forth) {
        limit = dir == 0 ? first : last;
        down = dir == 0 && (first | last) != 0;
    }
    auto& p = pointer(s, k);
    if (down) {
        p = wrap8(p - step);
        // The pointer stays in the run while it is still above the limit going down, or at or
        // below it going up. For example, first 10 and last 14: 14 + 1 = 15 passes 14, so the
        // pointer goes back to 10.
        if (limit < p) return;
    } else {
        p = wrap8(p + step);
        if (limit >= p) return;
    }
    // The end of the run was passed.
    if (back_forth) {
        // A back-and-forth run parks the pointer on its end, or one below the end when going up,
        // and the toggled dir sends it the other way next time. For example, dir 0 with first 10:
        // 10 - 1 = 9 passes, so p becomes 10 and dir becomes 1.
        p = dir != 0 ? wrap8(limit - 1) : limit;
    } else {
        p = first;
    }
    // dir toggles at every run end, even for plain runs, where it does not choose the direction.
    dir ^= 1;
}

// Only objects with bit 7 of their colour byte set cycle, and never kind_hidden. The index lives
// in shared data, so two cycling objects advance it by two per frame.
void cycle_colour(GameState& s, int k) {
    if ((mt(s, tab::colour, k) & 0x80) == 0 || mt(s, tab::kind, k) == kind_hidden) return;
    auto& index = d(s, dat::colour_cycle);
    index = wrap8(index + 1);
    if (index == colour_cycle_length) index = 0;
    // The low nibble of the cycle table entry becomes the sprite colour.
    col(s, k) = detail::game_image().wrapped(addr::colour_cycle, index) & 0x0f;
}

// Three cases of variant. Variant 0 falls only when all three cells below are open. Other variants
// fall when the cell straight below is open and turn where the floor ahead ends. variant_no_ground
// neither falls nor turns at edges.
void walk(GameState& s, int k) {
    const bool l = solid(cls(s, v(s, var::cell_below_left)));
    const bool c = solid(cls(s, v(s, var::cell_below)));
    const bool r = solid(cls(s, v(s, var::cell_below_right)));
    const std::uint8_t g = mt(s, tab::variant, k);
    if (g == 0) {
        if (!l && !c && !r) y(s, k) = wrap8(y(s, k) + fall_step);
    } else if (g != variant_no_ground) {
        if (!c) {
            y(s, k) = wrap8(y(s, k) + fall_step);
        } else if (mt(s, tab::facing, k) == 0 ? !r : !l) {
            // No floor ahead: the walker turns at the edge.
            turn_horizontal(s, k);
        }
    }
    // The wall test always runs for walkers, whatever their variant.
    move_horizontal(s, k, false);
}

// A path is a list of 3-byte entries: wait, dx, dy. The entry at tab::path_offset is applied every
// frame. When the wait was already 0, the offset moves 3 on and that entry's wait is loaded. A
// wait of 2 keeps an entry for 3 frames: the loading frame, 2→1 and 1→0.
void follow_path(GameState& s, int k) {
    const std::uint64_t path = morvi::word(mt(s, tab::path_low, k), mt(s, tab::path_high, k));
    std::uint8_t t = mt(s, tab::path_offset, k);
    auto& wait = mt(s, tab::path_wait, k);
    const std::uint8_t before = wait;
    wait = wrap8(wait - 1);
    if (before == 0) {
        t = wrap8(t + 3);
        mt(s, tab::path_offset, k) = t;
        wait = engine_byte(s, path + t);
        // A curve_end wait sends the path back to its first entry, whose own wait is loaded
        // instead.
        if (wait == curve_end) {
            // The path starts over.
            mt(s, tab::path_offset, k) = 0;
            wait = engine_byte(s, path);
            t = 0;
        }
    }
    const std::uint8_t dx = engine_byte(s, path + wrap8(t + 1));
    if ((dx & 0x80) != 0) {
        // A negative dx is stored as its size, with facing 1 (left). Speed and facing then select
        // the frames in animate and move_horizontal.
        mt(s, tab::speed, k) = wrap8(-dx);
        mt(s, tab::facing, k) = 1;
    } else {
        mt(s, tab::speed, k) = dx;
        mt(s, tab::facing, k) = 0;
    }
    // Three traces of the high-bit flip. x 250 with dx 10 gives 4 with carry: right with a carry,
    // so the bit flips. x 5 with dx -5 (0xfb) gives 0 with carry: left with a carry, no flip. x 3
    // with dx -5 gives 254 with no carry: left without a carry, so the bit flips.
    const auto r = morvi::adc(x(s, k), dx, false);
    x(s, k) = r.value;
    // A signed step: the high bit flips on a carry going right, without one going left.
    if (r.carry != ((dx & 0x80) != 0)) s.sprite_x_msb ^= bit(s, k);
    // dy is added in 8 bits, so bytes 0x80 and up move the sprite up.
    y(s, k) = wrap8(y(s, k) + engine_byte(s, path + wrap8(t + 2)));
}

// Flyers: up to the ceiling and down to the floor, straight or along the flight curve, with the
// homing flag turned towards the player's height.
void fly(GameState& s, int k) {
    // The low 7 bits of path_low are the vertical speed, also left in zp::speed for other code.
    // Bit 7 turns homing on.
    const std::uint8_t sp = mt(s, tab::path_low, k) & 0x7f;
    z(s, zp::speed) = sp;
    const std::uint8_t g = mt(s, tab::variant, k);
    auto& up = mt(s, tab::up, k);
    auto& homing = mt(s, tab::homing, k);
    const bool going_up = up != 0;
    // turn_vertical sets homing to 0xff. That skips this block for one frame, and the else branch
    // then clears it.
    if ((mt(s, tab::path_low, k) & 0x80) != 0 && homing < 0x80) {
        // The flag points at the player; this frame still moves the old way.
        const bool player_above = s.player_y_c64 < y(s, k);
        // Frames are reset only when tab::speed is 0, the same rule turn_vertical keeps.
        const bool still = mt(s, tab::speed, k) != 0;
        if (player_above && !going_up) {
            up = 1;
            if (!still) pointer(s, k) = mt(s, tab::first1, k);
            homing = 0;
        } else if (player_above) {
            homing = 0;
        } else if (going_up) {
            up = 0;
            if (!still) pointer(s, k) = mt(s, tab::first0, k);
        } else {
            homing = 0;
        }
    } else {
        homing = 0;
    }

    auto& curve = mt(s, tab::curve, k);
    auto& yy = y(s, k);
    // Climbing advances the curve index and subtracts speed plus the curve entry. For example, y
    // 150, speed 2 and entry 3 give 145. A curve_end entry turns the flyer down instead.
    if (going_up) {
        if (g != variant_straight) {
            curve = wrap8(curve + 1);
            const std::uint8_t c = detail::game_image().wrapped(flight_curve, curve);
            v(s, var::curve_value) = c;
            if (c == curve_end) {
                turn_vertical(s, k);
                move_horizontal(s, k, false);
                return;
            }
            yy = wrap8(yy - sp - c);
        } else {
            if (yy < straight_top && up != 0) {
                turn_vertical(s, k);
                move_horizontal(s, k, false);
                return;
            }
            v(s, var::curve_value) = 0;
            yy = wrap8(yy - sp);
        }
        // This variant moves on without ceiling or wall tests.
        if (g == variant_no_ground) {
            move_horizontal(s, k, true);
            return;
        }
        if (yy <= ceiling_lowest) {
            // Two rows above the sprite's cell.
            const Addr a = morvi::word(z(s, zp::cell_low), z(s, zp::cell_high));
            const Addr b = morvi::wrap16(a - 80);
            // Cells at or before ceiling_top are not tested.
            if (b > ceiling_top) {
                const std::uint8_t mid = cls(s, cell(s, morvi::wrap16(b + 1)));
                // Followers (speed bit 7) test only the middle cell above. Others also test the
                // cells to its left and right.
                const std::uint8_t flags =
                    (mt(s, tab::speed, k) & 0x80) != 0
                        ? mid
                        : static_cast<std::uint8_t>(cls(s, cell(s, b)) | mid |
                                                    cls(s, cell(s, morvi::wrap16(b + 2))));
                // Also blocked when the class lacks bit value 2 and the object's tab::ceiling is
                // set.
                const bool blocked =
                    solid(flags) || ((flags & 2) == 0 && mt(s, tab::ceiling, k) != 0);
                // Only a flyer still climbing after the homing check turns here.
                if (blocked && up != 0) {
                    curve = ceiling_curve;
                    turn_vertical(s, k);
                }
            }
        }
        move_horizontal(s, k, false);
        return;
    }

    // Descending counts the curve index back down. Reaching the path_high value is the bottom turn
    // point, so path_high holds a curve index here.
    if (g != variant_straight) {
        curve = wrap8(curve - 1);
        if (curve == mt(s, tab::path_high, k)) {
            turn_vertical(s, k);
            move_horizontal(s, k, false);
            return;
        }
        yy = wrap8(yy + sp + detail::game_image().wrapped(flight_curve, curve));
    } else {
        if (yy >= straight_bottom && up == 0) {
            turn_vertical(s, k);
            move_horizontal(s, k, false);
            return;
        }
        // The extra term is the up flag, added only at or below y 248. Since up 0 there already
        // turned, it adds 1 only when homing set up this frame.
        yy = wrap8(yy + sp + (yy >= straight_bottom ? up : 0));
    }
    if (g == variant_no_ground) {
        move_horizontal(s, k, true);
        return;
    }
    // Followers test only the cell straight below; others test all three below.
    std::uint8_t q = cls(s, v(s, var::cell_below));
    if ((mt(s, tab::speed, k) & 0x80) == 0) {
        q = static_cast<std::uint8_t>(q | cls(s, v(s, var::cell_below_left)) |
                                      cls(s, v(s, var::cell_below_right)));
    }
    // On floor, a descending flyer turns up with its curve at the bottom index. In the air, the
    // curve is pushed back up each time it sits one above path_high. The index never reaches
    // path_high, so the flyer keeps falling on that curve entry until floor.
    if (solid(q)) {
        if (up == 0) {
            curve = mt(s, tab::path_high, k);
            turn_vertical(s, k);
        }
    } else if (wrap8(curve - 1) == mt(s, tab::path_high, k)) {
        curve = wrap8(curve + 1);
    }
    move_horizontal(s, k, false);
}

// Objects hidden in a block wait for a bump from below, then rise out of it step by step.
void rise(GameState& s, int k) {
    // Nothing happens until a bump from below sets var::bump.
    if (v(s, var::bump) == 0) return;
    const std::uint8_t b = bit(s, k);
    // hidden_flags bit 0 chooses whether the sprite's multicolour bit is cleared or set.
    if ((v(s, var::hidden_flags) & 1) != 0) {
        s.en.vic_mmc &= static_cast<std::uint8_t>(~b);
    } else {
        s.en.vic_mmc |= b;
    }
    mt(s, tab::colour, k) = v(s, var::hidden_colour);
    col(s, k) = v(s, var::hidden_colour) & 0x7f;
    // Each bumped frame moves the kind one on and lifts the sprite 2, so the object climbs once
    // for each kind up to 17.
    mt(s, tab::kind, k) = wrap8(mt(s, tab::kind, k) + 1);
    y(s, k) = wrap8(y(s, k) - rise_step);
}

}  // namespace

// With a record, its own class table is used. Otherwise the game data's collision table is used,
// checked to hold 256 entries so any 8-bit code is in range.
std::uint8_t class_of(const EngineB* record, std::uint8_t code) {
    if (record != nullptr) return record->classes[code];
    const auto& table = data::game_data().collision_table;
    morvi::check(table.size() == 256, "the collision table has 256 entries");
    return table[code];
}

void step_sprites(GameState& s) {
    record(s);
    // The item freeze holds every object until its count runs out.
    if (v(s, var::freeze) != 0) {
        const std::uint8_t before = v(s, var::freeze_count);
        v(s, var::freeze_count) = wrap8(before - 1);
        if (before != 1) return;
        v(s, var::freeze) = 0;
    }
    // The enable bits are read once, so a sprite enabled during this loop waits for the next
    // frame.
    const std::uint8_t enabled_now = s.en.vic_me;
    for (int k = 7; k >= 4; --k) {
        if ((enabled_now & bit(s, k)) == 0) continue;
        // The slot and twice the slot are left in variables for code these routines call.
        v(s, var::slot) = static_cast<std::uint8_t>(k);
        v(s, var::slot2) = static_cast<std::uint8_t>(2 * k);
        const std::uint8_t mode = mt(s, tab::mode, k);
        // A still object ends the pass, so lower slots do not move this frame either.
        if (mode == mode_still) return;
        // step_boss takes over the rest of the frame, and lower slots are skipped.
        if (mode >= first_boss_mode) {
            step_boss(s);
            return;
        }
        const std::uint8_t kind = mt(s, tab::kind, k);
        bool moves = true;
        // A collectable clears any pending bump but still moves normally.
        if (kind == kind_collect) {
            v(s, var::bump) = 0;
        } else if (kind >= kind_hidden && kind <= kind_last_rising) {
            if (kind == kind_last_rising) s.en.vic_mdp &= static_cast<std::uint8_t>(~bit(s, k));
            rise(s, k);
            moves = false;
        }
        if (moves) {
            probe_cells(s, k);
            // A nonzero state skips walking, flying and animation.
            if (mt(s, tab::state, k) != 0) {
                // Dying or released: it only falls.
                if (!solid(cls(s, v(s, var::cell_below)))) y(s, k) = wrap8(y(s, k) + fall_step);
            } else {
                if (mode == mode_walker) {
                    walk(s, k);
                } else if (mode == mode_flyer) {
                    fly(s, k);
                } else if (mode == mode_path) {
                    follow_path(s, k);
                }
                animate(s, k, mode);
            }
        }
        // Colour cycling runs for rising objects too.
        cycle_colour(s, k);
    }
}

void probe_cells(GameState& s, int k) {
    record(s);
    // Only the three cells below are cleared. The left and right cells keep their last values.
    if (y(s, k) > probe_lowest) {
        v(s, var::cell_below_left) = 0;
        v(s, var::cell_below) = 0;
        v(s, var::cell_below_right) = 0;
        return;
    }
    // The row is masked to 0..31.
    const std::uint8_t row = (wrap8(y(s, k) - row_top) >> 3) & 0x1f;
    // The widescreen lookup is tried first; the row-table lookup below runs only when it finds
    // nothing.
    if (const auto side = wide::cells_at_sprite(s, k, row); side.found) {
        v(s, var::cell_left) = side.codes[0];
        v(s, var::cell_right) = side.codes[1];
        v(s, var::cell_below_left) = side.codes[2];
        v(s, var::cell_below) = side.codes[3];
        v(s, var::cell_below_right) = side.codes[4];
        return;
    }
    // x minus scroll_fine, with the borrow taken from the high bit. For example, x 10 with scroll
    // 3 gives 7 and h 0. With x 2, the borrow makes h 0xff.
    const auto r = morvi::sbc(x(s, k), s.scroll_fine, true);
    const std::uint8_t h = wrap8((high(s, k) ? 1 : 0) - (r.carry ? 0 : 1));
    // zp::cell_low/high get this x value even when the probe stops at the play-area test.
    z(s, zp::cell_low) = r.value;
    z(s, zp::cell_high) = h;
    // Outside the play area the cells of the last probe stay.
    if ((h == 0 && r.value < play_left) || (h != 0 && r.value > play_right)) return;
    // Column is (9-bit x - scroll - 21) / 8, masked to 9 bits. For example, x 100 with scroll 2
    // gives 77 >> 3 = 9.
    const int column = ((x9(s, k) - s.scroll_fine - play_left) & 0x1ff) >> 3;
    const Addr a =
        morvi::wrap16(morvi::word(detail::game_image().wrapped(addr::row_table_low, row),
                                  detail::game_image().wrapped(addr::row_table_high, row)) +
                      column - screen_rows_bias);
    z(s, zp::cell_low) = morvi::lo(a);
    z(s, zp::cell_high) = morvi::hi(a);
    // The left cell is at the column and the right one two cells on. The three below are at +40,
    // +41 and +42, the next 40-column row.
    v(s, var::cell_left) = cell(s, a);
    v(s, var::cell_right) = cell(s, morvi::wrap16(a + 2));
    v(s, var::cell_below_left) = cell(s, morvi::wrap16(a + 40));
    v(s, var::cell_below) = cell(s, morvi::wrap16(a + 41));
    v(s, var::cell_below_right) = cell(s, morvi::wrap16(a + 42));
}

// A solid cell in the facing direction turns the object before it moves. The step is the low 7
// bits of speed.
void move_horizontal(GameState& s, int k, bool skip_wall_test) {
    record(s);
    if (!skip_wall_test) {
        const std::uint8_t ahead =
            mt(s, tab::facing, k) == 0 ? v(s, var::cell_right) : v(s, var::cell_left);
        if (solid(cls(s, ahead))) turn_horizontal(s, k);
    }
    const std::uint8_t speed = mt(s, tab::speed, k);
    v(s, var::x_step) = speed & 0x7f;
    v(s, var::x_dir) = mt(s, tab::facing, k);
    if ((speed & 0x80) != 0) {
        // Followers face the player.
        bool player_left = false;
        // With side columns, the wrapped 9-bit positions are compared. Otherwise the high bits are
        // compared first and low x decides when they match.
        if (side_columns(s)) {
            player_left = wrapped(x9(s, player_sprite)) < wrapped(x9(s, k));
        } else {
            const bool ph = high(s, player_sprite);
            const bool oh = high(s, k);
            player_left = (!ph && oh) || (ph == oh && s.player_x_low < x(s, k));
        }
        if (!player_left && v(s, var::x_dir) == 1) {
            mt(s, tab::facing, k) = 0;
            pointer(s, k) = mt(s, tab::first0, k);
        } else if (player_left && v(s, var::x_dir) == 0) {
            mt(s, tab::facing, k) = 1;
            pointer(s, k) = mt(s, tab::first1, k);
        }
    }
    // The move goes the way the object faced before it turned to the player.
    step_x(s, k, v(s, var::x_step), v(s, var::x_dir) != 0);
}

// The pointer goes to the first frame of the new facing: first0 when turning from left (1) to
// right (0), first1 otherwise.
void turn_horizontal(GameState& s, int k) {
    record(s);
    auto& facing = mt(s, tab::facing, k);
    const std::uint8_t was = facing;
    facing ^= 1;
    pointer(s, k) = was == 1 ? mt(s, tab::first0, k) : mt(s, tab::first1, k);
}

// The frames are reset only for objects with speed 0, whose frames follow the up flag. Setting
// homing to 0xff makes fly skip its homing check on the next frame.
void turn_vertical(GameState& s, int k) {
    record(s);
    auto& up = mt(s, tab::up, k);
    const std::uint8_t was = up;
    up ^= 1;
    if (mt(s, tab::speed, k) != 0) return;
    pointer(s, k) = was == 1 ? mt(s, tab::first0, k) : mt(s, tab::first1, k);
    mt(s, tab::homing, k) = 0xff;
}

void place_group(GameState& s) {
    record(s);
    // The member list is interleaved by 4. For leader 5, members are at group+9, +13, +17 and so
    // on.
    const int leader = z(s, zp::leader) & 7;
    const int count = z(s, zp::count);
    const std::uint8_t layout = mt(s, tab::layout, leader);
    const std::uint8_t lx = x(s, leader);
    const std::uint8_t ly = y(s, leader);
    const bool lh = high(s, leader);
    const auto member = [&](int j) {
        return int{m(s, tab::group + 4 + static_cast<std::size_t>(leader + 4 * j))};
    };
    // Member j goes 21 * (j + 1) rows above the leader. A leader at y 200 puts members at 179 and
    // 158.
    if ((layout & layout_stack) != 0) {
        for (int j = 0; j < count; ++j) {
            const int k = member(j);
            if (!object_slot(k)) continue;
            x(s, k) = lx;
            y(s, k) = wrap8(ly - group_step_y * (j + 1));
            set_high(s, k, lh);
        }
    } else if (layout != 0) {
        // A 2 x 2 block: above the leader, above right and right.
        const int a = member(0);
        const int b = member(1);
        const int c = member(2);
        // The right column is 24 on; beyond x 231 that carries past 255, so its high bit is the
        // leader's flipped. For example, x 240 gives 264, stored as 8 with the bit flipped.
        const bool right_high = lh != (lx > 231);
        const auto put = [&](int k, std::uint8_t px, std::uint8_t py, bool h) {
            if (!object_slot(k)) return;
            x(s, k) = px;
            y(s, k) = py;
            set_high(s, k, h);
        };
        put(a, lx, wrap8(ly - group_step_y), lh);
        put(b, wrap8(lx + group_step_x), wrap8(ly - group_step_y), right_high);
        put(c, wrap8(lx + group_step_x), ly, right_high);
        // The block layout leaves member b in zp::group_b and member c in zp::count instead of
        // clearing the count.
        z(s, zp::group_b) = static_cast<std::uint8_t>(b);
        z(s, zp::count) = static_cast<std::uint8_t>(c);
        return;
    } else {
        // Member j sits at leader x + 24 * (j + 1), with the high bit flipped once the sum passes
        // 255. From x 200: 224, 248, then 272 stored as 16 with the flip.
        for (int j = 0; j < count; ++j) {
            const int k = member(j);
            const int sum = lx + group_step_x * (j + 1);
            if (!object_slot(k)) continue;
            x(s, k) = wrap8(sum);
            y(s, k) = ly;
            set_high(s, k, lh != (sum > 0xff));
        }
    }
    z(s, zp::count) = 0;
}

void obj::side_borders(GameState& s) {
    const int mm = margin(s);
    // Slots 7 down to 3, so the shot is clipped too. An edge of 0, or with bit 7 set, means the
    // object never turns at a side.
    for (int h = 7; h >= 3; --h) {
        const std::uint8_t edge = mt(s, tab::edge, h);
        const bool no_turning = edge == 0 || edge >= 0x80;
        const auto face_right = [&] {
            if (mt(s, tab::facing, h) != 0) {
                mt(s, tab::facing, h) = 0;
                pointer(s, h) = mt(s, tab::first0, h);
            }
        };
        // The left side of the widescreen picture.
        if (mm > 0 && !no_turning && wrapped(x9(s, h)) < 32 - mm) {
            x(s, h) = wrap8(32 - mm);
            set_high(s, h, mm > 32);
            face_right();
        }
        if (!high(s, h)) {
            // Without a margin, a turning object in the low half at x 31 or less is moved to 32.
            if (!(mm > 0 || no_turning) && x(s, h) <= 31) {
                x(s, h) = 32;
                face_right();
            }
            continue;
        }
        const bool member = mt(s, tab::members, h) != 0;
        // Group members use their leader's x for the right-side tests, so the group turns and
        // leaves as one.
        const int q = member ? (mt(s, tab::leader, h) & 7) : h;
        const std::uint8_t g = x(s, q);
        // Objects in the high half at or past margin + 64 turn left. With a margin, positions of
        // 128 or more do not turn.
        if (!no_turning && g >= wrap8(mm + 64) && !(mm > 0 && g >= 128) &&
            mt(s, tab::facing, h) == 0) {
            mt(s, tab::facing, h) = 1;
            pointer(s, h) = mt(s, tab::first1, h);
        }
        // Removal window on the high-half x. With margin 0, non-members go at 90..239 and members
        // at 90..183.
        std::uint8_t lo = wrap8(mm + 90);
        std::uint8_t hi = wrap8(240 - mm);
        if (member) {
            lo = mm > 0 ? wrap8(mm + 82) : std::uint8_t{90};
            hi = mm > 0 ? wrap8(192 - mm) : std::uint8_t{184};
        }
        // Gone past the right side; some objects stay there for good.
        if (lo <= g && g < hi && (edge & 0x80) == 0 &&
            (h == shot_sprite || m(s, tab::mode + boss_sprite) <= 2)) {
            remove(s, h);
        }
    }
}

void obj::clip_top_bottom(GameState& s) {
    for (int k = 7; k >= 3; --k) {
        // Anything above y 30 or at or below y 250 is removed, slots 7 down to 3.
        if (y(s, k) < 30 || y(s, k) >= 250) remove(s, k);
    }
}

void obj::keep_groups(GameState& s) {
    // Slots 7 down to 5 are checked as enabled group leaders. The count is reloaded after
    // place_group, which clears or changes zp::count.
    for (int j = 7; j >= 5; --j) {
        if (!enabled(s, j) || mt(s, tab::group, j) == 0) continue;
        z(s, zp::leader) = static_cast<std::uint8_t>(j);
        z(s, zp::count) = mt(s, tab::members, j);
        place_group(s);
        z(s, zp::count) = mt(s, tab::members, j);
        const auto member = [&](int i) {
            return int{m(s, tab::group + 4 + static_cast<std::size_t>(j + 4 * i))};
        };
        // Each listed member gets state 1, so step_sprites only lets it fall. Its group and
        // path_high are cleared and its leader set to 0xff. The loop stops when the count runs
        // out.
        if (mt(s, tab::state, j) != 0) {
            // The leader died: its members go their own way.
            for (int i = 0; i < max_members; ++i) {
                if (const int k = member(i); object_slot(k)) {
                    mt(s, tab::state, k) = 1;
                    mt(s, tab::group, k) = 0;
                    mt(s, tab::path_high, k) = 0;
                    mt(s, tab::leader, k) = 0xff;
                }
                auto& left = z(s, zp::count);
                left = wrap8(left - 1);
                if (left == 0) break;
            }
            z(s, zp::count) = mt(s, tab::members, j);
        }
        // The members show the frames after the leader's.
        std::uint8_t p = pointer(s, j);
        bool carry = false;
        for (int i = 0; i < max_members && z(s, zp::count) != 0; ++i) {
            const auto r = morvi::adc(p, 1, carry);
            p = r.value;
            carry = r.carry;
            if (const int k = member(i); object_slot(k)) pointer(s, k) = p;
            z(s, zp::count) = wrap8(z(s, zp::count) - 1);
        }
    }
}

}  // namespace engine_b

// The player's shot in sprite 3: straight, bouncing or homing by the power level.
namespace engine_b {
namespace {

using namespace obj;

// Burst frames run up from shot_burst to 253. A pointer of 254 or more disables the shot.
constexpr std::uint8_t shot_last_burst = 253;
constexpr std::uint8_t shot_gone = 254;
// anim_counter serves as the power level. Above 1 the shot fires, above 2 it bounces off walls,
// and from 4 it homes.
constexpr std::uint8_t power_straight = 2;
constexpr std::uint8_t power_homing = 4;
constexpr std::uint8_t shot_colour = 13;
constexpr std::uint8_t sfx_shot = 10;
constexpr std::uint8_t shot_above_player = 15;
constexpr std::uint8_t shot_speed = 8;
constexpr std::uint8_t shot_fall = 2;
constexpr std::uint8_t bounce_rise = 14;
constexpr std::uint8_t rise_pause = 3;
constexpr std::uint8_t target_above = 10;
// Objects of kind 0 or 0x81 and up can be aimed at.
constexpr std::uint8_t kind_first_counting = 0x81;
// The shot takes its high x bit from sprite 2.
constexpr int dress_sprite = 2;

// The first object slot that the homing shot can aim at on the side the player faces.
void choose_target(GameState& s) {
    // Each enabled, living, targetable object in slots 7 down to 4 becomes the target, with the
    // player's 16-bit distance to it. The scan returns at the first one on the side the player
    // faces. If none is there, no_target is set and the last one scanned stays stored.
    for (int k = 7; k >= 4; --k) {
        const std::uint8_t kind = mt(s, tab::kind, k);
        if (!enabled(s, k) || !(kind == 0 || kind >= kind_first_counting) ||
            mt(s, tab::state, k) != 0) {
            continue;
        }
        d(s, dat::shot_target) = static_cast<std::uint8_t>(k);
        const int dist = side_x(s, player_sprite) - side_x(s, k);
        const auto word = static_cast<std::uint16_t>(dist & 0xffff);
        v(s, var::point_x) = morvi::lo(word);
        v(s, var::point_high) = morvi::hi(word);
        v(s, var::target_x) = x(s, k);
        v(s, var::target_high) = high(s, k) ? 1 : 0;
        if (s.facing_right ? dist < 0 : dist >= 0) return;
    }
    d(s, dat::shot_no_target) = 1;
}

void fly_straight(GameState& s) {
    // shot_dir 0 is right, 0xff is left.
    auto& dir = d(s, dat::shot_dir);
    const std::uint8_t ahead = dir == 0xff ? v(s, var::cell_left) : v(s, var::cell_right);
    // At a wall the shot does not move this frame. Above power 2 it turns and is marked as
    // bounced; otherwise it bursts.
    if (solid(cls(s, ahead))) {
        if (s.anim_counter > power_straight) {
            d(s, dat::shot_bounce) = 1;
            dir = static_cast<std::uint8_t>(~dir);
        } else {
            pointer(s, shot_sprite) = shot_burst;
        }
        return;
    }
    v(s, var::x_step) = shot_speed;
    v(s, var::x_dir) = dir;
    step_x(s, shot_sprite, shot_speed, dir != 0);

    // A climb started by a floor bounce loads 14. Each frame counts down and lifts 2 while the
    // count is 3 or more: 11 frames up, 22 in all, then 3 frames level. The next frame ends the
    // climb, and so does a solid left cell.
    auto& rising = d(s, dat::shot_rising);
    if (rising != 0) {
        if (!solid(cls(s, v(s, var::cell_left)))) {
            auto& rise = d(s, dat::shot_rise);
            rise = wrap8(rise - 1);
            if (morvi::as_signed(rise) >= 0) {
                if (rise >= rise_pause) y(s, shot_sprite) = wrap8(y(s, shot_sprite) - shot_fall);
                return;
            }
        }
        // Flipping 0xff to 0 ends the climb and the shot falls again.
        rising = static_cast<std::uint8_t>(~rising);
        return;
    }
    // A falling shot that finds floor starts a climb; otherwise it drops 2.
    if (solid(cls(s, v(s, var::cell_below)))) {
        d(s, dat::shot_rise) = bounce_rise;
        rising = static_cast<std::uint8_t>(~rising);
    } else {
        y(s, shot_sprite) = wrap8(y(s, shot_sprite) + shot_fall);
    }
}

void fly_homing(GameState& s) {
    // A target slot that is no longer enabled bursts the shot.
    const int t = d(s, dat::shot_target) & 7;
    if (!enabled(s, t)) {
        pointer(s, shot_sprite) = shot_burst;
        return;
    }
    // The shot aims 10 above the target. g is the vertical gap, taken by complement when the shot
    // is higher, so it is one less there.
    const int e = side_x(s, shot_sprite) - side_x(s, t);
    const bool right = e < 0;
    d(s, dat::shot_dir) = right ? 0 : 0xff;
    const std::uint8_t c = wrap8(y(s, t) - target_above);
    const std::uint8_t sy = y(s, shot_sprite);
    const bool shot_high = sy < c;
    d(s, dat::shot_rising) = shot_high ? 0 : 0xff;
    std::uint8_t g = wrap8(sy - c);
    if (shot_high) g = static_cast<std::uint8_t>(~g);
    const int distance = std::abs(e);
    const std::uint8_t h = wrap8(distance);
    const std::uint8_t diff = wrap8(h - g);
    // The low byte of the horizontal gap minus g, divided by 32, picks one of 8 homing step
    // entries.
    const std::uint8_t l = d(s, dat::homing_steps + (diff >> 5));
    // Near means the horizontal gap is under 256 and smaller than the vertical one. Near shots
    // step 1 + entry (+1 by bit 4 of the difference) across and entry + 3 up or down. Far ones
    // step 3 + entry (+1) across and entry + 1 vertically.
    const bool near = (distance >> 8) == 0 && h < g;
    const std::uint8_t w = wrap8((near ? 1 : 3) + l + ((diff >> 4) & 1));
    std::uint8_t u = w;
    std::uint8_t t2 = wrap8(l + 1 + (near ? 2 : 0));
    bool up = !shot_high;
    const std::uint8_t below = right ? v(s, var::cell_below_right) : v(s, var::cell_below_left);
    // Solid ground below in the travel direction stops the horizontal step and makes the shot
    // climb by the horizontal amount instead.
    if (solid(cls(s, below))) {
        // Ground ahead: the shot climbs over it.
        d(s, dat::shot_rising) = 0xff;
        u = 0;
        t2 = w;
        up = true;
    }
    d(s, dat::shot_last_dx) = u;
    d(s, dat::shot_last_dy) = t2;
    v(s, var::x_step) = u;
    v(s, var::x_dir) = right ? 0 : 0xff;
    step_x(s, shot_sprite, u, !right);
    y(s, shot_sprite) = wrap8(up ? sy - t2 : sy + t2);
}

}  // namespace

void obj::fire(GameState& s) {
    // A shot fires only when fire is held, no shot is on screen and the power level is above 1. It
    // starts at the player's low x and 15 above the player.
    if (s.joystick_fire != 0 && !enabled(s, shot_sprite)) {
        d(s, dat::shot_no_target) = 0;
        if (s.anim_counter > 1) {
            if (s.anim_counter >= power_homing) choose_target(s);
            d(s, dat::shot_bounce) = 0;
            s.sfx_queue = sfx_shot;
            d(s, dat::shot_rising) = 0;
            d(s, dat::shot_dir) = s.facing_right ? 0 : 0xff;
            col(s, shot_sprite) = shot_colour;
            pointer(s, shot_sprite) = shot_flying;
            x(s, shot_sprite) = s.player_x_low;
            set_high(s, shot_sprite, high(s, dress_sprite));
            y(s, shot_sprite) = wrap8(s.player_y_c64 - shot_above_player);
            s.en.vic_me |= bit(s, shot_sprite);
            // The launch frame moves the shot twice.
            move_shot(s);
        }
    }
    // move_shot runs every frame, firing or not.
    move_shot(s);
}

void move_shot(GameState& s) {
    // Pointers below shot_flying are not shot frames, and the shot is left alone.
    if (!s.engine_b || !enabled(s, shot_sprite)) return;
    auto& p = pointer(s, shot_sprite);
    if (p < shot_flying) return;
    if (p > shot_flying) {
        // The burst runs through its frames, then the shot is gone.
        if (p <= shot_last_burst) {
            p = wrap8(p + 1);
        } else if (p >= shot_gone) {
            s.en.vic_me &= objects::mask_of(s, shot_sprite);
        }
        return;
    }
    probe_cells(s, shot_sprite);
    // Solid cells on both sides start the burst, but this frame still flies.
    if (solid(cls(s, v(s, var::cell_left))) && solid(cls(s, v(s, var::cell_right)))) {
        p = shot_burst;
    }
    // The shot flies straight when no target was found or the power level is below 4.
    if (d(s, dat::shot_no_target) != 0 || s.anim_counter < power_homing) {
        fly_straight(s);
    } else {
        fly_homing(s);
    }
}

}  // namespace engine_b
