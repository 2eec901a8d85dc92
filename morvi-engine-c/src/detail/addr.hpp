// The edition's C64 cells that the machine, the scheduler and the sprite routines use, and the
// values they share with the play and state routines, named through the layout table; a
// neighbour of a cell is the cell plus a small offset.
#pragma once

#include "morvi/base/bytes.hpp"
#include "morvi/engine_c/layout.hpp"

namespace engine_c::addr {

using layout::cell;
using morvi::Addr;

// Not a RAM variable but the processor port: bit 1 selects the interrupt vector.
inline constexpr Addr cpu_port_0001 = 0x0001;
inline constexpr Addr irq_vector_0314 = cell(0x0314);  // with the KERNAL banked in
inline constexpr Addr irq_vector_fffe = cell(0xfffe);  // with it banked out

inline constexpr Addr fine_scroll_0067 = cell(0x0067);
inline constexpr Addr backdrop_scroll_0068 = cell(0x0068);
inline constexpr Addr inactive_0020 = cell(0x0020);
inline constexpr Addr band_switch_0028 = cell(0x0028);
inline constexpr Addr joystick_0031 = cell(0x0031);
inline constexpr Addr fire_0032 = cell(0x0032);
inline constexpr Addr glyph_roll_0044 = cell(0x003f) + 5;
inline constexpr Addr player_y_0078 = cell(0x0078);
inline constexpr Addr display_shadow_00d7 = cell(0x00d7);
inline constexpr Addr joystick_routine_8f95 = cell(0x8f95);
inline constexpr Addr band_counts_cbf4 = cell(0xcbf4);  // three counts
inline constexpr Addr charset_c000 = cell(0xc000);
inline constexpr Addr screen_c800 = cell(0xc800);

// Sprite placing.
inline constexpr Addr player_top_gap_3543 = cell(0x3543);
inline constexpr Addr player_middle_gap_3548 = cell(0x3543) + 5;
inline constexpr Addr player_x_0071 = cell(0x0071);
inline constexpr Addr player_x_high_0072 = cell(0x0072);
inline constexpr Addr player_y_0079 = cell(0x0079);
inline constexpr Addr player_frames_0080 = cell(0x0080);  // three frames
inline constexpr Addr player_colour_00dc = cell(0x00dc);
inline constexpr Addr player_colour_00dd = cell(0x00dd);
inline constexpr Addr form_sprite_001d = cell(0x001d);
inline constexpr Addr object_frames_0083 = cell(0x0083);  // five frames
inline constexpr Addr shown_007a = cell(0x007a);          // bit n: sprite n shown
inline constexpr Addr object_y_007c = cell(0x007b) + 1;   // sprites 4-7
inline constexpr Addr object_row_flag_30b2 = cell(0x30b2);
inline constexpr Addr object_row_table_345f = cell(0x345f);
inline constexpr Addr sprite_pointers_cbf8 = cell(0xcbf8);

// Colour RAM.
inline constexpr Addr colour_ram_d800 = 0xd800;

// The main program's shared cells.
inline constexpr Addr intro_call_1d10 = cell(0x1d10);
inline constexpr Addr glyph_block_b410 = cell(0xb410);
inline constexpr Addr nmi_vector_fffa = cell(0xfffa);
inline constexpr Addr loss_0099 = cell(0x0099);
inline constexpr Addr room_state_00c8 = cell(0x00c8);
inline constexpr Addr power_sprites_02db = cell(0x02db);
inline constexpr Addr frame_pos_001a = cell(0x001a);
inline constexpr Addr player_colours_3606 = cell(0x3608) - 2;  // two, by player
inline constexpr Addr player_colours_3608 = cell(0x3608);      // two, by player
inline constexpr Addr bump_state_8d80 = cell(0x8d80);          // eight
inline constexpr Addr break_state_8dd0 = cell(0x8dd0);         // eight
inline constexpr Addr crumble_state_8d98 = cell(0x8d98);       // sixteen
inline constexpr Addr slot_states_8da0 = cell(0x8d98) + 8;
inline constexpr Addr line_table_low_8de2 = cell(0x8de2);   // row r's low byte at + r + 1
inline constexpr Addr line_table_high_8e00 = cell(0x8e00);  // row r's high byte at + r + 1
inline constexpr Addr row_offsets_8de4 = cell(0x8de2) + 2;  // row index + 1, low bytes
inline constexpr Addr current_player_02e1 = cell(0x02e1);
inline constexpr Addr player_records_02e2 = cell(0x02e2);  // value k of player p at + p + 2k
inline constexpr Addr players_out_02f4 = cell(0x02f4);
inline constexpr Addr same_player_02f8 = cell(0x02f8);
// The live cells of player values 0-8 and 10 (value 9, the out flag, has none).
inline constexpr Addr score_cbf0 = cell(0xcbf0);  // three BCD bytes, least significant first
inline constexpr Addr score_cbf1 = cell(0xcbf0) + 1;
inline constexpr Addr score_cbf2 = cell(0xcbf0) + 2;
inline constexpr Addr form_00fd = cell(0x00fd);
inline constexpr Addr restart_column_cbf3 = cell(0xcbf3);
inline constexpr Addr restarts_0203 = cell(0x0203);
inline constexpr Addr collectibles_00fe = cell(0x00fe);
inline constexpr Addr stage_00fc = cell(0x00fc);
inline constexpr Addr lives_00fb = cell(0x00fb);
inline constexpr Addr room_counter_cfff = cell(0xcfff);
// The character set's two states: Swap inverts and exchanges these blocks.
inline constexpr Addr swap_invert_c000 = cell(0xc000);         // 224 bytes
inline constexpr Addr swap_invert_c180 = cell(0xc0d8) + 0xa8;  // 80 bytes
inline constexpr Addr swap_invert_1ae8 = cell(0x1ad8) + 0x10;  // 48 bytes
inline constexpr Addr swap_glyphs_c0e0 = cell(0xc0d8) + 8;     // 88 bytes with $4D8C
inline constexpr Addr swap_glyphs_4d8c = cell(0x4d8c);
inline constexpr Addr swap_glyphs_c170 = cell(0xc0d8) + 0x98;  // 16 bytes with $4DE4
inline constexpr Addr swap_glyphs_4de4 = cell(0x4d8c) + 0x58;
inline constexpr Addr bands_irq_2f54 = cell(0x2f54);
inline constexpr Addr backdrop_colour_0108 = cell(0x0100) + 8;
inline constexpr Addr scroll_pixels_00f8 = cell(0x00f8);

// Texts.
inline constexpr Addr pointer_0002 = cell(0x0002);
inline constexpr Addr text_pointer_0004 = cell(0x0004);
inline constexpr Addr screen_pointer_0006 = cell(0x0006);
inline constexpr Addr colour_pointer_0008 = cell(0x0006) + 2;
inline constexpr Addr text_colour_000a = cell(0x000a);
inline constexpr Addr cursor_column_0024 = cell(0x0024);
inline constexpr Addr cursor_row_0025 = cell(0x0024) + 1;
inline constexpr Addr messages_low_23c9 = cell(0x23c9);
inline constexpr Addr messages_high_23e1 = cell(0x23e1);

// Screen preparation.
inline constexpr Addr player_vars_0014 = cell(0x0014);  // 12 bytes
inline constexpr Addr variables_0029 = cell(0x0029);    // 113 bytes
inline constexpr Addr effect_request_00d5 = cell(0x00d5);
inline constexpr Addr xor_base_009f = cell(0x009e) + 1;
inline constexpr Addr prize_gate_0201 = cell(0x0201);
inline constexpr Addr multi_prize_0202 = cell(0x0202);
inline constexpr Addr variables_02d3 = cell(0x02d3);  // 14 bytes
inline constexpr Addr next_line_32e8 = cell(0x32e8);
inline constexpr Addr next_low_32ed = cell(0x32ed);
inline constexpr Addr next_high_32f2 = cell(0x32f2);
inline constexpr Addr top_irq_3488 = cell(0x3488);
inline constexpr Addr game_irq_32dc = cell(0x32dc);
inline constexpr Addr sprite_blocks_ed00 = cell(0xed00);
inline constexpr Addr mirrored_blocks_f540 = cell(0xf540);
inline constexpr Addr spare_blocks_b5c0 = cell(0xb5c0);
inline constexpr Addr mirrored_row_00de = cell(0x00de);  // three bytes

// High scores.
inline constexpr Addr new_entry_0039 = cell(0x0039);      // six score codes
inline constexpr Addr new_stage_004c = cell(0x004b) + 1;  // two stage codes
inline constexpr Addr table_high_0048 = cell(0x0048);
inline constexpr Addr rank_0049 = cell(0x0049);
inline constexpr Addr moved_004a = cell(0x0049) + 1;
inline constexpr Addr score_block_5192 = cell(0x5192);
inline constexpr Addr second_table_523e = cell(0x523e);
inline constexpr Addr entry_offsets_52bb = cell(0x52bb);
inline constexpr Addr name_cells_cbd6 = cell(0xcbd7) - 1;  // 13 screen cells

// Stage set-up and the map.
inline constexpr Addr stage_map_0400 = cell(0x0400);  // 20 rows of 256 from row 4 ($0400-$17FF)
inline constexpr Addr map_end_1800 = cell(0x1800);
inline constexpr Addr stage_record_0100 = cell(0x0100);  // 16 bytes
inline constexpr Addr stage_colours_0101 = cell(0x0100) + 1;
inline constexpr Addr stage_background_0109 = cell(0x0100) + 9;
inline constexpr Addr stage_colour_010a = cell(0x010a);
inline constexpr Addr stage_colour_010b = cell(0x010a) + 1;
inline constexpr Addr special_switch_0313 = cell(0x0313);
inline constexpr Addr highest_stage_520f = cell(0x520f);
inline constexpr Addr charset_phase_8e24 = cell(0x8e24);
inline constexpr Addr charset_restart_372c = cell(0x372c);
inline constexpr Addr charset_switch_3729 = cell(0x3729);
inline constexpr Addr variant_fill_c698 = cell(0xc698);  // eight bytes
inline constexpr Addr variant_source_49ea = cell(0x49ea);
inline constexpr Addr variant_source_49fa = cell(0x49ea) + 0x10;
inline constexpr Addr variant_bfd0 = cell(0xbf00) + 0xd0;
inline constexpr Addr variant_bed0 = cell(0xbe00) + 0xd0;
inline constexpr Addr stage_pair_49b4 = cell(0x49a2) + 0x12;  // stage, stage, value, value
inline constexpr Addr variant_bf8f = cell(0xbf00) + 0x8f;
inline constexpr Addr variant_449f = cell(0x449f);
inline constexpr Addr variant_bedb = cell(0xbe00) + 0xdb;  // five, two apart
inline constexpr Addr stage_records_8fbc = cell(0x8fbc);
inline constexpr Addr special_records_8fb0 = cell(0x8fb0);
inline constexpr Addr stage_colour_table_873b = cell(0x873b);
inline constexpr Addr stage_colours_bfa6 = cell(0xbf00) + 0xa6;  // four
inline constexpr Addr background_switch_44e5 = cell(0x44e5);
inline constexpr Addr marker_be7f = cell(0xbe00) + 0x7f;  // four
inline constexpr Addr variant_c3f8 = cell(0xc3f8);        // 32 bytes with $546F
inline constexpr Addr variant_546f = cell(0x546f);
inline constexpr Addr marker_bfaa = cell(0xbf00) + 0xaa;  // 14 bytes with $FFBF
inline constexpr Addr variant_ffbf = cell(0xfffa) - 0x3b;
inline constexpr Addr variant_c550 = cell(0xc54f) + 1;  // 112 bytes with $52FF
inline constexpr Addr variant_52ff = cell(0x52fe) + 1;
inline constexpr Addr marker_bfb8 = cell(0xbf00) + 0xb8;  // 22 bytes with $FFCD
inline constexpr Addr variant_ffcd = cell(0xfffa) - 0x2d;
inline constexpr Addr variant_c5c0 = cell(0xc5bf) + 1;  // 176 bytes with $536F
inline constexpr Addr variant_536f = cell(0x536e) + 1;
inline constexpr Addr variant_bfcf = cell(0xbf00) + 0xcf;
inline constexpr Addr marker_c6d1 = cell(0xc6cf) + 2;
inline constexpr Addr variant_c6d0 = cell(0xc6cf) + 1;  // 80 bytes with $541F
inline constexpr Addr variant_541f = cell(0x541e) + 1;
inline constexpr Addr variant_bfd9 = cell(0xbf00) + 0xd9;
inline constexpr Addr variant_c6c8 = cell(0xc6cf) - 7;     // eight bytes
inline constexpr Addr variant_c7c0 = cell(0xc793) + 0x2d;  // eight bytes
inline constexpr Addr char_colours_bf00 = cell(0xbf00);
inline constexpr Addr shapes_8757 = cell(0x8757);
inline constexpr Addr map_end_009a = cell(0x009a);
inline constexpr Addr window_00e6 = cell(0x00e6);
inline constexpr Addr window_00e8 = cell(0x00e8);
inline constexpr Addr window_00ea = cell(0x00e8) + 2;
inline constexpr Addr screen_end_cbe8 = cell(0xcbe8);

// The raster chain's interrupt routines.
inline constexpr Addr coarse_0014 = cell(0x0014);
inline constexpr Addr stack_moved_00ff = cell(0x00ff);
inline constexpr Addr prize_shown_0094 = cell(0x0094);
inline constexpr Addr pair_first_0061 = cell(0x0061);
inline constexpr Addr pair_second_0062 = cell(0x0062);
inline constexpr Addr reuse_line_0063 = cell(0x0063);
inline constexpr Addr reuse_first_line_0064 = cell(0x0064);
inline constexpr Addr pair_top_0030 = cell(0x0030);
inline constexpr Addr colour_table_002a = cell(0x002a);   // word
inline constexpr Addr screens_lines_508b = cell(0x508b);  // by the count at $0028
inline constexpr Addr flash_colours_4c5b = cell(0x4c5b);
inline constexpr Addr colour_phase_0046 = cell(0x0046);
inline constexpr Addr colour_delay_0047 = cell(0x0046) + 1;
inline constexpr Addr repeat_004b = cell(0x004b);
inline constexpr Addr entry_cursor_0048 = cell(0x0048);
inline constexpr Addr strip_source_003f = cell(0x003f);      // word
inline constexpr Addr strip_source_0042 = cell(0x003f) + 3;  // word
inline constexpr Addr strip_position_0045 = cell(0x0045);
inline constexpr Addr strip_glyph_c178 = cell(0xc000) + 376;  // character 47
inline constexpr Addr name_cells_cbd7 = cell(0xcbd7);
inline constexpr Addr frame_count_00a0 = cell(0x00a0);  // three bytes, low at $00A2
inline constexpr Addr key_00cb = cell(0x00cb);
inline constexpr Addr key_00c5 = cell(0x00c5);
inline constexpr Addr band_runs_00e1 = cell(0x00e1);       // three
inline constexpr Addr band_colours_1878 = cell(0x1878);    // three groups of eight
inline constexpr Addr scroller_lines_309b = cell(0x309b);  // by the count at $0028
inline constexpr Addr scroller_2fef = cell(0x2fef);
inline constexpr Addr scroller_2ff0 = cell(0x2fef) + 1;
inline constexpr Addr scroller_colours_185e = cell(0x185e);
inline constexpr Addr scroller_fine_02d7 = cell(0x02d7);
inline constexpr Addr scroller_fine_02d8 = cell(0x02d7) + 1;
inline constexpr Addr scroller_text_2e25 = cell(0x2e25);
inline constexpr Addr scroller_position_0029 = cell(0x0029);
inline constexpr Addr scroller_position_002c = cell(0x002c);

}  // namespace engine_c::addr
