// Addresses of the in-game image that the core engine reads.
#pragma once

#include "morvi/base/bytes.hpp"

namespace addr {

using morvi::Addr;

inline constexpr Addr lives = 0x098f;        // lives of a new game
inline constexpr Addr object_data = 0x3200;  // en.d, 96 bytes
inline constexpr Addr statue_tile = 0x2040;  // statue_tile_2040
inline constexpr Addr anim_9d = 0x9d32;      // tile animation table, 78 bytes
inline constexpr Addr sprite_swap = 0xa080;  // the other sprite set, 2560 bytes
inline constexpr Addr sprite_bank = 0xc000;  // sprite and character memory, 16384 bytes

// The raster-interrupt frame and the main logic.
inline constexpr Addr last_checkpoint_stage = 0x1dda;    // stage whose checkpoint ends it
inline constexpr Addr last_checkpoint_stage_b = 0x1dd8;  // the same with engine B
inline constexpr Addr colour_cycle = 0x2f84;             // 20 colours of sprite 0 in a swap
inline constexpr Addr fire_jump_routine = 0x3f00;        // a hack's fire-to-jump routine
inline constexpr Addr stage_skip_bg_b = 0x77a6;  // engine B: $EE lets the skip keys step bg 0
inline constexpr Addr fire_jump_call = 0x9f7f;   // the hack's JSR to its routine

// Building a game: engine-B values of a new game.
inline constexpr Addr engine_b_cycle_start = 0x0937;  // stage_cycle_counter with engine B
inline constexpr Addr engine_b_lives = 0x0a19;        // lives with engine B
inline constexpr Addr engine_b_statue_tile = 0x203e;  // statue_tile_2040 with engine B
inline constexpr Addr engine_b_types = 0x21d8;        // 55 words: addresses of object types
inline constexpr Addr engine_b_classes = 0x9c20;      // tile classes, 256 bytes
inline constexpr Addr engine_b_colours = 0xab00;      // tile colours, 256 bytes

// The construction-set engine's layout values, read when the image is recognised.
namespace ruvo {
inline constexpr Addr title_stage = 0x2f64;
inline constexpr Addr first_room = 0x2f68;
inline constexpr Addr highest_cap = 0x309f;
inline constexpr Addr first_loaded = 0x3132;
inline constexpr Addr loaded_end = 0x312e;
inline constexpr Addr letter_add = 0x313f;
inline constexpr Addr letter_at = 0x3141;  // word
inline constexpr Addr name1_low = 0x3179;
inline constexpr Addr name1_high = 0x317b;
inline constexpr Addr name1_length = 0x3177;
inline constexpr Addr name2_low = 0x31cf;
inline constexpr Addr name2_high = 0x31d1;
inline constexpr Addr name2_length = 0x31cd;
inline constexpr Addr load_at_low = 0x3180;
inline constexpr Addr load_at_high = 0x3182;
// Words holding the addresses of the per-stage tables.
inline constexpr Addr records = 0x9957;
inline constexpr Addr objects = 0x788f;
inline constexpr Addr time_lo = 0x0adc;
inline constexpr Addr time_hi = 0x0ae2;
inline constexpr Addr music = 0x0b38;
inline constexpr Addr warp = 0x0b8a;
inline constexpr Addr underground = 0x0d31;
inline constexpr Addr bg0 = 0x0d36;
inline constexpr Addr bg1 = 0x0d43;
inline constexpr Addr bg2 = 0x0d49;
inline constexpr Addr start_x = 0x1427;
inline constexpr Addr start_y = 0x1439;
}  // namespace ruvo

// The ybx hack's stage menu: 256 screen codes for the screen's first cells.
inline constexpr Addr ybx_menu_text = 0x7b13;
// Where a ybx stage file lies, and its map records after its 11 header bytes.
inline constexpr Addr ybx_stage_file = 0x6182;
inline constexpr Addr ybx_map_records = 0x618d;

// Stage maps: the map pointer of stage n is the word at $5FFE + 2n; block b's address is the
// word at $9200 + 2b; the map itself lives at $AC00..$BFFF on the C64.
inline constexpr Addr map_pointers = 0x5ffe;
inline constexpr Addr block_table = 0x9200;
inline constexpr Addr map_area = 0xac00;
inline constexpr Addr map_area_last = 0xbfff;

// Status line.
inline constexpr Addr text_pointers = 0x9bd2;       // word per text number
inline constexpr Addr status_fields = 0x9fd3;       // word per field: its screen address
inline constexpr Addr field_low_engine_b = 0x9ba0;  // engine B: low byte at $9BA0 OR field
inline constexpr Addr display_numbers = 0x9fae;     // BCD byte shown for each number
inline constexpr Addr display_numbers_engine_b = 0x8f99;
inline constexpr Addr display_numbers_ybx = 0x6f00;
inline constexpr Addr display_number_stage_0 = 0x9faf;
inline constexpr Addr display_number_last = 0x9fcf;  // stage 33 and on
inline constexpr Addr sky_left_a = 0x93c7;           // + n, n = 1..4
inline constexpr Addr sky_left_b = 0x93cb;           // + n, n = 1..4
inline constexpr Addr sky_right_a = 0x93d2;          // + n, n = 1..5
inline constexpr Addr sky_right_b = 0x93d7;          // + n, n = 1..5
inline constexpr Addr stage_bg0 = 0x604d;            // + stage
inline constexpr Addr stage_bg1 = 0x6074;            // + stage
inline constexpr Addr stage_underground = 0x60c2;    // + stage: zp_1e
inline constexpr Addr diamond_colour_a = 0x91e4;     // engine B: + diamond scheme
inline constexpr Addr diamond_colour_b = 0x91ed;
inline constexpr Addr diamond_colour_c = 0x91f6;
inline constexpr Addr screen_ram = 0xc800;  // C64 screen memory
// Background colour 2 by stage is hud::stage_bg2_table, which the renderer reads too.

// Stage start and restart.
inline constexpr Addr stage_music = 0x1529;          // + stage: the stage's music track
inline constexpr Addr start_points = 0x60e6;         // + 4 stage + v: x; y one byte later
inline constexpr Addr start_columns = 0x9fd0;        // + start point: map column at the edge
inline constexpr Addr sprite_multicolours = 0x9d20;  // and $9D21
inline constexpr Addr player_colours = 0x146d;       // + player, + 2, + 4: sprites 0..2
inline constexpr Addr player_colours_engine_b = 0x1490;
inline constexpr Addr variant_stage_times = 0x8f9d;  // rule variants: + stage - 1, BCD seconds

// The bonus room, the warp and the stage exit.
inline constexpr Addr bonus_b_column = 0x1e58;       // engine B: the map column of its own room
inline constexpr Addr bonus_b_stage = 0x1e5c;        // engine B: that room's stage
inline constexpr Addr bonus_b_cycle_end = 0x1e66;    // engine B: a room number at or past it,
inline constexpr Addr bonus_b_cycle_low = 0x1e6f;    // or below this one,
inline constexpr Addr bonus_b_cycle_start = 0x1e6a;  // restarts the cycle of rooms here
inline constexpr Addr exit_text = 0x15fa;            // the stage exit's two texts
inline constexpr Addr exit_second_text = 0x1612;
inline constexpr Addr warp_text = 0x162b;        // the warp's text
inline constexpr Addr warp_step_kinds = 0x8fbe;  // rule variants: + stage - 1, $E9 inverts
inline constexpr Addr warp_steps = 0x8fdf;       // rule variants: + stage - 1, the warp step
inline constexpr Addr stage_file_name = 0x91c7;  // engine B: 14 bytes after a stage's digits

// Tile animation, block bounces and the widescreen side columns.
inline constexpr Addr bounce_colours = 0x9d22;  // colour of a bouncing block, by state 1..5
inline constexpr Addr glyph_offsets = 0x9d28;   // cell offset of the flying diamond, by state
inline constexpr Addr sparkle_tiles = 0x9dc5;   // six tables of six tiles, one per block cell
inline constexpr Addr row_table_low = 0x9ba0;   // screen offsets of the rows, low bytes
inline constexpr Addr row_table_high = 0x9bb9;  // and high bytes
// The first screen cell that a flying diamond is drawn in: rows 0..4 and the first cell of
// row 5 get none.
inline constexpr Addr first_glyph_cell = 0xc8c9;

// Objects: spawning, movement, contacts and the shot.
inline constexpr Addr object_records = 0x303b;    // pointers to the 23-byte object records
inline constexpr Addr item_substitutes = 0x3032;  // object code $0B by the held item
inline constexpr Addr stage_lists = 0x3d20;       // pointers to the stage object lists
inline constexpr Addr mover_steps = 0x9ade;       // Y steps of the table movers, $FF ends a run

// Player movement and block hits.
inline constexpr Addr platform_jump_indexes = 0x9ff5;  // engine B: nine jump indexes
inline constexpr int platform_jump_count = 9;

// Death, time-out and ending.
inline constexpr Addr death_arc = 0x9aec;      // rise steps of the death arc, $FF turns to the fall
inline constexpr Addr time_out_text = 0x1622;  // image texts: screen codes ended by $FF
inline constexpr Addr ending_text_1 = 0x0b26;
inline constexpr Addr ending_text_2 = 0x0b3d;
inline constexpr Addr ending_text_3 = 0x0b54;

// The AUTHENTIC presentation: the start screen's four text rows, and the high-score
// program's memory as the game leaves it for that program.
inline constexpr Addr start_text_1 = 0x1580;  // image texts: screen codes ended by $FF
inline constexpr Addr start_text_2 = 0x15a7;
inline constexpr Addr start_text_3 = 0x15bb;
inline constexpr Addr start_text_4 = 0x15d4;
inline constexpr Addr hs_stage = 0x0020;       // the stage, limited to 255
inline constexpr Addr hs_key_count = 0x00c6;   // characters in the KERNAL's keyboard queue
inline constexpr Addr hs_caller_low = 0x01f1;  // the caller's JSR return address on the stack
inline constexpr Addr hs_caller_high = 0x01f2;
inline constexpr Addr hs_caller_jsr_last = 0x0c63;  // the last byte of the caller's JSR at $0C61
inline constexpr Addr hs_flag_0401 = 0x0401;
inline constexpr Addr hs_score = 0x0435;           // the score's three BCD bytes, low pair first
inline constexpr Addr hs_player = 0x1568;          // the player who was in play
inline constexpr Addr hs_sprites = 0xc000;         // the first 2048 bytes of sprite memory
inline constexpr Addr hs_screen = 0xc800;          // the game's last screen, 1000 bytes
inline constexpr Addr hs_key_wait_first = 0x33ea;  // the program's key-wait loop
inline constexpr Addr hs_key_wait_last = 0x33ff;
inline constexpr Addr hs_called_first = 0x9f77;  // routines that the key-wait loop calls
inline constexpr Addr hs_called_last = 0x9fad;
// The sound driver's state that the game takes back after the program: its zero-page
// variables and its code and tables.
inline constexpr Addr driver_zp_first = 0x00a4;
inline constexpr Addr driver_zp_last = 0x00b9;
inline constexpr Addr driver_first = 0x41c0;
inline constexpr Addr driver_last = 0x4a7f;

}  // namespace addr
