// The C64 cells of the play routines (player, rooms, blocks, scrolling, objects, pickups, the
// in-game interrupt), each named through the layout table: a cell of the table, or a neighbour
// reached from the nearest cell below it. A value that addr.hpp names is taken from there under
// its name; a cell that other routines use for something else keeps a name of its own here.
#pragma once

#include "detail/addr.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/engine_c/layout.hpp"

namespace engine_c::play_addr {

using morvi::Addr;

// A neighbour of a named cell: the nearest cell at or below the address plus a small offset.
consteval Addr near(Addr address) {
    // Keeps the last layout cell, in the table's own order, that lies at or below the address;
    // found records whether there was one at all.
    Addr base = 0;
    bool found = false;
    for (const auto a : engine_c_layout.cells) {
        if (a <= address) {
            base = a;
            found = true;
        }
    }
    // Because near is consteval, reaching this throw makes the constant's initializer ill-formed,
    // so the build stops for a name that lies below every cell or more than 63 bytes above its
    // cell. With a cell at $0010, for example, $0015 passes at offset 5 and $0060 fails at offset
    // 80.
    if (!found || address - base > 63) throw "the address is no neighbour of a layout cell";
    // The address comes back unchanged, since near only checks it, so each name below equals the
    // number in its suffix.
    return address;
}

// Scratch pointers and work bytes.
using addr::pointer_0002;
using addr::text_pointer_0004;
// The scratch cells from $0006 on sit just above text_pointer_0004; the two pair cells that follow
// are named by their first byte.
inline constexpr Addr colour_row_0006 = near(0x0006);
inline constexpr Addr block_000e = near(0x000e);   // $000E/$000F
inline constexpr Addr colour_0010 = near(0x0010);  // $0010/$0011
inline constexpr Addr fall_dir_0012 = near(0x0012);
inline constexpr Addr landed_0013 = near(0x0013);

// The player.
using addr::coarse_0014;
inline constexpr Addr motion_0015 = near(0x0015);
inline constexpr Addr scrolls_0016 = near(0x0016);
inline constexpr Addr vertical_0017 = near(0x0017);
inline constexpr Addr apex_0018 = near(0x0018);
inline constexpr Addr zone_0019 = near(0x0019);
using addr::frame_pos_001a;
inline constexpr Addr braking_001b = near(0x001b);
inline constexpr Addr fall_count_001c = near(0x001c);
inline constexpr Addr prizes_running_001e = near(0x001e);
inline constexpr Addr riding_001f = near(0x001f);
using addr::inactive_0020;
inline constexpr Addr map_column_0021 = near(0x0021);
inline constexpr Addr ridden_slot_0022 = near(0x0022);
inline constexpr Addr feet_depth_0023 = near(0x0023);
using addr::cursor_column_0024;
using addr::cursor_row_0025;
inline constexpr Addr bob_delay_0026 = near(0x0026);
inline constexpr Addr bob_dir_0027 = near(0x0027);
inline constexpr Addr last_break_002d = near(0x002d);
inline constexpr Addr breaks_running_002e = near(0x002e);
inline constexpr Addr carried_002f = near(0x002f);
using addr::fire_0032;
using addr::joystick_0031;
inline constexpr Addr speed_0033 = near(0x0033);
inline constexpr Addr jump_step_0034 = near(0x0034);
inline constexpr Addr apex_step_0035 = near(0x0035);
inline constexpr Addr moved_0036 = near(0x0036);
inline constexpr Addr facing_0037 = near(0x0037);
// The twelve codes fill $0039-$0044 (0x39 + 12 = 0x45), so the twelve attributes start right after
// them and end at $0050, one byte below last_init_0051.
inline constexpr Addr probe_codes_0039 = near(0x0039);  // 12 codes
inline constexpr Addr probe_attrs_0045 = near(0x0045);  // 12 attributes
using addr::backdrop_scroll_0068;
using addr::fine_scroll_0067;
using addr::xor_base_009f;
inline constexpr Addr bumps_running_0069 = near(0x0069);
inline constexpr Addr last_bump_006a = near(0x006a);
inline constexpr Addr crumbles_running_006b = near(0x006b);
inline constexpr Addr last_crumble_006c = near(0x006c);
// The X table runs $0070-$0077, which makes player_x_0071 its entry 1 by address, and the Y table
// begins directly after it.
inline constexpr Addr sprite_x_0070 = near(0x0070);  // eight sprites' X, low bits
using addr::shown_007a;
// The table covers $0078-$007F, so player_y_0079 and shown_007a, kept under addr.hpp's names, lie
// inside it as entries 1 and 2 by address.
inline constexpr Addr sprite_y_0078 = near(0x0078);  // eight sprites' Y
inline constexpr Addr sprite_frame_0080 = near(0x0080);
inline constexpr Addr x_high_0088 = near(0x0088);
// Three X bytes fill $0089-$008B and three Y bytes fill $008C-$008E, which leaves $008F for
// probe_row_008f.
inline constexpr Addr prize_x_0089 = near(0x0089);  // three prize sprites
inline constexpr Addr prize_y_008c = near(0x008c);
inline constexpr Addr probe_row_008f = near(0x008f);
inline constexpr Addr prize_x_high_0090 = near(0x0090);
inline constexpr Addr prize_count_0091 = near(0x0091);
using addr::prize_shown_0094;
inline constexpr Addr stage_exit_0098 = near(0x0098);
using addr::loss_0099;
inline constexpr Addr charset_frames_00a0 = near(0x00a0);
inline constexpr Addr charset_frame_00a2 = near(0x00a2);
inline constexpr Addr head_row_00b4 = near(0x00b4);
inline constexpr Addr middle_row_00c0 = near(0x00c0);
inline constexpr Addr frame_counter_00c5 = near(0x00c5);
// $00C6 is also the cell that the flow states zero as key_count_00c6 when they empty the KERNAL
// keyboard buffer; the play routines keep their own name for it.
inline constexpr Addr frame_phase_00c6 = near(0x00c6);
using addr::room_state_00c8;
inline constexpr Addr timer_tick_00c9 = near(0x00c9);
inline constexpr Addr timer_00ca = near(0x00ca);  // four BCD digits, $00CB high
// This is the second byte of timer_00ca's pair, under a name of its own.
inline constexpr Addr timer_high_00cb = near(0x00cb);
inline constexpr Addr half_x_00d4 = near(0x00d4);
using addr::effect_request_00d5;
inline constexpr Addr landing_tolerance_00d6 = near(0x00d6);
inline constexpr Addr bump_state_00d9 = near(0x00d9);
inline constexpr Addr last_prize_00da = near(0x00da);
inline constexpr Addr probe_column_00db = near(0x00db);
using addr::player_colour_00dd;
// The three pieces occupy $00E1-$00E3, and below_row_00e4 follows them directly.
inline constexpr Addr backdrop_columns_00e1 = near(0x00e1);  // three pieces
inline constexpr Addr below_row_00e4 = near(0x00e4);
using addr::scroll_pixels_00f8;
inline constexpr Addr scrolled_00fa = near(0x00fa);
using addr::collectibles_00fe;
using addr::form_00fd;
using addr::lives_00fb;
using addr::stack_moved_00ff;
using addr::stage_00fc;
// This cell is listed out of address order. $0095 sits just below loss_sequence_0096 and
// loss_row_0097 among the interrupt's cells.
inline constexpr Addr loss_state_0095 = near(0x0095);

// Pages 1 to 3.
using addr::backdrop_colour_0108;
using addr::stage_colour_010b;
inline constexpr Addr lift_column_010e = near(0x010e);
inline constexpr Addr lift_row_010f = near(0x010f);
// It spans $0110-$0128 because $0088 - $0070 + 1 = 25 bytes: eight X bytes, eight Y bytes,
// $0080-$0087 and x_high_0088. That puts saved_stage_0129 right after it, at $0110 + 25.
inline constexpr Addr room_save_0110 = near(0x0110);  // 25 bytes of $0070-$0088
inline constexpr Addr saved_stage_0129 = near(0x0129);
inline constexpr Addr saved_scroll_012a = near(0x012a);
// Six bytes, two registers and then four, fill $012B-$0130.
inline constexpr Addr saved_vic_012b = near(0x012b);  // $D01B, $D01C, $D02B-$D02E
// This is the same cell as behind_0200 among the per-slot tables; each group of routines keeps its
// own name for it.
inline constexpr Addr saved_column_0200 = near(0x0200);
using addr::multi_prize_0202;
using addr::prize_gate_0201;
// Together with item_frame_020e, item_last_right_0213 and item_first_left_0218, this fills a gap
// in the five-byte steps of the slot tables below, so slot n's entry is at $0222 + n.
inline constexpr Addr item_kind_0222 = near(0x0222);  // per object slot
inline constexpr Addr item_frame_020e = near(0x020e);
inline constexpr Addr item_last_right_0213 = near(0x0213);
inline constexpr Addr item_first_left_0218 = near(0x0218);
inline constexpr Addr item_colour_0277 = near(0x0277);
inline constexpr Addr saved_row_027f = near(0x027f);
inline constexpr Addr group_leader_02b4 = near(0x02b4);
inline constexpr Addr vertical_dir_02c1 = near(0x02c1);
inline constexpr Addr stage_clear_02d3 = near(0x02d3);
inline constexpr Addr status_request_02da = near(0x02da);
inline constexpr Addr special_block_02dc = near(0x02dc);
inline constexpr Addr riding_lift_02e0 = near(0x02e0);
using addr::current_player_02e1;
inline constexpr Addr charset_frames_02f9 = near(0x02f9);
inline constexpr Addr wheel_phase_02fc = near(0x02fc);
inline constexpr Addr cell_address_0310 = near(0x0310);

// The map and the edition's program and tables.
using addr::stage_map_0400;
inline constexpr Addr wheel_glyphs_18b8 = near(0x18b8);
inline constexpr Addr wave_bytes_1ad8 = near(0x1ad8);
// The three tables are nine bytes apart ($26CE, $26D7, $26E0), so each has room for nine entries
// before the next one starts.
inline constexpr Addr form_graphic_low_26ce = near(0x26ce);
inline constexpr Addr form_graphic_high_26d7 = near(0x26d7);
inline constexpr Addr form_icon_colour_26e0 = near(0x26e0);
inline constexpr Addr timer_flash_27a7 = near(0x27a7);
inline constexpr Addr bob_delays_2d89 = near(0x2d89);
// These two interleave with next_line_32e8, next_low_32ed, next_high_32f2 and next_d022_32fc to
// form six tables, each five bytes after the last, starting at $32E8.
inline constexpr Addr status_d016_32f7 = near(0x32f7);
inline constexpr Addr status_d023_3301 = near(0x3301);
using addr::player_colours_3608;
inline constexpr Addr auto_scroll_3705 = near(0x3705);
using addr::charset_restart_372c;
using addr::charset_switch_3729;
inline constexpr Addr lift_masks_4054 = near(0x4054);  // three masks
inline constexpr Addr lift_y_4c19 = near(0x4c19);
inline constexpr Addr prize_y_4c1b = near(0x4c1b);
// Both tables are eight bytes long, $4C37-$4C3E and $4C3F-$4C46, ending just before
// bomb_colours_4c47; spawn_row_4c36 sits directly below them.
inline constexpr Addr bit_set_4c37 = near(0x4c37);
inline constexpr Addr bit_clear_4c3f = near(0x4c3f);
inline constexpr Addr form_colour_7a6c = near(0x7a6c);
inline constexpr Addr backdrop_top_897a = near(0x897a);
inline constexpr Addr backdrop_bottom_897f = near(0x897f);
inline constexpr Addr speed_8d1b = near(0x8d1b);
inline constexpr Addr zone_speed_8d1f = near(0x8d1f);
inline constexpr Addr jump_speed_8d5c = near(0x8d5c);
inline constexpr Addr apex_speed_8d77 = near(0x8d77);
using addr::bump_state_8d80;
// The bump tables lie eight bytes apart from bump_state_8d80, so entry n's low and high bytes are
// at $8D88 + n and $8D90 + n. The crumble tables from $8D98 are sixteen bytes apart.
inline constexpr Addr bump_low_8d88 = near(0x8d88);
inline constexpr Addr bump_high_8d90 = near(0x8d90);
using addr::crumble_state_8d98;
inline constexpr Addr crumble_low_8da8 = near(0x8da8);
inline constexpr Addr crumble_high_8db8 = near(0x8db8);
// The break tables step by four ($8DC8, $8DCC, $8DD0), as prize_state_8dd4 does after them. The
// prize low, high and kind tables then step by three, one byte for each of the three prize
// sprites.
inline constexpr Addr break_low_8dc8 = near(0x8dc8);
inline constexpr Addr break_high_8dcc = near(0x8dcc);
using addr::break_state_8dd0;
inline constexpr Addr prize_state_8dd4 = near(0x8dd4);
inline constexpr Addr prize_low_8dd8 = near(0x8dd8);
inline constexpr Addr prize_high_8ddb = near(0x8ddb);
inline constexpr Addr prize_kind_8dde = near(0x8dde);
using addr::line_table_high_8e00;
using addr::line_table_low_8de2;
inline constexpr Addr prize_colours_8e1c = near(0x8e1c);
using addr::charset_phase_8e24;
// charset_phase_8e24 is the byte just below this one, and the restart, low and high tables are
// seven bytes apart.
inline constexpr Addr charset_restarts_8e25 = near(0x8e25);
inline constexpr Addr charset_low_8e2c = near(0x8e2c);
inline constexpr Addr charset_high_8e33 = near(0x8e33);
inline constexpr Addr charset_second_8e70 = near(0x8e70);
// The two tables are six bytes apart.
inline constexpr Addr frame_top_8e87 = near(0x8e87);
inline constexpr Addr frame_bottom_8e8d = near(0x8e8d);
inline constexpr Addr probe_routine_8e9f = near(0x8e9f);
using addr::joystick_routine_8f95;
// There is one attribute byte per character code, so codes 0-255 fill this whole page and are
// tested with engine_c::cell_bit. char_colours_bf00 is the next page.
inline constexpr Addr attributes_be00 = near(0xbe00);
using addr::char_colours_bf00;

// The VIC bank.
using addr::charset_c000;
inline constexpr Addr charset_c0d8 = near(0xc0d8);
inline constexpr Addr charset_c234 = near(0xc234);
inline constexpr Addr charset_c4d3 = near(0xc4d3);
inline constexpr Addr charset_c530 = near(0xc530);
inline constexpr Addr charset_c680 = near(0xc680);
// This one is built from the checked $C680 plus 0x10 rather than passed to near, so only $C680 is
// tested against the layout; the value is still $C690.
inline constexpr Addr charset_c690 = near(0xc680) + 0x10;
inline constexpr Addr charset_c738 = near(0xc738);
inline constexpr Addr charset_c760 = near(0xc760);
inline constexpr Addr charset_c793 = near(0xc793);
using addr::screen_c800;
// It lies inside the 40-column screen at $C800: offset 0x4A = 74 is row 1, column 34.
inline constexpr Addr timer_cells_c84a = near(0xc84a);
// The screen's 1000 cells end at $CBE7, which leaves $CBE8-$CBF7 as spare bytes below the sprite
// pointers at $CBF8. The timer digits, the four index bytes, the score (six BCD digits in
// $CBF0-$CBF2) and restart_column_cbf3 all live there.
inline constexpr Addr timer_digits_cbe8 = near(0xcbe8);
inline constexpr Addr prize_index_cbec = near(0xcbec);
inline constexpr Addr bump_index_cbed = near(0xcbed);
inline constexpr Addr break_index_cbee = near(0xcbee);
inline constexpr Addr crumble_index_cbef = near(0xcbef);
using addr::restart_column_cbf3;
using addr::score_cbf0;  // six BCD digits, lowest byte first
inline constexpr Addr charset_hold_cf7f = near(0xcf7f);
inline constexpr Addr form_sprite_eb0f = near(0xeb0f);
inline constexpr Addr sprite_bytes_eae9 = near(0xeae9);

// Objects: work bytes of the spawner, the class loop and the probe.
inline constexpr Addr probe_slot_000a = near(0x000a);
inline constexpr Addr probe_column_000b = near(0x000b);
inline constexpr Addr probe_top_000c = near(0x000c);
inline constexpr Addr last_init_0051 = near(0x0051);
inline constexpr Addr class_mask_0052 = near(0x0052);
inline constexpr Addr flags_0053 = near(0x0053);  // nine probe flags, $0053-$005B
inline constexpr Addr move_speed_005c = near(0x005c);
inline constexpr Addr move_dir_005d = near(0x005d);
inline constexpr Addr last_frame_005e = near(0x005e);
inline constexpr Addr vertical_step_005f = near(0x005f);
inline constexpr Addr no_turn_006e = near(0x006e);
inline constexpr Addr spawn_list_009a = near(0x009a);
inline constexpr Addr probe_width_009c = near(0x009c);
inline constexpr Addr parent_00e0 = near(0x00e0);
inline constexpr Addr probe_middle_00e6 = near(0x00e6);
inline constexpr Addr probe_foot_00e8 = near(0x00e8);
inline constexpr Addr script_00ec = near(0x00ec);
inline constexpr Addr type_00ee = near(0x00ee);
inline constexpr Addr child_dir_00f0 = near(0x00f0);
inline constexpr Addr chosen_00f1 = near(0x00f1);
inline constexpr Addr scratch_00f2 = near(0x00f2);
inline constexpr Addr leader_00f3 = near(0x00f3);
inline constexpr Addr members_00f4 = near(0x00f4);
inline constexpr Addr placement_00f6 = near(0x00f6);
inline constexpr Addr smallest_x_00f7 = near(0x00f7);
using addr::stage_colour_010a;
inline constexpr Addr spawn_index_02dd = near(0x02dd);
inline constexpr Addr pause_02de = near(0x02de);
inline constexpr Addr spawn_row_4c36 = near(0x4c36);
using addr::flash_colours_4c5b;
inline constexpr Addr death_script_4296 = near(0x4296);
inline constexpr Addr type_table_42a8 = near(0x42a8);
inline constexpr Addr group_store_750f = near(0x750f);
inline constexpr Addr probe_top_7b19 = near(0x7b19);
inline constexpr Addr probe_left_7b36 = near(0x7b36);
inline constexpr Addr object_state_1800 = near(0x1800);

// Per-slot tables of the objects: the address plus the slot number.
inline constexpr Addr behind_0200 = near(0x0200);
// behind_0200 sits four bytes below this table, and the tables from here on are five bytes apart.
// Slot n of any of them is its address + n, so slot 3's class is at $0209 + 3 = $020C.
inline constexpr Addr flags_0204 = near(0x0204);
inline constexpr Addr class_0209 = near(0x0209);  // first of the 18 record tables
inline constexpr Addr last_left_021d = near(0x021d);
inline constexpr Addr points_low_0227 = near(0x0227);
inline constexpr Addr script_low_022c = near(0x022c);
inline constexpr Addr script_high_0231 = near(0x0231);
inline constexpr Addr defeat_right_0236 = near(0x0236);
inline constexpr Addr defeat_left_023b = near(0x023b);
inline constexpr Addr speed_0240 = near(0x0240);
inline constexpr Addr anim_delay_0245 = near(0x0245);
inline constexpr Addr move_mode_024a = near(0x024a);
inline constexpr Addr edge_mode_024f = near(0x024f);
inline constexpr Addr points_mid_0254 = near(0x0254);
inline constexpr Addr members_0259 = near(0x0259);
inline constexpr Addr shape_025e = near(0x025e);
inline constexpr Addr anim_count_0263 = near(0x0263);
inline constexpr Addr direction_0268 = near(0x0268);
inline constexpr Addr speed_index_026d = near(0x026d);
inline constexpr Addr group_list_02a4 = near(0x02a4);
// Clearing 28 bytes from $02A8 reaches $02C3. That range also covers group_leader_02b4, home_02b8,
// phase_02bc and vertical_dir_02c1, but stops short of script_frames_02c6.
inline constexpr Addr group_clear_02a8 = near(0x02a8);  // 28 bytes of the group lists
inline constexpr Addr home_02b8 = near(0x02b8);
inline constexpr Addr phase_02bc = near(0x02bc);
inline constexpr Addr script_frames_02c6 = near(0x02c6);
inline constexpr Addr script_index_02cb = near(0x02cb);

// The shot, contacts, the bomb and the formation.
using addr::pair_top_0030;
inline constexpr Addr touching_0060 = near(0x0060);
using addr::pair_first_0061;
using addr::pair_second_0062;
using addr::reuse_first_line_0064;
using addr::reuse_line_0063;
inline constexpr Addr shot_high_0065 = near(0x0065);
inline constexpr Addr object_high_0066 = near(0x0066);
inline constexpr Addr shot_touching_006d = near(0x006d);
// The shot's work bytes run without gaps over $00CC-$00D0, and the homing cells follow at
// $00D1-$00D3, just below half_x_00d4.
inline constexpr Addr shot_dir_00cc = near(0x00cc);
inline constexpr Addr shot_rising_00cd = near(0x00cd);
inline constexpr Addr shot_rise_00ce = near(0x00ce);
inline constexpr Addr shot_bounced_00cf = near(0x00cf);
inline constexpr Addr shot_target_00d0 = near(0x00d0);
inline constexpr Addr homing_class_00d1 = near(0x00d1);
inline constexpr Addr homing_step_00d2 = near(0x00d2);
inline constexpr Addr homing_half_00d3 = near(0x00d3);
inline constexpr Addr solid_touched_00f9 = near(0x00f9);
inline constexpr Addr formation_y_00f5 = near(0x00f5);
inline constexpr Addr shot_life_02d5 = near(0x02d5);
inline constexpr Addr exit_code_02d6 = near(0x02d6);
using addr::power_sprites_02db;
inline constexpr Addr bomb_steps_02df = near(0x02df);
inline constexpr Addr bomb_colours_4c47 = near(0x4c47);
inline constexpr Addr homing_speeds_4c4c = near(0x4c4c);

// The in-game interrupt.
inline constexpr Addr loss_sequence_0096 = near(0x0096);
inline constexpr Addr loss_row_0097 = near(0x0097);
inline constexpr Addr bobble_00d8 = near(0x00d8);
using addr::display_shadow_00d7;
inline constexpr Addr piece_low_009e = near(0x009e);
inline constexpr Addr run_delay_0038 = near(0x0038);
using addr::form_sprite_001d;
using addr::player_x_0071;
using addr::player_x_high_0072;
using addr::player_y_0079;
using addr::restarts_0203;
inline constexpr Addr bobble_mask_180d = near(0x180d);
inline constexpr Addr bobble_mask_181d = near(0x181d);
// The four frame tables are four bytes apart, from $2ADD to $2AE9.
inline constexpr Addr run_frames_2add = near(0x2add);
inline constexpr Addr run_frames_2ae1 = near(0x2ae1);
inline constexpr Addr walk_frames_2ae5 = near(0x2ae5);
inline constexpr Addr walk_frames_2ae9 = near(0x2ae9);
using addr::next_high_32f2;
using addr::next_line_32e8;
using addr::next_low_32ed;
inline constexpr Addr next_d022_32fc = near(0x32fc);
// This count is the byte just below piece_low_3470, and piece_step_3482 lies 0x12 = 18 bytes above
// that table.
inline constexpr Addr piece_count_346f = near(0x346f);
inline constexpr Addr piece_low_3470 = near(0x3470);
inline constexpr Addr piece_step_3482 = near(0x3482);
// The two tables are nine bytes apart.
inline constexpr Addr bobble_a_33b8 = near(0x33b8);
inline constexpr Addr bobble_b_33c1 = near(0x33c1);
inline constexpr Addr prize_rise_3582 = near(0x3582);
// This lies 0x4E0 = 1248 bytes into the character set at charset_c000, which is character 156 at
// eight bytes per character.
inline constexpr Addr bobble_chars_c4e0 = near(0xc4e0);
using addr::irq_vector_fffe;
using addr::sprite_pointers_cbf8;

// Values the routines test.
inline constexpr std::uint8_t rts_opcode = 0x60;

}  // namespace engine_c::play_addr
