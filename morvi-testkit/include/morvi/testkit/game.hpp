// The synthetic test game: a deterministic stand-in for the original disk's files, built from
// named tables so that tests of every engine can run the whole import and play path on it.
//
// Extending the kit: a module that reads a new table of the in-game image adds a named setter
// here (its address as a constant beside the others, its default content filled in the
// constructor in src/game.cpp). Tests change a table through the setter on their own copy of
// TestGame; the default game is what the built-in digests describe. Any change of the default
// content changes those digests: build, then run
//   build/test/morvi-testkit/morvi_print_digests > morvi-extract/builtin_digests.txt
// and commit the new file with the reason (the kit's digest test prints the same text when
// the file and the kit disagree).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/testkit/disk_writer.hpp"
#include "morvi/testkit/title_picture.hpp"

namespace testkit {

using morvi::Addr;

// The in-game program (disk file "1") loads here; its image is zero below.
inline constexpr Addr ingame_load_address = 0x0820;
// The program covers at least $0820-$BFFF, so that every derived table lies inside it.
inline constexpr std::size_t ingame_min_end = 0xC000;

// Four tables of one byte per stage: sky colour, tile colours 1 and 2 (their high nibbles are
// not read), and the dark flag (read unmasked).
inline constexpr std::size_t stage_count = 33;
inline constexpr Addr stage_sky_table = 0x604E;
inline constexpr Addr stage_colour1_table = 0x6075;
inline constexpr Addr stage_colour2_table = 0x609C;
inline constexpr Addr stage_dark_table = 0x60C3;
// One collision-flag byte per tile code (bit 0 solid, bits 5 and 6 hazard, bit 7 diamond).
inline constexpr Addr collision_table_address = 0x9C20;
// One colour byte per character code.
inline constexpr Addr colour_table_address = 0xAB00;
// The first stage's map: 20 rows of 256 character codes, row r at $AC00 + 256 r.
inline constexpr Addr stage1_map_address = 0xAC00;
inline constexpr std::size_t map_rows = 20;
inline constexpr std::size_t map_columns = 256;

// A fire-to-jump routine as some hacks add it: its 30 bytes at $3F00 (the default game holds
// them; the built-in constant of the digests file describes them), and the hack's call of it,
// JSR $3F00 at $9F7F (absent by default). Only with both does fire also hold up.
inline constexpr Addr fire_jump_routine_address = 0x3F00;
inline constexpr std::size_t fire_jump_routine_size = 30;
inline constexpr Addr fire_jump_call_address = 0x9F7F;

// Engine B's nine jump indexes at which a platform lifts the player onto a row.
inline constexpr Addr platform_jump_table = 0x9FF5;
inline constexpr std::size_t platform_jump_count = 9;

// Tile animation. The character animation table: a scan position, then eight slots of eight
// bytes (period, frame count, copy length - 1, frame table address at slot bytes 7 and 8) and
// the destinations' low and high bytes from byte 57 on (see set_anim_table).
inline constexpr Addr anim_table_address = 0x9D32;
inline constexpr std::size_t anim_table_size = 78;
// The default animation's frame tables and frames.
inline constexpr Addr anim_frames_address = 0x9E00;
// Block bounces: the block's colour for states 1..5 at $9D22 + state, and the cell offset of
// the flying diamond (40 columns a row) for states 1..8 at $9D28 + state.
inline constexpr Addr bounce_colours_address = 0x9D22;
inline constexpr Addr glyph_offsets_address = 0x9D28;
// Sparkles: six tables of six frames, one table per cell of the 3 x 2 block (top row left to
// right, then the bottom row).
inline constexpr Addr sparkle_tiles_address = 0x9DC5;
// The row table: screen offsets (row x 40) of rows 0..24, low bytes then high bytes.
inline constexpr Addr row_table_low_address = 0x9BA0;
inline constexpr Addr row_table_high_address = 0x9BB9;
inline constexpr std::size_t screen_rows = 25;

// Tile codes of the default maps. The engine colours a tile by its built-in tile colour table;
// the kit's colour table at $AB00 is a copy of it.
namespace tile {
inline constexpr std::uint8_t sky = 0x20;
inline constexpr std::uint8_t ground_top = 0x40;
inline constexpr std::uint8_t ground = 0x41;
inline constexpr std::uint8_t platform = 0x42;
inline constexpr std::uint8_t brick = 0x44;
inline constexpr std::uint8_t used_block = 0x4C;  // 3 x 2, $4C..$51, as a block hit leaves it
inline constexpr std::uint8_t crumble = 0x52;     // $52 and $53 crumble under the feet
inline constexpr std::uint8_t pillar = 0x84;      // 2 x 1, $84 $85
inline constexpr std::uint8_t spikes = 0xA2;      // $A2 and $A3: hit from the side or stood on
inline constexpr std::uint8_t water = 0xF3;       // the surface; the water below it is $F4
inline constexpr std::uint8_t water_deep = 0xF4;
inline constexpr std::uint8_t cloud = 0xDA;    // clouds $DA..$E3, two rows high
inline constexpr std::uint8_t sparkle = 0xF9;  // a bonus block's sparkle, $F9..$FC
inline constexpr std::uint8_t bonus = 0x90;    // a 2 x 2 stone block, $90..$93
// The game's own bonus blocks are 3 x 2 tiles. The upper kind has the bottom row $43 $44 $45
// and a top row whose sum names what a hit gives: a bounce (115), a sparkle (116) or an item
// (204, the bottom row again). The lower kind is $46 $47 $48 over $49 $4A $4B (sum 213).
inline constexpr std::array<std::uint8_t, 3> bounce_block_top{0x25, 0x26, 0x28};
inline constexpr std::array<std::uint8_t, 3> sparkle_block_top{0x25, 0x26, 0x29};
inline constexpr std::array<std::uint8_t, 3> upper_block_bottom{0x43, 0x44, 0x45};
inline constexpr std::array<std::uint8_t, 3> lower_block_top{0x46, 0x47, 0x48};
inline constexpr std::array<std::uint8_t, 3> lower_block_bottom{0x49, 0x4A, 0x4B};
// A big diamond, 2 x 2: $A6 top left, $A7 below it, $A8 top right, $A9 below that.
inline constexpr std::uint8_t gem = 0xA6;
inline constexpr std::uint8_t checkpoint = 0x8F;  // leads into a bonus room
inline constexpr std::uint8_t exit_flag = 0xD7;   // the exit's flag and pole over its foot
inline constexpr std::uint8_t exit_pole = 0xD8;
inline constexpr std::uint8_t stage_exit = 0xD9;  // touched above the feet, ends the stage
inline constexpr std::uint8_t status_diamond = 0xF7;
}  // namespace tile

// Stage maps. The word at $5FFE + 2n points at stage n's list of map records; a record is five
// bytes (block, column, row, times across, times down; a count of 0 means 256) and the list
// ends with a block number $FF. The default lists of stages 1..33 follow each other from $6200
// and end before $8000.
inline constexpr Addr map_pointer_table = 0x5FFE;
inline constexpr Addr map_records_address = 0x6200;
inline constexpr Addr map_records_end_address = 0x8000;
inline constexpr std::uint8_t map_records_end = 0xFF;
// The word at $9200 + 2b is the address of block b: width - 1, height - 1, then its rows top
// first. The default blocks' data follows from $9240.
inline constexpr Addr block_table_address = 0x9200;
inline constexpr Addr block_data_address = 0x9240;

// The status line. Text n (screen codes ended by $FF) starts at the word $9BD2 + 2n; the
// default texts follow the pointers from $9BDC. The word at $9FD3 + 2f is the screen address of
// status field f. The byte at $9FAE + n is the BCD shown for the number n (0..33). The sky rows'
// decoration codes are the 21 bytes $93C8..$93DC.
inline constexpr Addr text_pointer_table = 0x9BD2;
inline constexpr Addr texts_address = 0x9BDC;
inline constexpr Addr status_field_table = 0x9FD3;
inline constexpr std::size_t status_field_count = 17;
inline constexpr Addr display_number_table = 0x9FAE;
inline constexpr Addr sky_decoration_address = 0x93C8;
inline constexpr std::size_t sky_decoration_size = 21;
// The lives of a new game.
inline constexpr Addr lives_address = 0x098F;
inline constexpr std::uint8_t default_lives = 3;

// Stage start: the music track of stage n at $1529 + n; the four start bytes of stage n at
// $60E6 + 4n (start point v is x = byte v, y = byte v + 1; the game uses v = 0 and 2); the map
// column at the right screen edge for start point v at $9FD0 + v (v = 3 reads $9FD3, the
// first status field's low byte); the sprite multicolours at $9D20 and $9D21; the colours of
// the player's three sprites at $146D + player, + 2 and + 4.
inline constexpr Addr stage_music_table = 0x1529;
inline constexpr Addr start_point_table = 0x60E6;
inline constexpr Addr start_column_table = 0x9FD0;
inline constexpr std::size_t start_column_count = 3;
inline constexpr Addr sprite_multicolour_address = 0x9D20;
inline constexpr Addr player_colour_table = 0x146D;
inline constexpr std::size_t player_colour_count = 6;

// The bonus room, the warp and the stage exit. Stages 34..38 are the bonus rooms: their map
// pointers follow stage 33's at $5FFE + 2n, their palette bytes stand in the four stage tables
// at index n and their start points at $60E6 + 4n. A room is 40 map columns wide; its exit is
// the lower floor at its right end (the player stands there at Y $D3). A checkpoint is a run of
// the mark $8F in the ground: touching it leads into a room, and on the return the marks become
// statue tiles counted on from the byte at $2040 (the
// engine keeps them to $52 and $53, the crumbling stone). The stage whose checkpoint ends it is the
// byte at $1DDA (none by default). The exit's two texts start at $15FA and $1612, the warp's
// at $162B; they name the time at status field 9, position 8, the score at position 25 and the
// warp's target at position 28.
inline constexpr std::size_t bonus_stage_first = 34;
inline constexpr std::size_t bonus_stage_last = 38;
inline constexpr std::size_t room_columns = 40;
inline constexpr Addr statue_tile_address = 0x2040;
inline constexpr std::uint8_t default_statue_tile = 0x51;
inline constexpr Addr last_checkpoint_stage_address = 0x1DDA;
inline constexpr Addr exit_text_address = 0x15FA;
inline constexpr Addr exit_second_text_address = 0x1612;
inline constexpr Addr warp_text_address = 0x162B;
inline constexpr Addr warp_text_end = 0x1650;

// The start screen before a game: four text rows from these addresses (rows 0, 1, 3 and 4)
// over the map of stage 39, which the test game points at stage 1's map.
inline constexpr std::array<Addr, 4> start_screen_text_addresses{0x1580, 0x15A7, 0x15BB, 0x15D4};
inline constexpr std::size_t start_screen_stage = 39;

// Numbers of the default texts.
namespace text {
inline constexpr std::uint8_t player_one = 0;  // the players' names, six characters
inline constexpr std::uint8_t player_two = 1;
inline constexpr std::uint8_t get_ready = 2;  // the stage text's second and third lines
inline constexpr std::uint8_t stage = 3;
inline constexpr std::uint8_t header = 4;  // the labels of the status line's first row
}  // namespace text

// Death, time-out and ending. The death arc's rise: lines per drawn frame from $9AEC, ended by
// $FF (the fall walks back along them); it shares its area with the mover steps, which end
// before it. The time-out text and the three texts of the ending (screen codes ended by $FF).
inline constexpr Addr death_arc_address = 0x9AEC;
inline constexpr std::size_t max_death_arc = 0x9BA0 - 0x9AEC - 1;
inline constexpr Addr time_out_text_address = 0x1622;
inline constexpr std::array<Addr, 3> ending_text_addresses{0x0B26, 0x0B3D, 0x0B54};
inline constexpr std::size_t max_ending_text = 22;  // the next text follows 23 bytes on

// One map record as it stands in the image.
struct MapRecord {
    std::uint8_t block = 0;
    std::uint8_t col = 0;
    std::uint8_t row = 0;
    std::uint8_t hrep = 1;
    std::uint8_t vrep = 1;
    bool operator==(const MapRecord&) const = default;
};

// A block of character codes, `width` x `height`, its rows top first.
struct MapBlock {
    std::uint8_t width = 1;
    std::uint8_t height = 1;
    std::vector<std::uint8_t> cells;
    bool operator==(const MapBlock&) const = default;
};

// Numbers of the default blocks.
namespace block {
inline constexpr std::uint8_t sky = 0;           // 1 x 1
inline constexpr std::uint8_t cloud_small = 1;   // 4 x 2
inline constexpr std::uint8_t cloud_wide = 2;    // 5 x 2
inline constexpr std::uint8_t ground = 3;        // 1 x 3: top, then two rows below
inline constexpr std::uint8_t pit_open = 4;      // 1 x 3
inline constexpr std::uint8_t pit_water = 5;     // 1 x 3
inline constexpr std::uint8_t pit_spikes = 6;    // 1 x 3
inline constexpr std::uint8_t platform = 7;      // 1 x 1
inline constexpr std::uint8_t crumble = 8;       // 1 x 1, stone that crumbles
inline constexpr std::uint8_t brick = 9;         // 1 x 1
inline constexpr std::uint8_t spikes = 10;       // 1 x 1
inline constexpr std::uint8_t pillar = 11;       // 2 x 1
inline constexpr std::uint8_t bonus = 12;        // 2 x 2, a stone block
inline constexpr std::uint8_t hill = 13;         // 3 x 2
inline constexpr std::uint8_t gem = 14;          // 2 x 2, a big diamond
inline constexpr std::uint8_t lower_bonus = 15;  // 3 x 2
inline constexpr std::uint8_t upper_bonus = 16;  // 3 x 2, the bouncing kind
inline constexpr std::uint8_t checkpoint = 17;   // 1 x 1, the mark $8F
inline constexpr std::uint8_t stage_exit = 18;   // 1 x 3, the flag, the pole and the exit $D9
inline constexpr std::size_t count = 19;
}  // namespace block

// Objects: the object data table (the game's en.d), the 23-byte object records found through
// a pointer per object code, the stage object lists, the item substitutes, the boss's script,
// the table movers' Y steps, the colour cycle and the sprite images of the VIC bank.
inline constexpr Addr object_data_address = 0x3200;  // 96 bytes
inline constexpr std::size_t object_data_size = 96;
inline constexpr Addr object_pointer_table = 0x303B;  // two bytes per object code
inline constexpr Addr object_records_address = 0x3300;
inline constexpr std::size_t object_record_size = 23;
inline constexpr std::size_t object_code_count = 16;
inline constexpr Addr item_substitutes_address = 0x3032;  // object code $0B by the held item
inline constexpr std::size_t item_substitute_count = 9;
inline constexpr Addr stage_list_pointers = 0x3D20;  // two bytes per stage
inline constexpr Addr empty_stage_list = 0x3D62;     // one end byte; stages 4..32
inline constexpr Addr stage1_objects_address = 0x3D70;
inline constexpr std::size_t max_stage_objects = 86;
// The default lists of stages 2, 3 and 33 (each ends before the next; the last before $3F00).
inline constexpr Addr stage2_objects_address = 0x3E80;
inline constexpr Addr stage3_objects_address = 0x3EB0;
inline constexpr Addr last_stage_objects_address = 0x3EE0;
inline constexpr Addr boss_script_address = 0x3480;
inline constexpr std::size_t max_boss_script = 128;
inline constexpr Addr mover_steps_address = 0x9ADE;
inline constexpr std::size_t max_mover_steps = 0x9BA0 - 0x9ADE;
inline constexpr Addr colour_cycle_address = 0x2F84;
inline constexpr std::size_t colour_cycle_size = 20;
inline constexpr Addr sprite_bank_address = 0xC000;  // sprite pointer p at $C000 + 64 p
inline constexpr std::size_t sprite_bytes = 63;
// The character set of the VIC bank: code c at $C000 + 8 c.
inline constexpr Addr charset_address = 0xC000;
// The player's other sprite set, exchanged with sprites $30..$57 when her power level changes.
inline constexpr Addr swap_sprites_address = 0xA080;
inline constexpr std::uint8_t swap_first_pointer = 0x30;
inline constexpr std::size_t swap_sprite_count = 40;

// The default object codes of the test game.
namespace object {
inline constexpr std::uint8_t crawler = 0;         // stompable walker that turns at ledges
inline constexpr std::uint8_t spiky = 1;           // harmful walker that walks off ledges
inline constexpr std::uint8_t piranha = 2;         // harmful table mover
inline constexpr std::uint8_t hidden_item = 3;     // an item waiting in its block
inline constexpr std::uint8_t gem = 4;             // a collectible item
inline constexpr std::uint8_t boss = 5;            // the three-sprite boss
inline constexpr std::uint8_t lift = 6;            // carries the player to the stage exit
inline constexpr std::uint8_t end_object = 7;      // touched, it ends the game
inline constexpr std::uint8_t block = 8;           // a block of four sprites
inline constexpr std::uint8_t power_item = 9;      // a hidden item of the next power level
inline constexpr std::uint8_t substituted = 0x0B;  // replaced by the held item's substitute
}  // namespace object

// Sprite pointers of the default object images.
namespace sprite {
inline constexpr std::uint8_t lift = 0xC7;
inline constexpr std::uint8_t crawler = 0xC8;       // $C8, $C9 right; $CA, $CB left
inline constexpr std::uint8_t crawler_flat = 0xCC;  // defeated, right and left
inline constexpr std::uint8_t spiky = 0xCE;
inline constexpr std::uint8_t piranha = 0xD0;
inline constexpr std::uint8_t hidden_item = 0xD2;
inline constexpr std::uint8_t gem = 0xD3;
inline constexpr std::uint8_t power_item = 0xD4;
inline constexpr std::uint8_t end_object = 0xDF;
inline constexpr std::uint8_t block = 0xE4;        // four sprites
inline constexpr std::uint8_t boss = 0xE8;         // three frames of three sprites
inline constexpr std::uint8_t boss_beaten = 0xF1;  // three sprites
inline constexpr std::uint8_t shot = 0xF7;         // then the burst $F8..$FB
}  // namespace sprite

// An object record: sprite pointer, flags (bit 0 not multicolour, bit 1 behind the
// background), colour byte, and the twenty object-table entries.
struct ObjectRecord {
    std::uint8_t sprite = 0;
    std::uint8_t flags = 0;
    std::uint8_t colour = 0;
    std::array<std::uint8_t, 20> tables{};
    bool operator==(const ObjectRecord&) const = default;
};

// One record of a stage object list: map column + 1, object row, object code.
struct ObjectPlacement {
    std::uint8_t column_byte = 0;
    std::uint8_t row = 0;
    std::uint8_t code = 0;
    bool operator==(const ObjectPlacement&) const = default;
};

// One stage's four palette bytes as they stand in the image (sky, colour 1, colour 2, dark).
struct StagePalette {
    std::uint8_t sky = 0;
    std::uint8_t colour1 = 0;
    std::uint8_t colour2 = 0;
    std::uint8_t dark = 0;
    bool operator==(const StagePalette&) const = default;
};

class TestGame {
public:
    // The default game, the same on every call and every machine. Its image holds the test
    // sound driver at the game driver's addresses ($41C0 on, see sound_driver.hpp).
    TestGame();

    // --- the in-game image ---
    // Raw bytes at a game address. The program grows to cover them; bytes below $0820 cannot
    // be part of a program loading there (internal error), nor can bytes past $FFFF.
    void set_bytes(Addr address, std::span<const std::uint8_t> bytes);
    void set_byte(Addr address, std::uint8_t value);
    std::uint8_t byte(Addr address) const { return memory_.byte(address); }
    // Raw palette bytes of stage 0..32 (the image's values, high nibbles included).
    void set_stage_palette(std::size_t stage, const StagePalette& palette);
    StagePalette stage_palette(std::size_t stage) const;
    void set_collision_table(std::span<const std::uint8_t, 256> table);
    void set_colour_table(std::span<const std::uint8_t, 256> table);
    void set_stage1_map(std::span<const std::uint8_t, map_rows * map_columns> map);
    void set_map_cell(std::size_t row, std::size_t column, std::uint8_t code);
    std::uint8_t map_cell(std::size_t row, std::size_t column) const;
    // The 30 bytes at $3F00, and whether $9F7F holds JSR $3F00 (three zero bytes when not).
    void set_fire_jump_routine(std::span<const std::uint8_t, fire_jump_routine_size> bytes);
    void set_fire_jump_call(bool present);
    // The default game's routine: reads the joystick and clears the up bit while fire is held.
    static std::span<const std::uint8_t, fire_jump_routine_size> default_fire_jump_routine();

    // Writes a record list (and its end marker) at `at` and points stage 1..38 at it.
    void set_map_records(std::size_t stage, Addr at, std::span<const MapRecord> records);
    // The records of stage 1..38 up to the end marker.
    std::vector<MapRecord> map_records(std::size_t stage) const;
    // Stage 1..38's records followed by `extra`, written after the last list of the image (stage
    // 1's map table follows). For checkpoints and exits placed by a test.
    void add_map_records(std::size_t stage, std::span<const MapRecord> extra);
    // A checkpoint of `width` marks in the ground (map row 17) of stage 1..33 from `column` on.
    void set_checkpoint(std::size_t stage, std::uint8_t column, std::uint8_t width);
    // A stage exit in the row above the ground (map row 16, where a player standing on the
    // ground touches it) of stage 1..33 at `column`.
    void set_stage_exit(std::size_t stage, std::uint8_t column);
    // The four palette bytes and the four start bytes of bonus stage 34..38.
    void set_bonus_palette(std::size_t stage, const StagePalette& palette);
    void set_bonus_start_points(std::size_t stage, std::span<const std::uint8_t, 4> bytes);
    // The byte before the first statue tile.
    void set_statue_tile(std::uint8_t tile);
    // Engine B's jump index k (0..8).
    void set_platform_jump_index(std::size_t k, std::uint8_t index);
    // Writes a block at `at` and points the block table's entry at it.
    void set_block(std::uint8_t number, Addr at, const MapBlock& block);
    MapBlock block(std::uint8_t number) const;
    // The map that stage 1..38's records place, worked out by the kit itself. The records
    // must keep every placement inside the map (no run past column 255 or row 19); the default
    // game's do, and its stage 1 map at $AC00 is stage_map(1).
    std::vector<std::uint8_t> stage_map(std::size_t stage) const;

    // Writes a text (screen codes; the $FF end is added) at `at` and points text `number` at it.
    void set_text(std::uint8_t number, Addr at, std::span<const std::uint8_t> codes);
    // Points status field 0..16 at a screen address.
    void set_status_field(std::size_t field, Addr screen_address);

    // Stage start (see the addresses above): stage 1..33's music track and start bytes, the
    // start columns of start points 0..2, the two sprite multicolours, and the player colours
    // (byte 2s + p: sprite s of player p).
    void set_stage_music(std::size_t stage, std::uint8_t track);
    void set_start_points(std::size_t stage, std::span<const std::uint8_t, 4> bytes);
    void set_start_columns(std::span<const std::uint8_t, start_column_count> columns);
    void set_sprite_multicolours(std::uint8_t first, std::uint8_t second);
    void set_player_colours(std::span<const std::uint8_t, player_colour_count> colours);

    // The 78-byte character animation table (byte 0 the scan position; slot c's period,
    // frame count and copy length at 8c + 1..3, its frame table at 8c + 7 (low) and 8c + 8;
    // destination low at 57 + c and high at 64 + c; neighbouring slots share bytes).
    void set_anim_table(std::span<const std::uint8_t, anim_table_size> table);
    // Colours of a bouncing block for states 1..5.
    void set_bounce_colours(std::span<const std::uint8_t, 5> colours);
    // Cell offsets of the flying diamond for states 1..8.
    void set_glyph_offsets(std::span<const std::uint8_t, 8> offsets);
    // Sparkle tiles: byte 6k + f is frame f of cell k.
    void set_sparkle_tiles(std::span<const std::uint8_t, 36> tiles);
    // Screen offsets of rows 0..24.
    void set_row_table(std::span<const std::uint16_t, screen_rows> offsets);

    // Objects (see the addresses above).
    void set_object_data(std::span<const std::uint8_t, object_data_size> data);
    // The Y of object row `row` before the spawn adds $1D; rows 0..90.
    void set_object_row(std::size_t row, std::uint8_t y);
    void set_object_record(std::uint8_t code, const ObjectRecord& record);
    ObjectRecord object_record(std::uint8_t code) const;
    // Stage 1's object list, ended by $FF; at most 86 records.
    void set_stage_objects(std::span<const ObjectPlacement> list);
    // A list (ended by $FF) written at `at`, and stage 1..33 pointed at it.
    void set_stage_objects(std::size_t stage, Addr at, std::span<const ObjectPlacement> list);
    // Points stage 1..33 at a list address.
    void set_stage_list(std::size_t stage, Addr list);
    void set_item_substitutes(std::span<const std::uint8_t, item_substitute_count> codes);
    void set_boss_script(std::span<const std::uint8_t> script);
    void set_mover_steps(std::span<const std::uint8_t> steps);
    void set_colour_cycle(std::span<const std::uint8_t, colour_cycle_size> colours);
    void set_sprite(std::uint8_t pointer, std::span<const std::uint8_t, sprite_bytes> bitmap);
    // Sprite $30..$57 of the player's other set.
    void set_swap_sprite(std::uint8_t pointer, std::span<const std::uint8_t, sprite_bytes> bitmap);
    // Glyph `code` of the character set.
    void set_char(std::uint8_t code, std::span<const std::uint8_t, 8> glyph);

    // The death arc's rise steps (the $FF end is added), the time-out text and ending text
    // 0..2 (screen codes; the $FF end is added).
    void set_death_arc(std::span<const std::uint8_t> rise);
    void set_time_out_text(std::span<const std::uint8_t> codes);
    void set_ending_text(std::size_t n, std::span<const std::uint8_t> codes);

    // Disk file "1": load address $0820 (little-endian) and the image from $0820 to the
    // program's end ($BFFF, or further when set_bytes wrote beyond it).
    std::vector<std::uint8_t> ingame_program() const;
    // The 64 KB image made from file "1": zero below $0820 and past the program's end.
    std::vector<std::uint8_t> image() const;
    // One past the last address that file "1" holds.
    std::size_t program_end() const { return program_end_; }

    // --- the other files ---
    // Disk file "2": the assembled title program (20088 bytes, loads at $0801, entered at
    // $0810). It unpacks expected_title_koala() to $2000-$4710 and then reaches $080E.
    static std::span<const std::uint8_t> title_program();
    // The disk file "ATG": a 122-byte program file.
    static std::vector<std::uint8_t> atg();

private:
    morvi::Mem64 memory_;
    std::size_t program_end_ = ingame_min_end;
};

// Screen codes of a text of capitals, digits and spaces ("A" = 1, "0" = $30, " " = $20).
std::vector<std::uint8_t> screen_codes(std::string_view text);

// The six files of the game data as the import derives them from `game` (ingame.bin,
// collision_table.bin, colortable.bin, stage1_map.bin, stage_palettes.bin, title_koala.bin), in
// that order; for GameData::from_files.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> game_data_files(
    const TestGame& game = TestGame());

// The test game's disk: files "1", "2" and "ATG" as closed program files, in that order, on a
// disk named "DREAMHOP" with the ID "DH". Tests that need another disk change the list or the
// options and call the writers themselves.
std::vector<DiskFile> game_disk_files(const TestGame& game = TestGame());
DiskOptions game_disk_options();
// The whole disk as a D64 (35 tracks, no error bytes) and as a G64 (the writer's defaults).
// The default game's two images are the known good disks of the built-in digests, so a change
// of the disk writers' output changes those digests too.
std::vector<std::uint8_t> game_d64(const TestGame& game = TestGame());
std::vector<std::uint8_t> game_g64(const TestGame& game = TestGame());

}  // namespace testkit
