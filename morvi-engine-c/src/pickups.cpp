// The object routines that the in-game interrupt reaches by address: the dispatcher, the
// contacts of the shot and the player with objects (defeats, hits, pickups, solid objects),
// firing and moving the shot with its bounces, homing and burst, the bomb and the defeat.
#include "morvi/engine_c/pickups.hpp"

#include <cstdint>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/blocks.hpp"
#include "morvi/engine_c/bosses.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/objects.hpp"
#include "morvi/engine_c/player.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::as_signed;
using morvi::wrap16;
using morvi::wrap8;
using ram::at;
using ram::get;
using ram::put;
using namespace play_addr;

// Runs the shot in slot 3 and the contacts between sprites, called through run_routine by entry
// address with the X and Y registers packed into regs. contacts reads and clears the collision
// latch, lets the shot hit objects, then checks the player against them. solid_contacts and
// solid_contact push or carry the player on solid objects, with settle_player landing it. fire
// launches the shot, whose type follows form_00fd. move_shot then steps it each frame through the
// background probe and either homing_step toward shot_target_00d0 or plain_step's bounces. Flying,
// burst and bounce state is shared through shot_dir, shot_rising, shot_rise, shot_bounced and the
// shot's frame. bomb_step and defeat end enemies and add their points to the score.
constexpr int shot = 3;
// A shot with frame 250 or less is flying, 251 to 253 are burst frames, and 254 hides it on the
// next step.
constexpr std::uint8_t shot_flying = 250;
constexpr std::uint8_t shot_burst_first = 251;
constexpr std::uint8_t shot_last = 254;
// The number of frames a shot lives; move_shot counts it down.
constexpr std::uint8_t shot_life = 192;
constexpr std::uint8_t kind_enemy = 0;
constexpr std::uint8_t kind_pickup = 18;
constexpr std::uint8_t kind_solid = 127;
// The object_state value written when an enemy is defeated; contact checks skip any object whose
// state is nonzero.
constexpr std::uint8_t defeated = 5;
constexpr std::uint8_t pickup_points = 0x50;
constexpr std::uint8_t burst_colour = 13;
constexpr std::size_t shot_colour = vic_reg::sprite_colour(3);
// The form rises by one per pickup up to 7; an eighth step drops it back to 4 and gives a life.
// For example, form 7 plus 1 is 8, which becomes 4 with an extra life.
constexpr std::uint8_t form_steps = 8;
constexpr std::uint8_t form_after_last = 4;

// Sounds.
constexpr std::uint8_t sound_pickup = 3;
constexpr std::uint8_t sound_defeat = 5;
constexpr std::uint8_t sound_life = 8;
constexpr std::uint8_t sound_shot = 10;
constexpr std::uint8_t sound_bomb = 13;

std::uint8_t slot_get(const EngineCMachine& m, Addr table, int n) { return get(m, at(table, n)); }
void slot_put(EngineCMachine& m, Addr table, int n, std::uint8_t v) { put(m, at(table, n), v); }
bool solid_flag(const EngineCMachine& m, Addr a) { return (get(m, a) & cell_bit::solid) != 0; }
std::uint8_t flag(const EngineCMachine& m, int k) { return get(m, at(flags_0053, k)); }
std::uint8_t probe_attr(const EngineCMachine& m, int k) { return get(m, at(probe_attrs_0045, k)); }

std::uint8_t bit_of(const EngineCMachine& m, Addr mask, int n) {
    return (get(m, mask) & get(m, at(bit_set_4c37, n))) != 0 ? 1 : 0;
}
void set_bit(EngineCMachine& m, Addr mask, int n, bool on) {
    put(m, mask,
        on ? (get(m, mask) | get(m, at(bit_set_4c37, n)))
           : (get(m, mask) & get(m, at(bit_clear_4c3f, n))));
}

// A 9-bit X distance: the low byte and the high part (-1, 0 or 1 and beyond).
struct Distance {
    std::uint8_t low;
    int high;
};
Distance distance(const EngineCMachine& m, int first, int second) {
    const std::uint8_t a = slot_get(m, sprite_x_0070, first);
    const std::uint8_t b = slot_get(m, sprite_x_0070, second);
    // high is the first slot's high bit minus the second's, minus a borrow. For example, 266 (low
    // 10, bit set) against 250 gives low 16 and high 0.
    return {wrap8(a - b),
            bit_of(m, x_high_0088, first) - bit_of(m, x_high_0088, second) - (a < b ? 1 : 0)};
}

int group_head(const EngineCMachine& m, int n) {
    const std::uint8_t leader = slot_get(m, group_leader_02b4, n);
    return leader != 0 ? leader : n;
}

// Shifts a mask left; the bit shifted out.
bool shift_out(EngineCMachine& m, Addr mask) {
    const std::uint8_t v = get(m, mask);
    put(m, mask, wrap8(v << 1));
    return (v & 0x80) != 0;
}

std::uint8_t next_burst_frame(std::uint8_t frame) {
    // A hit sets the frame to 0xff, so the burst runs 251, 252, 253, then 254, where move_shot
    // hides it.
    return frame == 0xff ? shot_burst_first : wrap8(frame + 1);
}

// The player touches the shot after a bounce: it bursts.
void catch_shot(EngineCMachine& m) {
    // Only a shot that has bounced can be caught; each catch uses up one bounce.
    const std::uint8_t bounced = get(m, shot_bounced_00cf);
    if (bounced == 0) return;
    m.vic[shot_colour] = 0xff;
    put(m, at(sprite_frame_0080, shot), 0xff);
    put(m, shot_bounced_00cf, wrap8(bounced - 1));
}

void extra_life(EngineCMachine& m, std::uint8_t& sound) {
    put(m, lives_00fb, morvi::bcd_add(get(m, lives_00fb), 1, false).value);
    sound = sound_life;
}

// The pickup's points-low byte chooses the effect: below 0x80 raises the form, 0xfd gives a life,
// 0x80 to 0xfc leaves the stage with that code, and 0xfe or 0xff set the zone.
void collect(EngineCMachine& m, int t) {
    const std::uint8_t p = slot_get(m, points_low_0227, t);
    std::uint8_t sound = sound_pickup;
    if (p < 0x80) {
        const std::uint8_t form = wrap8(get(m, form_00fd) + 1);
        if (form < form_steps) {
            put(m, form_00fd, form);
        } else {
            put(m, form_00fd, form_after_last);
            extra_life(m, sound);
        }
    } else if (p == 0xfd) {
        extra_life(m, sound);
    } else if (p <= 0xfc) {
        // A stage exit.
        put(m, stage_exit_0098, p);
        put(m, inactive_0020, p);
        put(m, exit_code_02d6, p);
        // Resetting the map column to 0 comes with the exit code, which is stored in three places.
        put(m, map_column_0021, 0);
    } else {
        put(m, zone_0019, p);
    }
    put(m, effect_request_00d5, sound);
    put(m, power_sprites_02db, 1);
    set_bit(m, shown_007a, t, false);
    blocks::add_score(m, score_cbf0, pickup_points);
}

// The shot against the objects that touched a sprite; true when a defeat ends the routine.
bool shot_contacts(EngineCMachine& m, std::uint8_t touched) {
    if (!(touched & 0x08)) return false;
    put(m, shot_high_0065, bit_of(m, x_high_0088, shot));
    for (int n = 7; n >= 4; --n) {
        if (!shift_out(m, shot_touching_006d) || slot_get(m, object_state_1800, n) != 0) continue;
        put(m, object_high_0066, bit_of(m, x_high_0088, n));
        const Distance d = distance(m, shot, n);
        put(m, chosen_00f1, wrap8(d.high));
        if (!((d.high == 0 && d.low < 16) || (d.high == -1 && d.low > 240))) continue;
        const std::uint8_t shot_y = get(m, at(sprite_y_0078, shot));
        const std::uint8_t object_y = slot_get(m, sprite_y_0078, n);
        const std::uint8_t dy = wrap8(shot_y - object_y);
        const std::uint8_t k = slot_get(m, item_kind_0222, n);
        bool hit = false;
        // For these kinds, a shape of 0x7f to 0xfe hits when the shot's Y plus 8 (plus 1 for kinds
        // 0x82 up) passes the object's Y. Other shapes hit when the shot is 20 pixels above to 7
        // below.
        if (k < 2 || k >= 0x82) {
            if (wrap8(slot_get(m, shape_025e, n) + 1) & 0x80) {
                const int t = shot_y + 8 + (k >= 0x82 ? 1 : 0);
                hit = wrap8(t) - object_y - (t < 256 ? 1 : 0) >= 0;
            } else {
                hit = dy < 8 || dy > 235;
            }
        } else if (k == kind_solid && (wrap8(dy - 4) & 0x80)) {
            const int sdy = as_signed(dy);
            const std::uint8_t dir = get(m, shot_dir_00cc);
            const bool toward = (d.high < 0 && dir == 0) || (d.high >= 0 && dir == 1);
            if (sdy >= -12 && toward) {
                const std::uint8_t form = get(m, form_00fd);
                // A shot moving toward the object hits it up to 12 pixels above, at forms 0 to 2,
                // or above form 3 while homing. Otherwise it turns back and counts as bounced.
                if (form < 3 || (form != 3 && get(m, shot_target_00d0) != 0)) {
                    hit = true;
                } else {
                    put(m, shot_dir_00cc, dir ^ 1);
                    put(m, shot_bounced_00cf, 1);
                }
            }
            // Touching 13 to 16 pixels above a solid object sends the shot up for 14 steps.
            if (sdy >= -16 && sdy <= -13) {
                put(m, shot_rise_00ce, 14);
                put(m, shot_rising_00cd, 1);
            }
        }
        if (!hit) continue;
        // A shot that is already bursting still ends the loop, but it hits nothing.
        if (get(m, at(sprite_frame_0080, shot)) <= shot_flying) {
            put(m, at(sprite_frame_0080, shot), 0xff);
            const int t = group_head(m, n);
            const std::uint8_t kind = slot_get(m, item_kind_0222, t);
            if (kind == kind_enemy) {
                m.vic[vic_reg::sprite_multicolour_d01c] |= get(m, at(bit_set_4c37, shot));
                pickups::defeat(m, static_cast<ObjectSlot>(t));
                return true;
            }
            // Kinds 0x80 and up count each hit in the head's kind byte; other kinds only turn the
            // shot to colour 2.
            if (kind >= 0x80) {
                slot_put(m, item_kind_0222, t, wrap8(kind + 1));
                m.vic[vic_reg::sprite_multicolour_d01c] |= get(m, at(bit_set_4c37, shot));
            } else {
                m.vic[shot_colour] = 2;
            }
        }
        // Clearing bits 0 to 3 removes the shot's bit, so player_contacts does not then catch this
        // shot.
        put(m, touching_0060, get(m, touching_0060) & 0xf0);
        return false;
    }
    return false;
}

void player_contacts(EngineCMachine& m) {
    int n = 7;
    // Slots 7 down to 3 are checked, with the shot last, each taking the next bit of the touch
    // mask.
    while (n >= shot) {
        const int slot = n;
        n -= 1;
        if (!shift_out(m, touching_0060) || slot_get(m, object_state_1800, slot) != 0) continue;
        put(m, object_high_0066, bit_of(m, x_high_0088, slot));
        const Distance dist = distance(m, 0, slot);
        std::uint8_t d = dist.low;
        // A negative distance is turned positive. For example, the player at 90 and the object at
        // 100 give low 246 and high -1, so d is 10. Any wider gap skips the slot.
        if (dist.high == -1 && d != 0) {
            d = wrap8(-d);
        } else if (dist.high != 0) {
            continue;
        }
        const std::uint8_t k = slot_get(m, item_kind_0222, slot);
        if (k == kind_solid) {
            if (d <= 19) pickups::solid_contact(m, static_cast<ObjectSlot>(slot));
            continue;
        }
        const std::uint8_t y = get(m, sprite_y_0078);
        const std::uint8_t object_y = slot_get(m, sprite_y_0078, slot);
        const bool below_rule = (wrap8(slot_get(m, shape_025e, slot) + 1) & 0x80) != 0;
        // Contact needs 15 pixels or less across, a player Y of 16 or more, and a vertical offset
        // of -16 to 15. For shapes 0x7f to 0xfe, any player Y at or below the object's also
        // counts.
        const bool contact = d <= 15 && y >= 16 &&
                             ((below_rule && y >= object_y) || wrap8(y - object_y - 16) >= 224);
        if (!contact) continue;
        if (slot == shot) {
            catch_shot(m);
            return;
        }
        const int t = group_head(m, slot);
        const std::uint8_t kind = slot_get(m, item_kind_0222, t);
        if (kind == kind_enemy) {
            const std::uint8_t ty = slot_get(m, sprite_y_0078, t);
            // above holds when the player's Y is at most the head's Y minus 4; for example, head Y
            // 100 accepts player Y up to 96.
            const bool above = wrap8(ty - 4) - y - (ty < 4 ? 1 : 0) >= 0;
            // Only a player moving with vertical bit 7 set defeats an enemy, and outside zone 0
            // only from above. Any other contact kills the player.
            if ((get(m, vertical_0017) & 0x80) && (get(m, zone_0019) == 0 || above)) {
                pickups::defeat(m, static_cast<ObjectSlot>(t));
            } else {
                player::kill(m, 255);
            }
            return;
        }
        if (kind == 1 || kind > 0x80) {
            player::kill(m, 255);
            return;
        }
        if (kind == kind_pickup) {
            collect(m, t);
            return;
        }
        // Kept: touching anything else goes on with the next bit from the leader's slot.
        n = t;
    }
}

void move_shot_vertically(EngineCMachine& m, std::uint8_t d) {
    const Addr y = at(sprite_y_0078, shot);
    // When rising, the shot moves up 2 pixels per step while the counter is above 2, and its
    // rising flag toggles at 0. For example, 14 gives 24 pixels over 12 steps, then two steps
    // still.
    if (get(m, shot_rising_00cd) != 0) {
        const std::uint8_t q = get(m, shot_rise_00ce);
        if (q != 0) {
            if (q > 2) put(m, y, wrap8(get(m, y) - 2));
            put(m, shot_rise_00ce, wrap8(q - 1));
        } else {
            put(m, shot_rising_00cd, get(m, shot_rising_00cd) ^ 1);
        }
        return;
    }
    // Falling 2 pixels per step, the shot starts its burst once its Y is past 253.
    if (get(m, y) <= 253) {
        put(m, y, wrap8(get(m, y) + 2));
    } else {
        put(m, at(sprite_frame_0080, shot), wrap8(d + 1));
    }
}

void move_shot_horizontally(EngineCMachine& m, std::uint8_t d) {
    put(m, move_speed_005c, 8);
    objects::move_x(m, shot, get(m, shot_dir_00cc));
    move_shot_vertically(m, d);
}

// Moving left (direction 1), the wall and foot cells ahead are flags 3 and 6; moving right they
// are 5 and 8. Case 0 toggles rising, 1 and 4 move on, 2 is a floor hit, and 3 is a wall hit.
void plain_step(EngineCMachine& m, std::uint8_t d) {
    const std::uint8_t dir = get(m, shot_dir_00cc);
    const std::uint8_t wall_ahead = dir == 1 ? flag(m, 3) : flag(m, 5);
    const std::uint8_t foot_ahead = dir == 1 ? flag(m, 6) : flag(m, 8);
    int c = 0;
    if (get(m, shot_rising_00cd) != 0) {
        if (flag(m, 4) != 0) {
            c = flag(m, 7) != 0 ? 2 : 0;
        } else {
            c = wall_ahead != 0 ? 3 : 4;
        }
    } else {
        c = 1;
        // When not rising, a solid cell below (flag 7) with nothing at flag 4 starts a rise of 14
        // steps instead of a floor hit.
        if (flag(m, 7) != 0) {
            c = 2;
            if (flag(m, 4) == 0) {
                put(m, shot_rise_00ce, 14);
                c = 0;
            }
        }
    }
    if (c == 1 && foot_ahead != 0) c = 3;
    switch (c) {
        case 0:
            put(m, shot_rising_00cd, get(m, shot_rising_00cd) ^ 1);
            return;
        case 1:
        case 4:
            move_shot_horizontally(m, d);
            return;
        case 2: {
            // From form 3 up, a floor hit bounces: a shot heading right turns left when the left
            // cells are clear. Otherwise it heads right and bursts if the right cells are blocked.
            if (get(m, form_00fd) <= 2) {
                pickups::burst_shot(m, 0);
                return;
            }
            put(m, shot_bounced_00cf, 1);
            if (dir == 0 && flag(m, 6) == 0 && flag(m, 3) == 0) {
                put(m, shot_dir_00cc, 1);
                move_shot_horizontally(m, d);
                return;
            }
            if (dir == 1) put(m, shot_dir_00cc, 0);
            if (flag(m, 8) != 0 || flag(m, 5) != 0) {
                pickups::burst_shot(m, 1);
                return;
            }
            move_shot_horizontally(m, d);
            return;
        }
        default:
            // From form 3 up, a wall reverses the shot and marks it bounced, and it moves only
            // vertically that step.
            if (get(m, form_00fd) < 3) {
                pickups::burst_shot(m, 0);
                return;
            }
            put(m, shot_bounced_00cf, 1);
            put(m, shot_dir_00cc, dir ^ 1);
            move_shot_vertically(m, d);
            return;
    }
}

// Negative values use the ones' complement, so -1 gives 0 and -5 gives 4.
std::uint8_t magnitude(int signed_byte) {
    return signed_byte >= 0 ? wrap8(signed_byte) : wrap8(~signed_byte);
}

void homing_step(EngineCMachine& m, int t, std::uint8_t d) {
    const Addr y = at(sprite_y_0078, shot);
    auto move_vertically = [&](bool up, std::uint8_t step) {
        put(m, y, up ? wrap8(get(m, y) - step) : wrap8(get(m, y) + step));
    };
    // k is the shot's Y plus 8 minus the target's Y, as a signed byte. Rising (which decreases Y)
    // is set when k is 0 or more, and half takes |k|/2.
    const int k = as_signed(wrap8(wrap8(get(m, y) + 8) - slot_get(m, sprite_y_0078, t)));
    put(m, shot_rising_00cd, k >= 0 ? 0xff : 0);
    const std::uint8_t half = magnitude(k) >> 1;
    put(m, homing_half_00d3, half);
    put(m, half_x_00d4,
        wrap8((bit_of(m, x_high_0088, t) ? 128 : 0) + (slot_get(m, sprite_x_0070, t) >> 1)));
    // X is compared at half scale, so a 9-bit X fits in one byte: the high bit adds 128 to X/2.
    // The shot turns to direction 1 (moving left) when it is at or right of the target.
    const int f = as_signed(wrap8((get(m, at(sprite_x_0070, shot)) >> 1) +
                                  (bit_of(m, x_high_0088, shot) ? 128 : 0) - get(m, half_x_00d4)));
    put(m, shot_dir_00cc, f >= 0 ? 1 : 0);
    const std::uint8_t a = magnitude(f);
    const bool rising = get(m, shot_rising_00cd) != 0;
    // Within 1 unit of the target's half X, the shot only moves vertically, by 3 pixels.
    if (a <= 1) {
        put(m, homing_step_00d2, 3);
        const bool up = (rising && flag(m, 4) == 0) || (!rising && flag(m, 7) != 0);
        move_vertically(up, 3);
        return;
    }
    // g compares the X gap with half the Y gap. For example, half 10 and a gap of 30 give g 20,
    // which is not near and not negative: class 3, table index 1, step r+1, and horizontal speed
    // r+3.
    const int g_signed = as_signed(wrap8(a - half));
    const bool neg = g_signed < 0;
    const std::uint8_t g = magnitude(g_signed);
    const bool near = g < 8;
    put(m, homing_class_00d1, (neg || near) ? 1 : 3);
    const std::uint8_t r = get(m, at(homing_speeds_4c4c, (g >> 4) & 0x0f));
    const int s = r + ((neg && !near) ? 3 : 1);
    put(m, homing_step_00d2, wrap8(s));
    const int v = r + 3 - ((neg || near) ? 2 : 0) + (s > 255 ? 1 : 0);
    const std::uint8_t w = wrap8(v);
    const std::uint8_t carry = v > 255 ? 1 : 0;
    const std::uint8_t dir = get(m, shot_dir_00cc);
    const std::uint8_t foot_ahead = dir == 0 ? flag(m, 8) : flag(m, 6);
    // Rising with walls on both sides, the shot bursts when the cell ahead below is also solid;
    // otherwise it stops rising and drops by w.
    if (rising && flag(m, 3) != 0 && flag(m, 5) != 0) {
        if (foot_ahead != 0) {
            pickups::burst_shot(m, carry);
            return;
        }
        put(m, shot_rising_00cd, 0);
        put(m, homing_step_00d2, w);
        move_vertically(false, w);
        return;
    }
    if (foot_ahead != 0) {
        const std::uint8_t behind = dir == 0 ? flag(m, 3) : flag(m, 5);
        const std::uint8_t ahead = dir == 0 ? flag(m, 5) : flag(m, 3);
        // The shot has a cell ahead below and solid cells on both sides.
        if (behind != 0 && ahead != 0) {
            // Boxed in.
            m.vic[shot_colour] = burst_colour;
            put(m, y, wrap8(get(m, y) + carry + 7));
            put(m, at(sprite_frame_0080, shot), wrap8(d + 1));
            return;
        }
        put(m, homing_step_00d2, w);
        put(m, shot_rising_00cd, 1);
    } else {
        put(m, move_speed_005c, w);
        objects::move_x(m, shot, dir);
    }
    move_vertically(get(m, shot_rising_00cd) != 0, get(m, homing_step_00d2));
}

}  // namespace

namespace pickups {

// X is taken from bits 8 to 15 of regs and Y from bits 16 to 23. Every return keeps only the low
// 24 bits, and addresses not listed here go to the host.
std::uint32_t run_routine(EngineCMachine& m, EngineCHost& host, morvi::Addr address,
                          std::uint32_t regs) {
    const auto x = static_cast<std::uint8_t>((regs >> 8) & 0xff);
    const auto y = static_cast<std::uint8_t>((regs >> 16) & 0xff);
    switch (address) {
        case bomb_entry:
            bomb_step(m, y);
            break;
        case contacts_entry:
            contacts(m);
            break;
        case defeat_entry:
            defeat(m, x);
            break;
        case solid_contacts_entry:
            solid_contacts(m);
            break;
        case fire_entry:
            fire(m);
            break;
        case move_shot_entry:
            move_shot(m);
            break;
        case form_groups_entry:
            return bosses::form_groups(m) & 0xffffff;
        default:
            return host.unported_subroutine(m, address, regs) & 0xffffff;
    }
    return regs & 0xffffff;
}

void contacts(EngineCMachine& m) {
    // The collision latch is cleared as it is read, so each collision is handled once. Only shown
    // slots 3 to 7 are kept in the touch masks.
    const std::uint8_t f = m.sprites.collisions;
    m.sprites.collisions = 0;
    const auto touched = static_cast<std::uint8_t>(get(m, shown_007a) & f);
    const auto o = static_cast<std::uint8_t>(touched & 0xf8);
    put(m, touching_0060, o);
    put(m, shot_touching_006d, o);
    if (o == 0) return;
    // With only the shot's bit set, the contact can only be the player catching the shot.
    if (o == 0x08) {
        catch_shot(m);
        return;
    }
    if (shot_contacts(m, touched)) return;
    player_contacts(m);
}

void solid_contacts(EngineCMachine& m) {
    const std::uint8_t f = m.sprites.collisions;
    m.sprites.collisions = 0;
    // Only slots 4 to 7 are kept; each shifted bit is matched against the next slot from 7 down.
    put(m, shot_touching_006d, f & 0xf0);
    for (int n = 7; n >= 4; --n) {
        if (!shift_out(m, shot_touching_006d)) continue;
        if (slot_get(m, item_kind_0222, n) != kind_solid) continue;
        put(m, object_high_0066, bit_of(m, x_high_0088, n));
        const Distance d = distance(m, 0, n);
        // Accepts a horizontal gap of -19 to 19 pixels from the player.
        if ((d.high == 0 && d.low <= 19) || (d.high == -1 && d.low >= 237)) {
            solid_contact(m, static_cast<ObjectSlot>(n));
        }
    }
}

void solid_contact(EngineCMachine& m, ObjectSlot slot) {
    const int n = slot;
    // e is the object's Y minus the player's Y; contact needs e from -21 up to 17, or up to 22 for
    // a colour with low nibble 15.
    const int e = as_signed(wrap8(slot_get(m, sprite_y_0078, n) - get(m, sprite_y_0078)));
    const bool tall = (m.sprite_colour(n) & 0x0f) == 15;
    if (e < -21 || e > (tall ? 22 : 17)) return;
    put(m, solid_touched_00f9, slot);
    const std::uint8_t u = slot_get(m, vertical_dir_02c1, n);
    const bool up = (u & 0x80) != 0;
    const std::uint8_t s = get(m, vertical_0017);
    const std::uint8_t a = get(m, apex_0018);
    // The player's vertical state picks a start, and the e tests below settle it to 3 (land on
    // top) or 4 (side or below). For example, a player with vertical 0 and e 15 lands; with
    // vertical bit 7 set and e 4, the case becomes 4.
    int c = 4;
    if (a & 0x80) {
        c = 1;
    } else if (s == 0) {
        c = 2;
    } else if (s & 0x80) {
        c = 0;
    } else if (up) {
        c = 2;
    }
    if (c == 0) c = e < 6 ? 1 : 3;
    if (c == 1) c = e > 10 ? 3 : 2;
    if (c == 2) c = e < 14 ? 4 : 3;

    if (c == 3) {
        // Landing on top.
        if (!up && solid_flag(m, at(probe_attrs_0045, 1))) return;
        put(m, ridden_slot_0022, slot);
        put(m, riding_001f,
            wrap8(slot_get(m, sprite_x_0070, n) - get(m, sprite_x_0070) + 19) < 39 ? 1 : 0);
        put(m, vertical_0017, 0);
        const std::uint8_t b = slot_get(m, points_low_0227, n);
        if (!(b & 0x80)) return;
        // A points byte of 0xff turns into 2 and class 2, so the object reacts this way only once.
        // Other values with bit 7 set start a carry.
        if (b == 0xff) {
            slot_put(m, points_low_0227, n, 2);
            slot_put(m, class_0209, n, 2);
            return;
        }
        // The object carries the player away.
        put(m, joystick_routine_8f95, rts_opcode);
        put(m, carried_002f, rts_opcode);
        const std::uint8_t leader = slot_get(m, group_leader_02b4, n);
        slot_put(m, script_index_02cb, leader, 10);
        slot_put(m, script_frames_02c6, leader, 0x80);
        put(m, joystick_0031, 0);
        return;
    }
    if (c != 4) return;

    const std::uint8_t members = slot_get(m, members_0259, n);
    // The player counts as below the object when e + 3 is negative, or e + 6 for an object without
    // members.
    const bool below = as_signed(wrap8(e + 3 + (members == 0 ? 3 : 0))) < 0;
    const std::uint8_t push = slot_get(m, speed_0240, n) & 0x7f;
    if (below) {
        if (a != 0) {
            if (up) return;
            put(m, apex_0018, 0xff);
        } else if (!(s & 0x80)) {
            // Touching a rising object from below while standing or moving up turns the object's
            // vertical direction and reloads its speed index.
            if (u != 0 && !up) {
                slot_put(m, speed_index_026d, n, slot_get(m, script_high_0231, n));
                objects::flip_vertical(m, slot);
            }
            if (get(m, vertical_0017) != 0) settle_player(m);
            return;
        } else if (up) {
            return;
        }
        put(m, vertical_0017, 0xff);
        if (slot_get(m, class_0209, n) != 1) {
            put(m, sprite_y_0078, wrap8(get(m, sprite_y_0078) + u));
        } else {
            // Class 1 objects push the player by the script-low byte plus the jump speed at the
            // object's speed index, and a carry adds one more.
            const int w = slot_get(m, script_low_022c, n) +
                          get(m, at(jump_speed_8d5c, slot_get(m, speed_index_026d, n)));
            put(m, sprite_y_0078, wrap8(get(m, sprite_y_0078) + w + (w > 255 ? 1 : 0)));
        }
        return;
    }
    const int dx = as_signed(wrap8(slot_get(m, sprite_x_0070, n) - get(m, sprite_x_0070)));
    // The object is left of the player when dx is below -11 and right when dx is 11 or more. In
    // between the player is only settled, when e is -6 while it moves.
    if (as_signed(wrap8(dx - 11)) < 0) {
        if (dx >= -11) {
            if (e == -6 && s != 0) settle_player(m);
            return;
        }
        // The object is left of the player and pushes it right.
        if (!(get(m, motion_0015) & 0x40)) {
            put(m, motion_0015, 0);
            put(m, speed_0033, 0);
        }
        if (solid_flag(m, at(probe_attrs_0045, 5))) {
            slot_put(m, direction_0268, n, 1);
            return;
        }
        if (slot_get(m, direction_0268, n) != 0) return;
        if (get(m, sprite_x_0070) > 159 && get(m, map_column_0021) != 0) {
            put(m, scroll_pixels_00f8, push);
        } else {
            const auto sum = morvi::adc(get(m, sprite_x_0070), push, false);
            put(m, sprite_x_0070, sum.value);
            if (sum.carry) put(m, x_high_0088, get(m, x_high_0088) | 0x07);
        }
        return;
    }
    // The object is right of the player and pushes it left.
    if (get(m, motion_0015) & 0x40) {
        put(m, motion_0015, 0);
        put(m, scrolls_0016, 0);
        put(m, speed_0033, 0);
    }
    if (!solid_flag(m, at(probe_attrs_0045, 3)) &&
        ((get(m, x_high_0088) & 0x01) || get(m, sprite_x_0070) > 29)) {
        if (slot_get(m, direction_0268, n) == 0) return;
        put(m, move_speed_005c, push);
        const auto diff = morvi::sbc(get(m, sprite_x_0070), push, true);
        put(m, sprite_x_0070, diff.value);
        if (!diff.carry) put(m, x_high_0088, get(m, x_high_0088) & 0xf8);
    } else {
        slot_put(m, direction_0268, n, 0);
    }
}

// In a nonzero zone the jump step drops by 5, down to 0. Otherwise the player lands on a solid
// cell 7, or on a cell 6 or 8 below (or the riding flag) when 3 and 5 are clear and the feet depth
// is under the tolerance.
void settle_player(EngineCMachine& m) {
    put(m, vertical_0017, 0xff);
    if (get(m, zone_0019) != 0) {
        const std::uint8_t i = get(m, jump_step_0034);
        put(m, jump_step_0034, i > 5 ? wrap8(i - 5) : 0);
        return;
    }
    put(m, prize_gate_0201, 0xff);
    if (get(m, apex_0018) != 0) put(m, apex_0018, 0xff);
    const std::uint8_t w = get(m, feet_depth_0023);
    if (!(probe_attr(m, 7) & cell_bit::solid)) {
        if ((probe_attr(m, 5) | probe_attr(m, 3)) & cell_bit::solid) return;
        if (!((probe_attr(m, 8) | probe_attr(m, 6) | get(m, riding_001f)) & cell_bit::solid))
            return;
        if (w >= get(m, landing_tolerance_00d6)) return;
    }
    put(m, vertical_0017, 0);
    put(m, apex_0018, 0);
    put(m, fall_count_001c, 0);
    // Landing lifts the player by the feet depth, so the feet rest on the cell.
    put(m, sprite_y_0078, wrap8(get(m, sprite_y_0078) - w));
}

void fire(EngineCMachine& m) {
    // Nothing fires while the player is inactive or a shot is shown; forms 0 and 1 clear the
    // target but fire nothing.
    if (get(m, fire_0032) == 0 || get(m, inactive_0020) != 0 || bit_of(m, shown_007a, shot)) {
        return;
    }
    put(m, shot_target_00d0, 0);
    const std::uint8_t form = get(m, form_00fd);
    if (form <= 1) return;
    put(m, shot_life_02d5, shot_life);
    if (form > 3) {
        // A homing shot takes the first live enemy in the facing direction.
        const int player_x = (get(m, x_high_0088) & 0x01) * 256 + get(m, sprite_x_0070);
        const bool facing_left = get(m, facing_0037) != 0;
        // The search runs from slot 7 down and takes the first shown object with kind 0 or 0x81 up
        // and state 0. Facing left it takes one at or left of the player, and facing right one
        // strictly right of it.
        for (int n = 7; n >= 4; --n) {
            put(m, object_high_0066, bit_of(m, x_high_0088, n));
            put(m, shot_touching_006d, wrap8(get(m, shown_007a) << (8 - n)));
            if (!bit_of(m, shown_007a, n)) continue;
            const std::uint8_t kind = slot_get(m, item_kind_0222, n);
            if (kind != 0 && kind < 0x81) continue;
            if (slot_get(m, object_state_1800, n) != 0) continue;
            const int object_x = bit_of(m, x_high_0088, n) * 256 + slot_get(m, sprite_x_0070, n);
            if (facing_left ? object_x > player_x : object_x <= player_x) continue;
            put(m, shot_target_00d0, wrap8(n));
            break;
        }
    }
    put(m, shot_bounced_00cf, 0);
    put(m, shot_rising_00cd, 0);
    put(m, effect_request_00d5, sound_shot);
    put(m, shot_dir_00cc, get(m, facing_0037));
    m.vic[shot_colour] = 1;
    m.vic[vic_reg::sprite_multicolour_d01c] &= get(m, at(bit_clear_4c3f, shot));
    put(m, at(sprite_frame_0080, shot), shot_flying);
    put(m, at(sprite_x_0070, shot), get(m, sprite_x_0070));
    set_bit(m, x_high_0088, shot, (get(m, x_high_0088) & 0x01) != 0);
    const std::uint8_t y = get(m, sprite_y_0078);
    // In zone 1 the shot starts 8 pixels above the player and rises for 6 steps; elsewhere it
    // starts 15 above. Both starts stop at Y 0.
    if (get(m, zone_0019) == 1) {
        put(m, shot_rising_00cd, 1);
        put(m, shot_rise_00ce, 6);
        put(m, at(sprite_y_0078, shot), y > 7 ? wrap8(y - 8) : 0);
    } else {
        put(m, at(sprite_y_0078, shot), y > 14 ? wrap8(y - 15) : 0);
    }
    set_bit(m, shown_007a, shot, true);
}

void move_shot(EngineCMachine& m) {
    if (!bit_of(m, shown_007a, shot)) return;
    const std::uint8_t d = get(m, at(sprite_frame_0080, shot));
    if (d == shot_last) {
        set_bit(m, shown_007a, shot, false);
        return;
    }
    if (d > shot_flying) {
        put(m, at(sprite_frame_0080, shot), next_burst_frame(d));
        return;
    }
    const std::uint8_t life = get(m, shot_life_02d5);
    put(m, shot_life_02d5, wrap8(life - 1));
    // The 192nd step is the burst, so a shot makes at most 191 moves.
    if (life == 1) {
        put(m, at(sprite_frame_0080, shot), wrap8(d + 1));
        return;
    }
    const std::uint8_t r = objects::probe_background(m, shot);
    const std::uint8_t t = get(m, shot_target_00d0);
    if (t != 0) {
        if (slot_get(m, object_state_1800, t) == 0 && bit_of(m, shown_007a, t)) {
            homing_step(m, t, d);
            return;
        }
        // The target is gone: the shot bursts.
        m.vic[shot_colour] = burst_colour;
        // The background probe's result is added to the burst's drop.
        put(m, at(sprite_y_0078, shot), wrap8(get(m, at(sprite_y_0078, shot)) + r + 7));
        put(m, at(sprite_frame_0080, shot), wrap8(d + 1));
        return;
    }
    plain_step(m, d);
}

void burst_shot(EngineCMachine& m, std::uint8_t carry) {
    m.vic[shot_colour] = burst_colour;
    put(m, at(sprite_y_0078, shot), wrap8(get(m, at(sprite_y_0078, shot)) + carry + 7));
    put(m, at(sprite_frame_0080, shot), next_burst_frame(get(m, at(sprite_frame_0080, shot))));
}

void bomb_step(EngineCMachine& m, std::uint8_t y) {
    // Y counts the bomb's steps down, and Y - 1 indexes the background colours. Y + 3 picks the
    // slot, so Y 4 hits slot 7.
    const std::uint8_t left = wrap8(y - 1);
    put(m, bomb_steps_02df, left);
    m.vic[vic_reg::background_d021] = get(m, at(bomb_colours_4c47, left));
    const int s = y + 3;
    const std::uint8_t k = slot_get(m, item_kind_0222, s);
    if (k < 2 || k >= 0x82) {
        const int t = group_head(m, s);
        // The head is defeated when its kind plus 3 is a nonnegative signed byte, that is, kinds 0
        // to 0x7c or 0xfd to 0xff.
        if (as_signed(wrap8(slot_get(m, item_kind_0222, t) + 3)) >= 0) {
            defeat(m, static_cast<ObjectSlot>(t));
        }
    }
    put(m, effect_request_00d5, sound_bomb);
}

void defeat(EngineCMachine& m, ObjectSlot slot) {
    const int n = slot;
    // The defeat frame follows the object's direction: direction 0 uses the right table, others
    // the left one.
    const Addr frame = slot_get(m, direction_0268, n) == 0 ? defeat_right_0236 : defeat_left_023b;
    slot_put(m, sprite_frame_0080, n, slot_get(m, frame, n));
    slot_put(m, object_state_1800, n, defeated);
    put(m, effect_request_00d5, sound_defeat);
    // The points: two BCD bytes into the score, saturating at 999999.
    const auto low = morvi::bcd_add(get(m, score_cbf0), slot_get(m, points_low_0227, n), false);
    const auto mid =
        morvi::bcd_add(get(m, at(score_cbf0, 1)), slot_get(m, points_mid_0254, n), low.carry);
    // The third score byte only takes the carry; the score is written only when no carry leaves
    // the third byte.
    const auto high = morvi::bcd_add(get(m, at(score_cbf0, 2)), 0, mid.carry);
    if (high.carry) {
        for (int i = 0; i < 3; ++i) put(m, at(score_cbf0, i), 0x99);
        return;
    }
    put(m, score_cbf0, low.value);
    put(m, at(score_cbf0, 1), mid.value);
    put(m, at(score_cbf0, 2), high.value);
}

}  // namespace pickups

}  // namespace engine_c
