// The in-game raster interrupt ($32DC) and the frame's state routines: the next chain's
// registers, the keys, the objects, classes, contacts and shot of one frame, the sprites and
// the player's frames, two animated background characters, the XOR-drawn pieces and the sound.
#include <cstdint>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/classes.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/frame.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/music/driver.hpp"
#include "morvi/engine_c/objects.hpp"
#include "morvi/engine_c/pickups.hpp"
#include "morvi/engine_c/scroll.hpp"
#include "morvi/engine_c/sprites.hpp"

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

// Raster lines to which the sprite unit is stepped during the routine's work.
constexpr std::uint16_t solid_contacts_line = 252;
// objects_step steps the sprite unit to this line before the contacts routine runs, and only on
// frames where inactive_0020 is zero.
constexpr std::uint16_t contacts_line = 253;
// place_sprites steps to this line when inactive_0020 is zero and to sprites_line_inactive
// otherwise.
constexpr std::uint16_t sprites_line_active = 272;
constexpr std::uint16_t sprites_line_inactive = 263;

// Keyboard columns and the values that mean a key.
constexpr std::uint8_t column_p = 0xdf;
constexpr std::uint8_t key_p = 0xfd;
// read_keys ANDs every column whose select bit is 0; for this select byte those are columns 1, 2
// and 4, and keys_skip must match their combined value.
constexpr std::uint8_t column_skip = 0xe9;
constexpr std::uint8_t keys_skip = 0x69;
constexpr std::uint8_t column_stop = 0x7f;
constexpr std::uint8_t key_stop = 0x7f;
// Compared with the same column-7 reading as key_stop, and only while loss_state_0095 is zero.
constexpr std::uint8_t key_space = 0xef;

// Values of form_00fd on which space acts; end_special then sets the form to 4.
constexpr std::uint8_t form_pause = 5;
constexpr std::uint8_t form_bomb = 6;
constexpr std::uint8_t sound_bomb = 14;
// Stored in bomb_steps_02df; while that byte is nonzero, frame_logic runs only the bomb routine
// each frame.
constexpr std::uint8_t bomb_steps = 4;
constexpr std::uint8_t prize_pointer = 0xab;
// Repeats of the walking frame choice; a table without a frame ends the choice there.
constexpr int frame_choice_cap = 256;
constexpr std::uint8_t bobble_last = 0x88;

// The keyboard through a column select byte: the columns whose bit is 0, ANDed.
std::uint8_t read_keys(const EngineCMachine& m, std::uint8_t select) {
    // Starts with all bits set, so a select byte with no zero bits, or columns holding 0xff, reads
    // as no key.
    std::uint8_t value = 0xff;
    for (std::size_t n = 0; n < m.key_matrix.size(); ++n) {
        if (!(select & (1u << n))) value &= m.key_matrix[n];
    }
    return value;
}

// Advances the sprite unit to the line and keeps raster_line in step with it, as take_irq does for
// the interrupt's own line.
void step_sprites(EngineCMachine& m, std::uint16_t line) {
    m.sprites.step_line(line, m.vic, m.music.mem);
    m.raster_line = line;
}

// Loads the registers prepared in RAM for the next interrupt: the compare value and IRQ vector
// first, then the scroll, background, display and sprite-enable bytes. The scheduler reads the
// compare value and vector after this port returns, both to choose the next interrupt and to end
// this one early when that compare time falls inside its cost.
void next_chain(EngineCMachine& m) {
    m.vic[vic_reg::compare_d012] = get(m, next_line_32e8);
    put(m, irq_vector_fffe, get(m, next_low_32ed));
    put(m, at(irq_vector_fffe, 1), get(m, next_high_32f2));
    m.vic[vic_reg::control2_d016] = get(m, status_d016_32f7);
    m.vic[vic_reg::background1_d022] = get(m, next_d022_32fc);
    m.vic[vic_reg::background2_d023] = get(m, status_d023_3301);
    m.vic[vic_reg::control_d011] = get(m, display_shadow_00d7);
    m.vic[vic_reg::sprite_enable_d015] = get(m, shown_007a);
}

// The checks run in a fixed order and the first match ends the call. The P column and the stop
// column both go to check_loss, and the skip combination counts a restart. Only when none of these
// matches does loss_state_0095 decide what else happens.
void keys(EngineCMachine& m) {
    if (read_keys(m, column_p) == key_p) {
        frame::check_loss(m);
        return;
    }
    if (read_keys(m, column_skip) == keys_skip) {
        // restarts_0203 counts up modulo 256 and stage_exit_0098 is set to 0xff; the stage and the
        // three score bytes are cleared only when room_state_00c8 is zero.
        put(m, restarts_0203, wrap8(get(m, restarts_0203) + 1));
        put(m, stage_exit_0098, 0xff);
        if (get(m, room_state_00c8) == 0) {
            put(m, stage_00fc, 0);
            for (int i = 0; i < 3; ++i) put(m, at(score_cbf0, i), 0);
        }
        return;
    }
    const std::uint8_t stop_column = read_keys(m, column_stop);
    if (stop_column == key_stop) {
        frame::check_loss(m);
        return;
    }
    // loss_state_0095 splits three ways. At 0, space can act on the current form. From 1 to 127
    // the state waits for fire_0032 to be zero. From 128 to 255 the rows restart when
    // loss_row_0097 has bit 7 set; otherwise that row is coloured with a flash colour.
    const std::uint8_t w = get(m, loss_state_0095);
    if (w == 0) {
        // The whole column reading must equal key_space, so another key held in the same column
        // keeps space from acting.
        if (stop_column != key_space) return;
        const std::uint8_t form = get(m, form_00fd);
        if (form == form_pause) {
            // pause_02de counts down modulo 256, so 0 becomes 0xff.
            put(m, pause_02de, wrap8(get(m, pause_02de) - 1));
            frame::end_special(m);
        } else if (form == form_bomb) {
            put(m, effect_request_00d5, sound_bomb);
            // The current background colour is kept in bomb_colours_4c47 before the four bomb
            // steps start.
            put(m, bomb_colours_4c47, m.vic[vic_reg::background_d021]);
            put(m, bomb_steps_02df, bomb_steps);
            frame::end_special(m);
        }
    } else if (w < 0x80) {
        if (get(m, fire_0032) == 0) {
            // After restart_rows (state 1) both bytes become 0; after check_loss (state 2) both
            // become 0xff.
            const std::uint8_t v = w == 1 ? 0 : 0xff;
            put(m, loss_state_0095, v);
            put(m, inactive_0020, v);
        }
    } else if (get(m, loss_row_0097) & 0x80) {
        frame::restart_rows(m);
    } else {
        // The colour index is frame_counter_00c5, so any of 256 entries from flash_colours_4c5b
        // can be read.
        flow::colour_row(m, get(m, loss_row_0097),
                         get(m, at(flash_colours_4c5b, get(m, frame_counter_00c5))));
    }
}

// Does nothing while room_state_00c8 is nonzero. The carried player moves even when inactive_0020
// has bit 7 set, which then ends the step. Objects and contacts run only when inactive_0020 is
// zero. Classes, groups, platform riding, culling, fire and the shot run for any value from 0 to
// 127.
void objects_step(EngineCMachine& m, EngineCHost& host) {
    if (get(m, room_state_00c8) != 0) return;
    if (get(m, carried_002f) != 0) objects::carry_player(m);
    if (get(m, inactive_0020) & 0x80) return;
    if (get(m, inactive_0020) == 0) {
        objects::update(m);
        step_sprites(m, contacts_line);
        pickups::run_routine(m, host, pickups::contacts_entry, 0);
    }
    classes::update(m, host);
    const std::uint32_t formed = pickups::run_routine(m, host, pickups::form_groups_entry, 0);
    // Bits 8 to 15 of the group routine's returned register word are the value passed to
    // ride_platform; its result is discarded here.
    objects::ride_platform(m, static_cast<std::uint8_t>((formed >> 8) & 0xff));
    objects::cull_offscreen(m);
    pickups::run_routine(m, host, pickups::fire_entry, 0);
    pickups::run_routine(m, host, pickups::move_shot_entry, 0);
}

// The frames after a coarse scroll: only solid objects, the platform ridden and the shot.
void scrolled_step(EngineCMachine& m, EngineCHost& host) {
    step_sprites(m, solid_contacts_line);
    pickups::run_routine(m, host, pickups::solid_contacts_entry, 0);
    if (get(m, riding_001f) != 0) {
        // The class mask and nine flag bytes are cleared before the touched body moves and its
        // slot is finished.
        put(m, class_mask_0052, 0);
        for (int k = 0; k < 9; ++k) put(m, at(flags_0053, k), 0);
        const std::uint8_t s = get(m, solid_touched_00f9);
        classes::move_body(m, s);
        classes::Next r = classes::finish_slot(m, 2, s, host);
        // finish_slot returns code 1 while another class routine is to run; each run_class result
        // is passed back as the next kind, with no count limit on the loop.
        while (r.code == 1) {
            const std::uint8_t k = classes::run_class(m, r.kind, r.slot);
            r = classes::finish_slot(m, k, r.slot, host);
        }
        // Here ride_platform's result is kept in no_turn_006e.
        put(m, no_turn_006e, objects::ride_platform(m, get(m, solid_touched_00f9)));
    }
    pickups::run_routine(m, host, pickups::move_shot_entry, 0);
}

// Only one branch runs each frame, in this priority: bomb steps, a coarse scroll, the form
// sprite's flash, then keys and objects. Keys are therefore not read on bomb, scroll or flash
// frames.
void frame_logic(EngineCMachine& m, EngineCHost& host) {
    const std::uint8_t bomb = get(m, bomb_steps_02df);
    if (bomb != 0) {
        // The remaining step count goes in the first and third register arguments.
        pickups::run_routine(m, host, pickups::bomb_entry, pickups::registers(bomb, 0, bomb));
        return;
    }
    if (get(m, coarse_0014) != 0) {
        scrolled_step(m, host);
        return;
    }
    if (get(m, form_sprite_001d) != 0) {
        // The flash colour, indexed by frame_counter_00c5, goes both to player_colour_00dd and to
        // sprite 1's colour register.
        const std::uint8_t v = get(m, at(flash_colours_4c5b, get(m, frame_counter_00c5)));
        put(m, player_colour_00dd, v);
        m.vic[vic_reg::sprite_colour(1)] = v;
        return;
    }
    keys(m);
    objects_step(m, host);
}

void place_sprites(EngineCMachine& m) {
    step_sprites(m, get(m, inactive_0020) == 0 ? sprites_line_active : sprites_line_inactive);
    std::uint8_t x = get(m, sprite_x_0070);
    std::uint8_t high = get(m, x_high_0088);
    // In zone mode the player's sprite stands two pixels toward the facing side.
    if (as_signed(get(m, zone_0019)) > 0) {
        const bool left = get(m, facing_0037) != 0;
        // A shift that crosses the 0/255 boundary toggles bits 0-2 of the x-high byte. With
        // facing_0037 nonzero, x 254 becomes 0; with facing zero, x 1 becomes 255; in both cases
        // high is XORed with 7.
        if ((left && x >= 254) || (!left && x < 2)) high ^= 0x07;
        x = left ? wrap8(x + 2) : wrap8(x - 2);
    }
    put(m, player_x_high_0072, high);
    put(m, player_x_0071, x);
    const std::uint8_t y = get(m, sprite_y_0078);
    put(m, player_y_0079, y);
    // Takes the low three bits of y+5: y 100 gives 105, so feet_depth_0023 is 1.
    put(m, feet_depth_0023, wrap8(y + 5) & 0x07);
    // Sprites 3 to 7 take their positions from entries 3 to 7 of the x and y tables.
    for (int k = 0; k < 5; ++k) {
        m.vic[vic_reg::sprite_x(3 + k)] = get(m, at(sprite_x_0070, 3 + k));
        m.vic[vic_reg::sprite_y(3 + k)] = get(m, at(sprite_y_0078, 3 + k));
    }
    m.vic[vic_reg::sprite_enable_d015] = get(m, shown_007a);
    if (get(m, prize_shown_0094) == 0) {
        sprites::place_player(m);
        return;
    }
    // The prize sprites take the player's three sprites while they rise.
    m.vic[vic_reg::sprite_y(0)] = 0;
    // limit is y-29 modulo 256, so y 100 gives 71. Each prize's y is its start y less rise entry
    // n-1. Its count then drops by one while that y stays below the limit, and goes straight to
    // zero otherwise. Example: start y 120 with rise entry 10 gives 110, which is not below 71, so
    // the count is cleared.
    const std::uint8_t limit = wrap8(y - 29);
    put(m, formation_y_00f5, limit);
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        const std::uint8_t n = get(m, at(prize_count_0091, k));
        if (n == 0) continue;
        any = true;
        const std::uint8_t prize_y =
            wrap8(get(m, at(prize_y_008c, k)) - get(m, at(prize_rise_3582, n - 1)));
        m.vic[vic_reg::sprite_y(k)] = prize_y;
        m.vic[vic_reg::sprite_x(k)] = get(m, at(prize_x_0089, k));
        put(m, at(prize_count_0091, k), prize_y < limit ? wrap8(n - 1) : 0);
    }
    // The prizes end when every count is zero, but only when y is at least 29; below that the
    // prize display stays on with no prize drawn.
    if (!any && y >= 29) {
        put(m, prize_shown_0094, 0);
        sprites::place_player(m);
        return;
    }
    // Bits 3-7 come from x_high_0088, and the prize x-high byte is ORed in.
    m.vic[vic_reg::sprite_x_high_d010] = (get(m, x_high_0088) & 0xf8) | get(m, prize_x_high_0090);
    for (int k = 0; k < 3; ++k) put(m, at(sprite_pointers_cbf8, k), prize_pointer);
    // Sprites 0 and 2 get colour 1 and sprites 0-2 lose multicolour; sprite 1's colour is left as
    // it was.
    m.vic[vic_reg::sprite_colour(0)] = 1;
    m.vic[vic_reg::sprite_colour(2)] = 1;
    m.vic[vic_reg::sprite_multicolour_d01c] &= 0xf8;
}

// Gives (52 - speed) / 4 for speed up to 52, else 0: speed 20 gives 8, speed 60 gives 0.
std::uint8_t run_delay(std::uint8_t speed) { return wrap8((speed < 53 ? 52 - speed : 0) / 4); }

std::uint8_t walk_delay(const EngineCMachine& m) {
    const std::uint8_t speed = get(m, speed_0033);
    // g is (42 - speed) modulo 256, less jump_step_0034, less 1 more when speed exceeds 42. A
    // negative g, or a low byte under 20, gives 4; otherwise the result is the low byte over 4.
    // Speed 10 with jump step 2 gives 30, so 7; speed 30 gives 12, so 4.
    const int g = wrap8(42 - speed) - get(m, jump_step_0034) - (speed > 42 ? 1 : 0);
    return (g < 0 || (g & 0xff) < 20) ? 4 : wrap8((g & 0xff) / 4);
}

// Entry 0 gets f, entry 2 gets f+1 and entry 1 gets f+2.
void write_frames(EngineCMachine& m, std::uint8_t f) {
    put(m, sprite_frame_0080, f);
    put(m, at(sprite_frame_0080, 2), wrap8(f + 1));
    put(m, at(sprite_frame_0080, 1), wrap8(f + 2));
}

// Counts the frame delay down; at its end the frame position moves on with a new delay. The
// position used this frame is the old one.
void count_down(EngineCMachine& m, std::uint8_t i, std::uint8_t& t, std::uint8_t reload) {
    t = wrap8(t - 1);
    // The delay ends when it wraps from 0 to 0xff. The position then goes to i-1, so from 0 it
    // becomes 0xff, which the callers read as a restart at 3.
    if (t & 0x80) {
        put(m, frame_pos_001a, wrap8(i - 1));
        t = reload;
    }
}

void player_frames(EngineCMachine& m) {
    if (get(m, inactive_0020) != 0) return;
    const bool d = get(m, facing_0037) != 0;
    const std::uint8_t zone = get(m, zone_0019);
    // With zone bit 7 set, the position cycles 3, 2, 1, 0, 3 on successive calls. Entry 0 changes
    // frame every two calls, and entries 1 and 2 depend only on facing.
    if (zone & 0x80) {
        std::uint8_t i = wrap8(get(m, frame_pos_001a) - 1);
        if (i & 0x80) i = 3;
        put(m, frame_pos_001a, i);
        put(m, at(sprite_frame_0080, 2), d ? 0xdc : 0xbb);
        put(m, at(sprite_frame_0080, 1), d ? 0xdd : 0xbc);
        put(m, sprite_frame_0080, i >= 2 ? 0xfa : 0xf9);
        return;
    }
    if (zone == 0) {
        std::uint8_t f = 0;
        // Vertical motion, no motion and braking each choose a fixed frame and set the position to
        // 0xff, so running restarts at position 3 with a fresh run delay.
        if (get(m, vertical_0017) != 0) {
            put(m, frame_pos_001a, 0xff);
            f = d ? 0xe1 : 0xc0;
        } else if (get(m, motion_0015) == 0) {
            put(m, frame_pos_001a, 0xff);
            f = d ? 0xe4 : 0xc3;
        } else if (get(m, braking_001b) != 0) {
            put(m, frame_pos_001a, 0xff);
            f = d ? 0xcf : 0xf0;
        } else {
            std::uint8_t i = get(m, frame_pos_001a);
            std::uint8_t t = get(m, run_delay_0038);
            if (i & 0x80) {
                i = 3;
                put(m, frame_pos_001a, 3);
                t = run_delay(get(m, speed_0033));
            } else {
                count_down(m, i, t, run_delay(get(m, speed_0033)));
            }
            put(m, run_delay_0038, t);
            const std::uint8_t left = get(m, at(run_frames_2add, i));
            // The table at 2add is used when facing is nonzero and its entry is nonzero, otherwise
            // the one at 2ae1. A zero frame ends the run and shows the braking frame.
            f = (d && left != 0) ? left : get(m, at(run_frames_2ae1, i));
            if (f == 0) {
                put(m, frame_pos_001a, 0xff);
                f = d ? 0xcf : 0xf0;
            }
        }
        write_frames(m, f);
        return;
    }
    // Each pass rereads the position and delay that the previous pass may have stored; a zero
    // frame tries again, up to frame_choice_cap passes. When standing still, position 1 holds and
    // other positions count down with delay 10. When moving, bob_delay_0026 is set to 5 and the
    // delay comes from walk_delay.
    for (int choice = 0; choice < frame_choice_cap; ++choice) {
        std::uint8_t i = get(m, frame_pos_001a);
        std::uint8_t t = get(m, run_delay_0038);
        if (get(m, motion_0015) == 0 && get(m, vertical_0017) == 0) {
            if (i & 0x80) {
                i = 3;
            } else if (i != 1) {
                count_down(m, i, t, 10);
            }
        } else {
            put(m, bob_delay_0026, 5);
            if (i & 0x80) {
                i = 3;
                put(m, frame_pos_001a, 3);
                t = walk_delay(m);
            } else {
                count_down(m, i, t, walk_delay(m));
            }
        }
        put(m, run_delay_0038, t);
        const std::uint8_t left = get(m, at(walk_frames_2ae5, i));
        const std::uint8_t f = (d && left != 0) ? left : get(m, at(walk_frames_2ae9, i));
        if (f != 0) {
            write_frames(m, f);
            return;
        }
    }
}

// Background characters 156 and 157: masked bytes that move on every other frame.
void bobble_chars(EngineCMachine& m) {
    const std::uint8_t o = get(m, bobble_00d8);
    // Subtracting 0x80 flips bit 7, so calls alternate between the two branches below.
    put(m, bobble_00d8, wrap8(o - 0x80));
    std::uint8_t p = 0;
    // Traced from o = 2: the call with o below 0x80 advances both source pointers and uses p = o.
    // The next call, with o + 0x80, uses the same p and stores o + 1. p runs from 2 to 9 this way.
    // At o = 9 the next value, 0x89, passes bobble_last and restarts with pointers 0x2d and 0x45,
    // o = 2 and p = 1.
    if (o < 0x80) {
        put(m, bobble_a_33b8, wrap8(get(m, bobble_a_33b8) + 1));
        put(m, bobble_b_33c1, wrap8(get(m, bobble_b_33c1) + 1));
        p = o;
    } else if (o <= bobble_last) {
        put(m, bobble_00d8, wrap8(o - 0x7f));
        p = wrap8(o - 0x80);
    } else {
        put(m, bobble_a_33b8, 0x2d);
        put(m, bobble_b_33c1, 0x45);
        put(m, bobble_00d8, 2);
        p = 1;
    }
    // Only the low bytes of these words are incremented, with no carry into the high byte.
    const std::uint16_t a = m.ram_word(bobble_a_33b8);
    const std::uint16_t b = m.ram_word(bobble_b_33c1);
    // Rows are written in reverse: mask and source byte p+r go to row 7-r of the first character
    // and row 15-r of the second.
    for (int r = 0; r < 8; ++r) {
        put(m, at(bobble_chars_c4e0, 7 - r),
            get(m, at(bobble_mask_180d, p + r)) & get(m, at(a, p + r)));
        put(m, at(bobble_chars_c4e0, 15 - r),
            get(m, at(bobble_mask_181d, p + r)) & get(m, at(b, p + r)));
    }
}

// The XOR-drawn pieces: three of six move on each call.
void xor_pieces(EngineCMachine& m) {
    // The count alternates: from 5 the loop handles pieces 5, 4 and 3 and stores 2; from 2 it
    // handles 2, 1 and 0 and stores 5.
    int n = get(m, piece_count_346f);
    for (;;) {
        const std::uint8_t a = get(m, at(piece_low_3470, n));
        put(m, piece_low_009e, a);
        std::uint8_t s = get(m, at(piece_step_3482, n));
        const int c = s & 0x7f;
        // Each piece sits at xor_base_009f * 256 plus its low byte. The entries 12 and 6 past the
        // piece's low byte hold the patterns XORed at offsets c and c-1.
        const auto base = static_cast<std::uint16_t>(get(m, xor_base_009f) * 256 + a);
        // At offset 8 only the byte at c-1 changes.
        if (c != 8) {
            const Addr cell = at(base, c);
            put(m, cell, get(m, cell) ^ get(m, at(piece_low_3470, n + 12)));
        }
        const Addr left = at(base, wrap8(c - 1));
        put(m, left, get(m, left) ^ get(m, at(piece_low_3470, n + 6)));
        // The offset sweeps back and forth. From 1 it rises to 8, bit 7 is then set with the
        // offset kept, and it falls back to 1 before bit 7 clears: 8, 0x88, 0x87 down to 0x81,
        // then 1.
        if (s & 0x80) {
            s = c < 2 ? wrap8(s - 0x80) : wrap8(s - 1);
        } else {
            s = c == 8 ? wrap8(s + 0x80) : wrap8(s + 1);
        }
        put(m, at(piece_step_3482, n), s);
        if (n == 0) {
            put(m, piece_count_346f, 5);
            return;
        }
        n -= 1;
        if (n == 2) {
            put(m, piece_count_346f, 2);
            return;
        }
    }
}

void sound_and_animation(EngineCMachine& m) {
    // With auto_scroll_3705 bit 7 set, only the character set animates. Otherwise sound requests
    // and object sprites are handled only on frames without a coarse scroll. The music driver's
    // play entry runs on every call.
    if (get(m, auto_scroll_3705) & 0x80) {
        scroll::animate_charset(m);
    } else if (get(m, coarse_0014) == 0) {
        const std::uint8_t sound = get(m, effect_request_00d5);
        if (!(sound & 0x80)) {
            music::call_driver(m.music, music::effect_entry, sound);
            // 0xff marks the request as taken, so each effect starts once.
            put(m, effect_request_00d5, 0xff);
        }
        sprites::place_objects(m);
        scroll::animate_charset(m);
    }
    music::call_driver(m.music, music::play_entry, 0);
}

}  // namespace

namespace frame {

void game_irq(EngineCMachine& m, EngineCHost& host) {
    // The steps run in this order, so the frame state set by frame_logic is what the sprite, frame
    // and animation steps read in the same interrupt.
    next_chain(m);
    frame_logic(m, host);
    place_sprites(m);
    player_frames(m);
    bobble_chars(m);
    xor_pieces(m);
    sound_and_animation(m);
}

void check_loss(EngineCMachine& m) {
    // Any of bits 0-6 set in these three bytes blocks the loss; bit 7 alone does not.
    for (const Addr a : {loss_0099, auto_scroll_3705, room_state_00c8}) {
        if (get(m, a) & 0x7f) return;
    }
    const std::uint8_t w = get(m, loss_state_0095);
    // A loss already under way (1 to 127) is left alone; 0 starts one at state 2 with row 0; 128
    // and up restart the rows.
    if (w >= 1 && w <= 127) return;
    if (w == 0) {
        put(m, inactive_0020, 0xff);
        put(m, loss_sequence_0096, 0xff);
        put(m, loss_state_0095, 2);
        put(m, loss_row_0097, 0);
        return;
    }
    restart_rows(m);
}

void end_special(EngineCMachine& m) {
    // Puts form_00fd back to 4, a value on which space does nothing in keys.
    put(m, form_00fd, 4);
    put(m, status_request_02da, 0);
}

void restart_rows(EngineCMachine& m) {
    // State 1 makes keys clear loss_state_0095 and inactive_0020 to 0 once fire_0032 is zero.
    put(m, loss_state_0095, 1);
    put(m, loss_sequence_0096, 1);
    flow::reset_backdrop_rows(m);
}

}  // namespace frame

}  // namespace engine_c
