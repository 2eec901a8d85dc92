// The C64 cells of the main program's states (intro, title, high scores, stage start and play,
// death, stage clear, bonus, game end, saving), named through the layout table: a cell of the
// table, a near neighbour of one, or a cell plus an offset into the block it starts. A value
// that addr.hpp or play_addr.hpp names is taken from there under its name; a cell that other
// routines use for something else keeps a name of its own here.
#pragma once

#include "detail/addr.hpp"
#include "detail/play_addr.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/engine_c/layout.hpp"

namespace engine_c::flow_addr {

using layout::cell;
using morvi::Addr;
using play_addr::near;

// Zero page.
using addr::pointer_0002;
inline constexpr Addr pointer_0003 = near(0x0003);
using addr::text_pointer_0004;
inline constexpr Addr choice_colour_0004 = near(0x0004);  // of the two lines of a choice
inline constexpr Addr choice_colour_0005 = near(0x0005);
using addr::band_switch_0028;
using addr::colour_pointer_0008;
using addr::cursor_column_0024;
using addr::cursor_row_0025;
using addr::fire_0032;
using addr::form_sprite_001d;
using addr::inactive_0020;
using addr::joystick_0031;
using addr::player_vars_0014;  // 12 bytes
using play_addr::map_column_0021;
using play_addr::riding_001f;
// Inside new_entry_0039's six score codes ($0039-$003E), as is room_003d.
inline constexpr Addr bonus_003a = near(0x003a);
inline constexpr Addr room_003d = near(0x003d);
// Same cell as the low byte of strip_source_003f. With roll_high_0040 it spans $003F-$0040, and
// strip_source_0042 and glyph_roll_0044 sit at +3 and +5 from $003F.
inline constexpr Addr roll_old_003f = near(0x003f);  // the old code, until the roll's source
using addr::strip_source_003f;
inline constexpr Addr roll_high_0040 = near(0x0040);
inline constexpr Addr roll_new_0041 = near(0x0041);
using addr::entry_cursor_0048;
using addr::glyph_roll_0044;
using addr::repeat_004b;
using addr::strip_position_0045;
using addr::strip_source_0042;
// Follows directly after new_stage_004c's two stage codes at $004C-$004D.
inline constexpr Addr entry_latch_004e = near(0x004e);
using addr::fine_scroll_0067;
// $0070 and $0073 bracket player_x_0071 and player_x_high_0072 from addr.hpp.
inline constexpr Addr player_x_0070 = near(0x0070);
inline constexpr Addr player_x_0073 = near(0x0073);
using addr::player_y_0078;
using addr::shown_007a;
// Sits between player_y_0079 and object_y_007c.
inline constexpr Addr player_y_007b = near(0x007b);
// $0080, $0081 and $0082 each name one of the three frames of player_frames_0080.
inline constexpr Addr frame_0080 = near(0x0080);
inline constexpr Addr frame_0081 = near(0x0081);
inline constexpr Addr frame_0082 = near(0x0082);
using play_addr::x_high_0088;
// These menu cells fall within variables_0029, as do all the named cells from $003A to $0099 here:
// $0029 + 113 = $009A, where map_end_009a sits.
inline constexpr Addr menu_mode_0095 = near(0x0095);
inline constexpr Addr menu_redraw_0096 = near(0x0096);
inline constexpr Addr menu_line_0097 = near(0x0097);
using addr::loss_0099;
using addr::map_end_009a;
using play_addr::stage_exit_0098;
inline constexpr Addr state_009d = near(0x009d);
inline constexpr Addr value_00ba = near(0x00ba);
using addr::key_00c5;
inline constexpr Addr key_count_00c6 = near(0x00c6);
using addr::key_00cb;
using addr::room_state_00c8;
using play_addr::timer_00ca;
using play_addr::timer_high_00cb;
using play_addr::timer_tick_00c9;
inline constexpr Addr state_00cc = near(0x00cc);
using addr::display_shadow_00d7;
using addr::effect_request_00d5;
using addr::player_colour_00dc;
// The middle byte of the three at mirrored_row_00de ($00DE-$00E0).
inline constexpr Addr last_line_00df = near(0x00df);
using addr::collectibles_00fe;
using addr::form_00fd;
using addr::lives_00fb;
using addr::scroll_pixels_00f8;
using addr::stage_00fc;
using play_addr::backdrop_columns_00e1;  // three
using play_addr::placement_00f6;
// Same cell as colour_pointer_0008 in addr.hpp.
inline constexpr Addr columns_0008 = near(0x0008);

// Pages 1-3.
inline constexpr Addr stage_step_0102 = near(0x0102);
// $0102-$0105 lie inside the 16-byte stage record at $0100-$010F.
inline constexpr Addr stage_track_0103 = near(0x0103);
inline constexpr Addr stage_counter_0104 = near(0x0104);
inline constexpr Addr stage_counter_0105 = near(0x0105);
using addr::stage_background_0109;
using addr::stage_colour_010b;
// The record's last four bytes: $010C + 4 = $0110.
inline constexpr Addr stage_starts_010c = near(0x010c);  // two (x, y) pairs
using addr::restarts_0203;
using play_addr::saved_scroll_012a;
using play_addr::saved_stage_0129;
// The two tables start $A0 (160) bytes apart, and state_0291 lies between them.
inline constexpr Addr tables_0204 = near(0x0204);
inline constexpr Addr tables_02a4 = near(0x02a4);
inline constexpr Addr state_0291 = near(0x0291);
using play_addr::stage_clear_02d3;
// death_02d5, menu_joystick_02d9 and room_exit_02e0 all lie within variables_02d3's 14 bytes,
// $02D3-$02E0.
inline constexpr Addr death_02d5 = near(0x02d5);
using play_addr::exit_code_02d6;
inline constexpr Addr menu_joystick_02d9 = near(0x02d9);
using addr::power_sprites_02db;
using play_addr::status_request_02da;
inline constexpr Addr room_exit_02e0 = near(0x02e0);
using addr::current_player_02e1;
// One current-player byte, then eleven values for each of two players at player_records_02e2: 1 +
// 11 × 2 = 23 bytes, ending at $02F7.
inline constexpr Addr game_02e1 = near(0x02e1);  // 23 bytes to $02F7
// Value k of player p sits at $02E2 + p + 2k. $02F1 is p = 1, k = 7, and lives_p2_02f3 is p = 1, k
// = 8.
inline constexpr Addr stage_p2_02f1 = near(0x02f1);
inline constexpr Addr lives_p2_02f3 = near(0x02f3);
using addr::players_out_02f4;
// Here p = 1 and k = 9, the out flag, beside players_out_02f4 for p = 0.
inline constexpr Addr out_02f5 = near(0x02f5);
using addr::same_player_02f8;
// $02E1 + 32 reaches $0300, so these 32 bytes cover the 23 game bytes and same_player_02f8.
inline constexpr Addr zeroed_02e1 = near(0x02e1);  // 32 bytes
// Same cell as special_switch_0313, just below irq_vector_0314.
inline constexpr Addr state_0313 = near(0x0313);
using addr::irq_vector_0314;

// Program area.
inline constexpr Addr intro_080c = near(0x080c);
// The four title texts abut: $0FB6 + 34 = $0FD8, + 19 = $0FEB, + 21 = $1000.
inline constexpr Addr title_text_0fb6 = cell(0x0fd8) - 0x22;     // 34 bytes
inline constexpr Addr title_text_0fd8 = near(0x0fd8);            // 19 bytes
inline constexpr Addr title_text_0feb = near(0x0feb);            // 21 bytes
inline constexpr Addr title_text_1000 = near(0x1000);            // 16 bytes
// 576 ($240) bytes from $14EF run to $172E.
inline constexpr Addr intro_glyphs_14ef = cell(0x1000) + 0x4ef;  // 576 bytes
using addr::intro_call_1d10;
// $2E25 − $24 = $2E01, so these 36 bytes end right where scroller_text_2e25 begins.
inline constexpr Addr title_line_2e01 = cell(0x2e25) - 0x24;  // 36 bytes
inline constexpr Addr end_text_2423 = near(0x2423);           // 5 bytes
inline constexpr Addr end_text_245b = near(0x245b);           // 5 bytes
inline constexpr Addr end_text_25f2 = near(0x25f2);           // 5 bytes
using addr::next_high_32f2;
using addr::next_line_32e8;
using addr::next_low_32ed;
using addr::player_colours_3608;
using addr::player_middle_gap_3548;
using addr::player_top_gap_3543;
using play_addr::auto_scroll_3705;
using play_addr::status_d016_32f7;
using play_addr::status_d023_3301;
// $49A2 + 18 = $49B4, the start of addr.hpp's stage_pair_49b4.
inline constexpr Addr select_text_49a2 = near(0x49a2);   // 18 bytes
// The 11 codes end at $4E5B, and the 11 replacements start right after them at $4E5C.
inline constexpr Addr replaced_4e51 = near(0x4e51);      // 11 codes
inline constexpr Addr replacements_4e5c = near(0x4e5c);  // 11 codes
// Three blocks abut: $5133 + 32 = $5153, + 28 = $516F, and the save text ends at $5179.
inline constexpr Addr table_strip_5133 = near(0x5133);   // 32 bytes
inline constexpr Addr entry_text_5153 = near(0x5153);    // 28 bytes
inline constexpr Addr save_text_516f = near(0x516f);     // 11 bytes
using addr::highest_stage_520f;
using addr::score_block_5192;  // 150 bytes
// $5210 and the 23 bytes from $5211 (to $5227) fall inside score_block_5192's 150 bytes,
// $5192-$5227. Those 23 bytes match game_02e1's length.
inline constexpr Addr saved_flag_5210 = near(0x5210);
inline constexpr Addr saved_game_5211 = near(0x5211);  // 23 bytes
inline constexpr Addr music_init_5609 = near(0x5609);
inline constexpr Addr music_new_track_5c93 = near(0x5c93);
inline constexpr Addr music_track_5c9b = near(0x5c9b);
inline constexpr Addr jump_speeds_8d69 = near(0x8d69);
using addr::glyph_block_b410;
using addr::joystick_routine_8f95;
using play_addr::probe_routine_8e9f;

// VIC bank.
using addr::charset_c000;
// Lies 1024 bytes above charset_c000 and as many below screen_c800.
inline constexpr Addr intro_charset_c400 = near(0xc400);
using addr::screen_c800;
// Each screen cell is $C800 + row × 40 + column. $C828 and $C850 start rows 1 and 2, and $C8A5 is
// row 4, column 5.
inline constexpr Addr screen_c801 = near(0xc801);
inline constexpr Addr screen_c828 = near(0xc828);
inline constexpr Addr screen_c850 = near(0xc850);
// These are offsets from $C84A, for example $C84A + $5B = $C8A5 and + $1A1 = $C9EB.
inline constexpr Addr screen_c8a5 = cell(0xc84a) + 0x5b;
inline constexpr Addr screen_c8f4 = cell(0xc84a) + 0xaa;
inline constexpr Addr screen_c8f6 = cell(0xc84a) + 0xac;
inline constexpr Addr screen_c952 = cell(0xc84a) + 0x108;
inline constexpr Addr screen_c9be = cell(0xc84a) + 0x174;
inline constexpr Addr screen_c9c6 = cell(0xc84a) + 0x17c;
inline constexpr Addr screen_c9eb = cell(0xc84a) + 0x1a1;
inline constexpr Addr screen_ca08 = cell(0xc84a) + 0x1be;
inline constexpr Addr screen_ca10 = cell(0xc84a) + 0x1c6;
inline constexpr Addr screen_ca19 = cell(0xc84a) + 0x1cf;
inline constexpr Addr screen_ca86 = cell(0xc84a) + 0x23c;
inline constexpr Addr screen_cae1 = cell(0xc84a) + 0x297;
// $CBD7 − $13 = $CBC4, row 24 column 4 ($3C4 = 964 = 24 × 40 + 4). The entry cells at $CBC6 are
// column 6.
inline constexpr Addr table_cells_cbc4 = cell(0xcbd7) - 0x13;
inline constexpr Addr entry_cells_cbc6 = cell(0xcbd7) - 0x11;
using addr::name_cells_cbd7;
// Covers $CBE0-$CBFF: the score, restart column, band counts, shown stage and the sprite pointers
// at $CBF8.
inline constexpr Addr zeroed_cbe0 = near(0xcbe0);  // 32 bytes
using addr::restart_column_cbf3;
using addr::score_cbf0;
using addr::score_cbf1;
using addr::score_cbf2;
// Each names one of the three counts at band_counts_cbf4.
inline constexpr Addr bands_cbf4 = near(0xcbf4);
inline constexpr Addr bands_cbf5 = near(0xcbf5);
inline constexpr Addr bands_cbf6 = near(0xcbf6);
inline constexpr Addr shown_stage_cbf7 = near(0xcbf7);
// $CBF8 + $47 = $CC3F, past the sprite pointers' last byte at $CBFF.
inline constexpr Addr title_value_cc3f = cell(0xcbf8) + 0x47;
using addr::room_counter_cfff;

// High memory.
inline constexpr Addr sprite_block_ed04 = near(0xed04);
using addr::irq_vector_fffe;
using addr::nmi_vector_fffa;

// Entry points the states write into vectors and hooks; the routines behind them are the
// interrupt ports' (the scheduler runs them by these values).
inline constexpr Addr intro_nmi_1098 = 0x1098;
// These are plain numbers, not cells: a vector holds the routine's 6502 address itself.
inline constexpr Addr intro_irq_1088 = 0x1088;
// Same value as the cell that intro_call_1d10 names.
inline constexpr Addr title_nmi_1d10 = 0x1d10;
using addr::game_irq_32dc;
inline constexpr Addr title_bands_2fc8 = 0x2fc8;
inline constexpr Addr table_irq_5098 = 0x5098;
inline constexpr Addr table_data_4c81 = 0x4c81;
// The KERNAL ROM's standard IRQ routine, the value the vector at $0314 holds at power-up.
inline constexpr Addr kernal_irq_ea31 = 0xea31;

}  // namespace engine_c::flow_addr
