// The default test game: its tables, its stage 1 map and its small files.
#include "morvi/testkit/game.hpp"

#include <algorithm>
#include <string_view>

#include "detail/graphics.hpp"
#include "detail/noise.hpp"
#include "detail/objects.hpp"
#include "detail/title_program_bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/testkit/sound_driver.hpp"

namespace testkit {
namespace {

using detail::Noise;

// One byte for each of the 256 tile codes.
constexpr std::size_t table_size = 256;

void fill_stage_palettes(TestGame& game) {
    // Sky and tile colours cycle through plausible C64 combinations; the image keeps junk in
    // the high nibbles of the first three tables, which readers must mask off.
    constexpr std::array<std::uint8_t, 8> skies{6, 14, 0, 11, 6, 9, 0, 4};
    constexpr std::array<std::uint8_t, 8> colours1{5, 2, 8, 12, 13, 10, 15, 7};
    constexpr std::array<std::uint8_t, 8> colours2{9, 11, 2, 5, 3, 8, 12, 14};
    // The noise only supplies the high nibbles, which game_data_files masks off when it writes the
    // palettes.
    Noise noise(0x604E);
    for (std::size_t s = 0; s < stage_count; ++s) {
        const auto junk = [&] { return static_cast<std::uint8_t>(noise.next() & 0xF0); };
        StagePalette p;
        p.sky = static_cast<std::uint8_t>(junk() | skies[s % skies.size()]);
        // Adding s / 8 shifts colour1 by one for each block of eight stages, so sky and tile
        // colours pair up differently; stage 9 takes colours1[(9 + 1) % 8] = 8 and colours2[(9 +
        // 3) % 8] = 3.
        p.colour1 = static_cast<std::uint8_t>(junk() | colours1[(s + s / 8) % colours1.size()]);
        p.colour2 =
            static_cast<std::uint8_t>(junk() | colours2[(s + 3 * (s / 8)) % colours2.size()]);
        // Every eighth stage is dark; the last one marks it with a high value.
        p.dark = s == stage_count - 1 ? 0x80 : (s % 8 == 7 ? 0x01 : 0x00);
        // The darkness byte: stage 7 gets 0x01, and the last stage gets 0x80 whatever its
        // remainder.
        game.set_stage_palette(s, p);
    }
}

void fill_collision_table(TestGame& game) {
    // Flag bits that combine, as stone blocks show with solid | diamond.
    constexpr std::uint8_t solid = 0x01, hazard = 0x40, diamond = 0x80;
    std::array<std::uint8_t, table_size> t{};
    // Both ends of the range are filled.
    const auto fill = [&](std::size_t first, std::size_t last, std::uint8_t flags) {
        for (std::size_t c = first; c <= last; ++c) t[c] = flags;
    };
    fill(0x25, 0x29, solid);            // top rows of the game's upper bonus blocks
    fill(0x40, 0x4B, solid);            // ground, platforms, bricks and bonus blocks
    fill(0x4C, 0x53, solid);            // the used block and the crumbling stone
    fill(0x80, 0x8F, solid);            // pillars and the checkpoint in the ground
    fill(0x90, 0x93, solid | diamond);  // stone blocks
    fill(0xA2, 0xA3, solid | hazard);   // spikes
    fill(0xA6, 0xA9, diamond);          // big diamonds, the only ones a touch collects
    fill(0xF3, 0xF4, hazard);           // water
    game.set_collision_table(t);
}

// The colour table at $AB00 holds what the engine's built-in tile colours hold.
void fill_colour_table(TestGame& game) { game.set_colour_table(TILE_COLOURS); }

// The status line: names, the stage text, the header labels, the field addresses (field f is
// screen row f), the shown numbers, the sky decoration and the lives of a new game.
void fill_status_line(TestGame& game) {
    // The player names are padded to six cells.
    const std::array<std::string_view, 5> texts{"LUNA  ", "NOVA  ", "GET READY", "STAGE",
                                                "   GEMS     LIVES   STAGE TIME"};
    Addr at = texts_address;
    for (std::size_t n = 0; n < texts.size(); ++n) {
        const auto codes = screen_codes(texts[n]);
        game.set_text(static_cast<std::uint8_t>(n), at, codes);
        // Texts sit back to back, each followed by the $FF that set_text appends, hence the + 1;
        // "LUNA  " takes six codes, so the next text starts seven bytes later.
        at = static_cast<Addr>(at + codes.size() + 1);
    }
    for (std::size_t f = 0; f < status_field_count; ++f) {
        // Screen rows are 40 cells wide from $C800, so for example field 2 points to $C850.
        game.set_status_field(f, static_cast<Addr>(0xC800 + 40 * f));
    }
    // Runs to stage_count inclusive, storing each number as two decimal digits in nibbles: 23
    // becomes 0x23.
    for (int n = 0; n <= static_cast<int>(stage_count); ++n) {
        game.set_byte(static_cast<Addr>(display_number_table + n),
                      static_cast<std::uint8_t>((n / 10) << 4 | n % 10));
    }
    // A small cloud at the left (drawn twice, the second lower and further right) and a wide
    // one at the right, drawn into the sky rows.
    constexpr std::array<std::uint8_t, sky_decoration_size> sky{
        0xDA, 0xDC, 0xDD, 0xDE,        // $93C8: the small cloud's top
        0xDF, 0xE1, 0xE2, 0xE3,        // $93CC: its bottom
        0x00, 0x00, 0x00,              // $93D0: not read
        0xDA, 0xDB, 0xDC, 0xDD, 0xDE,  // $93D3: the wide cloud's top
        0xDF, 0xE0, 0xE1, 0xE2, 0xE3,  // $93D8: its bottom
    };
    game.set_bytes(sky_decoration_address, sky);
    game.set_byte(lives_address, default_lives);
}

// A fire-to-jump routine of 30 bytes: the joystick byte with up also pressed while fire is.
constexpr std::array<std::uint8_t, fire_jump_routine_size> fire_jump_routine{
    0xAD, 0x00, 0xDC,  // lda $dc00
    0x85, 0x02,        // sta $02
    0x29, 0x10,        // and #$10
    0xD0, 0x06,        // bne keep (fire not pressed)
    0xA5, 0x02,        // lda $02
    0x29, 0xFE,        // and #$fe (press up)
    0x85, 0x02,        // sta $02
    0xA5, 0x02,        // keep: lda $02
    0x29, 0x0F,        // and #$0f
    0x49, 0x0F,        // eor #$0f
    0x8D, 0x5B, 0x04,  // sta $045b
    0xA5, 0x02,        // lda $02
    0x29, 0x10,        // and #$10
    0x60,              // rts
    0xEA,              // nop
};

void fill_platform_jumps(TestGame& game) {
    // Every third index from 3 to 27.
    constexpr std::array<std::uint8_t, platform_jump_count> indexes{3,  6,  9,  12, 15,
                                                                    18, 21, 24, 27};
    for (std::size_t k = 0; k < indexes.size(); ++k) game.set_platform_jump_index(k, indexes[k]);
}

// Block bounces: the block flashes from white to grey, the diamond flies up from the block's
// middle and drifts right.
void fill_block_tables(TestGame& game) {
    constexpr std::array<std::uint8_t, 5> colours{1, 7, 15, 12, 8};
    constexpr std::array<std::uint8_t, 8> offsets{121, 81, 41, 1, 2, 43, 84, 125};
    game.set_bounce_colours(colours);
    // set_bounce_colours and set_glyph_offsets both write one byte past their table's address.
    game.set_glyph_offsets(offsets);
    std::array<std::uint16_t, screen_rows> rows{};
    // Each row starts 40 cells after the previous one; row 5 starts at 200.
    for (std::size_t r = 0; r < screen_rows; ++r) rows[r] = static_cast<std::uint16_t>(40 * r);
    game.set_row_table(rows);
}

// Stage start: the stages play tracks 1, 2 and 4 in turn; both start points of every stage
// put the player at x 28 (33 on the sprite) standing on the ground row; start point 2 begins
// with the map scrolled to column 128; player one's outline black with orange and yellow,
// player two's blue with light blue and white (her skin and dress are the game's sprite
// multicolours).
void fill_stage_start(TestGame& game) {
    constexpr std::array<std::uint8_t, 3> tracks{1, 2, 4};
    constexpr std::array<std::uint8_t, 4> start{28, 203, 28, 203};
    for (std::size_t stage = 1; stage <= stage_count; ++stage) {
        // Tracks cycle with the stage number: stage 1 plays track 1, stage 3 plays track 4 and
        // stage 4 plays track 1 again.
        game.set_stage_music(stage, tracks[(stage - 1) % tracks.size()]);
        game.set_start_points(stage, start);
    }
    constexpr std::array<std::uint8_t, start_column_count> columns{39, 0, 128};
    game.set_start_columns(columns);
    game.set_sprite_multicolours(10, 0);
    constexpr std::array<std::uint8_t, player_colour_count> colours{0, 6, 8, 14, 7, 1};
    game.set_player_colours(colours);
}

// The bonus rooms' colours and start points, the statue tile, and the texts of the stage exit
// and the warp.
void fill_bonus(TestGame& game) {
    constexpr std::array<std::uint8_t, 5> skies{6, 0, 11, 9, 4};
    for (std::size_t k = 0; k < skies.size(); ++k) {
        const std::size_t stage = bonus_stage_first + k;
        // Bonus room k gets sky skies[k], colour1 5 + k, colour2 2 and is not dark.
        game.set_bonus_palette(stage, {skies[k], static_cast<std::uint8_t>(5 + k), 2, 0});
        // Start point 0 and 2 at the left of the room, on the floor.
        constexpr std::array<std::uint8_t, 4> start{40, 203, 40, 203};
        game.set_bonus_start_points(stage, start);
    }
    game.set_statue_tile(default_statue_tile);
    const auto cleared = screen_codes("STAGE CLEAR");
    const auto counted = screen_codes(" 00 SECS  SCORE");
    const auto warp = screen_codes("WARP TO STAGE");
    // The strict < leaves room for the $FF each text gets; the second exit text must end before
    // the time-out text that fill_ending writes.
    morvi::check(exit_text_address + cleared.size() < exit_second_text_address &&
                     exit_second_text_address + counted.size() < time_out_text_address &&
                     warp_text_address + warp.size() < warp_text_end,
                 "the exit and warp texts fit their places");
    // Writes the codes and their $FF end mark, but unlike set_text it sets no pointer table entry.
    const auto put = [&](Addr at, const std::vector<std::uint8_t>& codes) {
        game.set_bytes(at, codes);
        game.set_byte(static_cast<Addr>(at + codes.size()), 0xFF);
    };
    put(exit_text_address, cleared);
    put(exit_second_text_address, counted);
    put(warp_text_address, warp);
}

// The start screen's texts, each ended by $FF before the next begins, and its stage's map.
void fill_start_screen(TestGame& game) {
    const std::array<std::string_view, 4> texts{"         DREAMHOP  TEST EDITION", "PRESS 1 OR 2",
                                                "OR FIRE TO PLAY",
                                                "     HIGH SCORES AFTER EACH GAME"};
    for (std::size_t n = 0; n < texts.size(); ++n) {
        const auto codes = screen_codes(texts[n]);
        const Addr at = start_screen_text_addresses[n];
        // Each text and its $FF must end before the next text's place, and the last one before the
        // exit text.
        morvi::check(n + 1 == texts.size() ? at + codes.size() < exit_text_address
                                           : at + codes.size() < start_screen_text_addresses[n + 1],
                     "the start screen's texts fit their places");
        game.set_bytes(at, codes);
        game.set_byte(static_cast<Addr>(at + codes.size()), 0xFF);
    }
    // Stages count from 1 with two bytes each, so stage 1's pointer sits at offset 2; copying it
    // makes the start screen's stage draw from stage 1's records rather than its own list.
    const auto stage_1 = static_cast<Addr>(map_pointer_table + 2);
    const std::array<std::uint8_t, 2> pointer{game.byte(stage_1), game.byte(stage_1 + 1)};
    game.set_bytes(static_cast<Addr>(map_pointer_table + 2 * start_screen_stage), pointer);
}

}  // namespace

// fill_start_screen copies stage 1's map pointer, so it must run after detail::fill_stage_maps;
// where two fills write the same bytes, the later one's values stay.
TestGame::TestGame() {
    const auto driver = sound_driver_code();
    set_bytes(driver.address, driver.bytes);
    fill_stage_palettes(*this);
    fill_collision_table(*this);
    fill_colour_table(*this);
    detail::fill_stage_maps(*this);
    fill_status_line(*this);
    set_fire_jump_routine(fire_jump_routine);
    detail::fill_graphics(*this);
    fill_block_tables(*this);
    detail::fill_objects(*this);
    detail::fill_ending(*this);
    fill_platform_jumps(*this);
    fill_stage_start(*this);
    fill_bonus(*this);
    fill_start_screen(*this);
}

void TestGame::set_bytes(Addr address, std::span<const std::uint8_t> bytes) {
    // Bytes below the load address would fall outside what ingame_program saves.
    morvi::check(address >= ingame_load_address, "test game bytes lie below the program");
    // The sum is taken in size_t so it cannot wrap at 16 bits; $FFFF plus two bytes gives $10001
    // and fails the check below.
    const std::size_t end = std::size_t{address} + bytes.size();
    morvi::check(end <= morvi::Mem64::size, "test game bytes run past $FFFF");
    std::copy(bytes.begin(), bytes.end(), memory_.all().begin() + address);
    // program_end_ only grows, to the highest byte ever written, and ingame_program saves up to
    // it.
    program_end_ = std::max(program_end_, end);
}

void TestGame::set_byte(Addr address, std::uint8_t value) {
    const std::array<std::uint8_t, 1> one{value};
    // Single bytes go through set_bytes for the same checks and end tracking.
    set_bytes(address, one);
}

void TestGame::set_stage_palette(std::size_t stage, const StagePalette& palette) {
    morvi::check(stage < stage_count, "test game stage out of range");
    const auto s = static_cast<Addr>(stage);
    // Four parallel tables, each indexed by the stage from 0.
    set_byte(static_cast<Addr>(stage_sky_table + s), palette.sky);
    set_byte(static_cast<Addr>(stage_colour1_table + s), palette.colour1);
    set_byte(static_cast<Addr>(stage_colour2_table + s), palette.colour2);
    set_byte(static_cast<Addr>(stage_dark_table + s), palette.dark);
}

StagePalette TestGame::stage_palette(std::size_t stage) const {
    morvi::check(stage < stage_count, "test game stage out of range");
    const auto s = static_cast<Addr>(stage);
    return {byte(static_cast<Addr>(stage_sky_table + s)),
            byte(static_cast<Addr>(stage_colour1_table + s)),
            byte(static_cast<Addr>(stage_colour2_table + s)),
            byte(static_cast<Addr>(stage_dark_table + s))};
}

void TestGame::set_collision_table(std::span<const std::uint8_t, 256> table) {
    set_bytes(collision_table_address, table);
}

void TestGame::set_colour_table(std::span<const std::uint8_t, 256> table) {
    set_bytes(colour_table_address, table);
}

void TestGame::set_stage1_map(std::span<const std::uint8_t, map_rows * map_columns> map) {
    set_bytes(stage1_map_address, map);
}

void TestGame::set_map_cell(std::size_t row, std::size_t column, std::uint8_t code) {
    morvi::check(row < map_rows && column < map_columns, "test game map cell out of range");
    // The map is stored row by row, so cell (r, c) sits at r * map_columns + c.
    set_byte(static_cast<Addr>(stage1_map_address + row * map_columns + column), code);
}

std::uint8_t TestGame::map_cell(std::size_t row, std::size_t column) const {
    morvi::check(row < map_rows && column < map_columns, "test game map cell out of range");
    return byte(static_cast<Addr>(stage1_map_address + row * map_columns + column));
}

void TestGame::set_fire_jump_routine(std::span<const std::uint8_t, fire_jump_routine_size> bytes) {
    set_bytes(fire_jump_routine_address, bytes);
}

void TestGame::set_fire_jump_call(bool present) {
    // A JSR opcode ($20) followed by the routine's address, low byte first; without the call the
    // three bytes are zero.
    const std::array<std::uint8_t, 3> call{0x20, morvi::lo(fire_jump_routine_address),
                                           morvi::hi(fire_jump_routine_address)};
    const std::array<std::uint8_t, 3> none{};
    set_bytes(fire_jump_call_address, present ? call : none);
}

std::span<const std::uint8_t, fire_jump_routine_size> TestGame::default_fire_jump_routine() {
    return fire_jump_routine;
}

void TestGame::set_map_records(std::size_t stage, Addr at, std::span<const MapRecord> records) {
    // Stage numbers run from 1 through the bonus stages, and stage n's pointer sits at slot 2 * n.
    morvi::check(stage >= 1 && stage <= bonus_stage_last, "test game stage out of range");
    std::vector<std::uint8_t> bytes;
    for (const auto& r : records)
        bytes.insert(bytes.end(), {r.block, r.col, r.row, r.hrep, r.vrep});
    bytes.push_back(map_records_end);
    // Only the pointer moves to the new list; the bytes of any old list stay in memory.
    set_bytes(at, bytes);
    const std::array<std::uint8_t, 2> pointer{morvi::lo(at), morvi::hi(at)};
    set_bytes(static_cast<Addr>(map_pointer_table + 2 * stage), pointer);
}

std::vector<MapRecord> TestGame::map_records(std::size_t stage) const {
    morvi::check(stage >= 1 && stage <= bonus_stage_last, "test game stage out of range");
    const auto pointer = static_cast<Addr>(map_pointer_table + 2 * stage);
    std::size_t at = memory_.word_at(pointer);
    std::vector<MapRecord> out;
    while (true) {
        // Both the end mark and each full five-byte record are checked against the 64K image, so a
        // list without an end mark fails rather than reading past the end.
        morvi::check(at < morvi::Mem64::size, "test game map records end inside the image");
        if (byte(static_cast<Addr>(at)) == map_records_end) return out;
        morvi::check(at + 5 <= morvi::Mem64::size, "test game map records end inside the image");
        const auto b = [&](std::size_t i) { return byte(static_cast<Addr>(at + i)); };
        out.push_back({b(0), b(1), b(2), b(3), b(4)});
        at += 5;
    }
}

void TestGame::add_map_records(std::size_t stage, std::span<const MapRecord> extra) {
    // The stage's current list plus the extra records, written out again as a whole.
    auto records = map_records(stage);
    records.insert(records.end(), extra.begin(), extra.end());
    // After the furthest-reaching list of the image.
    std::size_t end = map_records_address;
    // The new list goes after the furthest-reaching end of any stage's list, so no other list is
    // overwritten; a list at $A000 with 3 records ends at $A000 + 15 + 1 = $A010.
    for (std::size_t n = 1; n <= bonus_stage_last; ++n) {
        const std::size_t at = memory_.word_at(static_cast<Addr>(map_pointer_table + 2 * n));
        end = std::max(end, at + 5 * map_records(n).size() + 1);
    }
    // The whole new list and its end mark must end by the end of the records area.
    morvi::check(end + 5 * records.size() + 1 <= map_records_end_address,
                 "test game map records fit their area");
    set_map_records(stage, static_cast<Addr>(end), records);
    // Stage 1 alone also has a drawn map in the image, rebuilt from its records so that both
    // agree.
    if (stage == 1) {
        const auto map = stage_map(1);
        set_stage1_map(std::span<const std::uint8_t, map_rows * map_columns>(map));
    }
}

void TestGame::set_checkpoint(std::size_t stage, std::uint8_t column, std::uint8_t width) {
    morvi::check(stage >= 1 && stage <= stage_count, "test game stage out of range");
    // A checkpoint block on row 17, repeated width times across and once down.
    const std::array<MapRecord, 1> mark{{{block::checkpoint, column, 17, width, 1}}};
    add_map_records(stage, mark);
}

void TestGame::set_stage_exit(std::size_t stage, std::uint8_t column) {
    morvi::check(stage >= 1 && stage <= stage_count, "test game stage out of range");
    // The exit's foot, its last row, stands in row 16.
    const std::array<MapRecord, 1> exit{{{block::stage_exit, column, 14, 1, 1}}};
    add_map_records(stage, exit);
}

void TestGame::set_bonus_palette(std::size_t stage, const StagePalette& palette) {
    morvi::check(stage >= bonus_stage_first && stage <= bonus_stage_last,
                 "test game bonus stage out of range");
    const auto n = static_cast<Addr>(stage);
    // Bonus stages are numbered from 1 like the map lists, so stage n takes slot n - 1 of the same
    // tables that set_stage_palette indexes from 0.
    set_byte(static_cast<Addr>(stage_sky_table - 1 + n), palette.sky);
    set_byte(static_cast<Addr>(stage_colour1_table - 1 + n), palette.colour1);
    set_byte(static_cast<Addr>(stage_colour2_table - 1 + n), palette.colour2);
    set_byte(static_cast<Addr>(stage_dark_table - 1 + n), palette.dark);
}

void TestGame::set_bonus_start_points(std::size_t stage, std::span<const std::uint8_t, 4> bytes) {
    morvi::check(stage >= bonus_stage_first && stage <= bonus_stage_last,
                 "test game bonus stage out of range");
    set_bytes(static_cast<Addr>(start_point_table + 4 * stage), bytes);
}

void TestGame::set_statue_tile(std::uint8_t tile) { set_byte(statue_tile_address, tile); }

void TestGame::set_block(std::uint8_t number, Addr at, const MapBlock& block) {
    // Width and height are stored minus one, so each fits a byte; a 2 by 3 block is stored as 1, 2
    // and then its six cells.
    morvi::check(block.width >= 1 && block.height >= 1 &&
                     block.cells.size() == std::size_t{block.width} * block.height,
                 "test game block has width x height cells");
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(block.width - 1),
                                    static_cast<std::uint8_t>(block.height - 1)};
    bytes.insert(bytes.end(), block.cells.begin(), block.cells.end());
    set_bytes(at, bytes);
    const std::array<std::uint8_t, 2> pointer{morvi::lo(at), morvi::hi(at)};
    // The block table holds two bytes per block number.
    set_bytes(static_cast<Addr>(block_table_address + 2 * number), pointer);
}

MapBlock TestGame::block(std::uint8_t number) const {
    const Addr at = memory_.word_at(static_cast<Addr>(block_table_address + 2 * number));
    MapBlock out;
    out.width = static_cast<std::uint8_t>(byte(at) + 1);
    out.height = static_cast<std::uint8_t>(byte(static_cast<Addr>(at + 1)) + 1);
    const std::size_t count = std::size_t{out.width} * out.height;
    // Every cell of the block must lie inside the 64K image.
    morvi::check(at + 2 + count <= morvi::Mem64::size, "test game block lies inside the image");
    for (std::size_t i = 0; i < count; ++i)
        out.cells.push_back(byte(static_cast<Addr>(at + 2 + i)));
    return out;
}

std::vector<std::uint8_t> TestGame::stage_map(std::size_t stage) const {
    // Cells start at 0, records are drawn in list order, and a later record overwrites earlier
    // ones where they overlap.
    std::vector<std::uint8_t> map(map_rows * map_columns, 0);
    for (const auto& r : map_records(stage)) {
        const auto b = block(r.block);
        // A repeat count of 0 stands for 256.
        const std::size_t across = r.hrep == 0 ? 256 : r.hrep;
        const std::size_t down = r.vrep == 0 ? 256 : r.vrep;
        for (std::size_t j = 0; j < down; ++j) {
            for (std::size_t i = 0; i < b.height; ++i) {
                const std::size_t row = r.row + j * b.height + i;
                for (std::size_t k = 0; k < across; ++k) {
                    for (std::size_t l = 0; l < b.width; ++l) {
                        // Copies are laid side by side; a block 2 wide with hrep 3 at column 10
                        // fills columns 10 to 15.
                        const std::size_t column = r.col + k * b.width + l;
                        // Any cell past the map's edge fails, so a record must fit entirely.
                        morvi::check(row < map_rows && column < map_columns,
                                     "test game map records stay inside the map");
                        map[row * map_columns + column] = b.cells[i * b.width + l];
                    }
                }
            }
        }
    }
    return map;
}

void TestGame::set_text(std::uint8_t number, Addr at, std::span<const std::uint8_t> codes) {
    std::vector<std::uint8_t> bytes(codes.begin(), codes.end());
    // Every text ends with $FF.
    bytes.push_back(0xFF);
    set_bytes(at, bytes);
    const std::array<std::uint8_t, 2> pointer{morvi::lo(at), morvi::hi(at)};
    // The text pointer table holds two bytes per text number.
    set_bytes(static_cast<Addr>(text_pointer_table + 2 * number), pointer);
}

void TestGame::set_status_field(std::size_t field, Addr screen_address) {
    morvi::check(field < status_field_count, "test game status field out of range");
    const std::array<std::uint8_t, 2> address{morvi::lo(screen_address), morvi::hi(screen_address)};
    set_bytes(static_cast<Addr>(status_field_table + 2 * field), address);
}

void TestGame::set_stage_music(std::size_t stage, std::uint8_t track) {
    morvi::check(stage >= 1 && stage <= stage_count, "test game stage out of range");
    // Indexed by stage number from 1.
    set_byte(static_cast<Addr>(stage_music_table + stage), track);
}

void TestGame::set_start_points(std::size_t stage, std::span<const std::uint8_t, 4> bytes) {
    morvi::check(stage >= 1 && stage <= stage_count, "test game stage out of range");
    // Four bytes per stage; bonus start points share this table.
    set_bytes(static_cast<Addr>(start_point_table + 4 * stage), bytes);
}

void TestGame::set_start_columns(std::span<const std::uint8_t, start_column_count> columns) {
    set_bytes(start_column_table, columns);
}

void TestGame::set_sprite_multicolours(std::uint8_t first, std::uint8_t second) {
    const std::array<std::uint8_t, 2> bytes{first, second};
    set_bytes(sprite_multicolour_address, bytes);
}

void TestGame::set_player_colours(std::span<const std::uint8_t, player_colour_count> colours) {
    set_bytes(player_colour_table, colours);
}

void TestGame::set_anim_table(std::span<const std::uint8_t, anim_table_size> table) {
    set_bytes(anim_table_address, table);
}

void TestGame::set_bounce_colours(std::span<const std::uint8_t, 5> colours) {
    set_bytes(static_cast<Addr>(bounce_colours_address + 1), colours);
}

void TestGame::set_glyph_offsets(std::span<const std::uint8_t, 8> offsets) {
    set_bytes(static_cast<Addr>(glyph_offsets_address + 1), offsets);
}

void TestGame::set_sparkle_tiles(std::span<const std::uint8_t, 36> tiles) {
    set_bytes(sparkle_tiles_address, tiles);
}

void TestGame::set_platform_jump_index(std::size_t k, std::uint8_t index) {
    morvi::check(k < platform_jump_count, "platform jump index out of range");
    set_byte(static_cast<Addr>(platform_jump_table + k), index);
}

void TestGame::set_row_table(std::span<const std::uint16_t, screen_rows> offsets) {
    for (std::size_t r = 0; r < screen_rows; ++r) {
        // Each offset is split into a low-byte table and a high-byte table, both indexed by row.
        set_byte(static_cast<Addr>(row_table_low_address + r), morvi::lo(offsets[r]));
        set_byte(static_cast<Addr>(row_table_high_address + r), morvi::hi(offsets[r]));
    }
}

std::vector<std::uint8_t> TestGame::ingame_program() const {
    const auto all = memory_.all();
    // Two header bytes holding the load address, low byte first, then every byte from the load
    // address up to program_end_.
    std::vector<std::uint8_t> out(2 + program_end_ - ingame_load_address);
    out[0] = morvi::lo(ingame_load_address);
    out[1] = morvi::hi(ingame_load_address);
    std::copy(all.begin() + ingame_load_address,
              all.begin() + static_cast<std::ptrdiff_t>(program_end_), out.begin() + 2);
    return out;
}

std::vector<std::uint8_t> TestGame::image() const {
    const auto all = memory_.all();
    // The whole 64K memory, not just the program.
    return {all.begin(), all.end()};
}

std::span<const std::uint8_t> TestGame::title_program() { return detail::title_program_bytes; }

std::vector<std::uint8_t> TestGame::atg() {
    // A program file loading at $C000: a routine that copies a line of text to the screen,
    // then the text and a fixed pattern up to 122 bytes.
    std::vector<std::uint8_t> out{0x00, 0xC0,        // load address $C000
                                  0xA2, 0x00,        // ldx #0
                                  0xBD, 0x10, 0xC0,  // lda text,x
                                  0xF0, 0x06,        // beq done
                                  0x9D, 0x00, 0x04,  // sta $0400,x
                                  0xE8,              // inx
                                  0xD0, 0xF5,        // bne loop
                                  0x60,              // done: rts
                                  0xEA, 0xEA};       // to $C010
    constexpr std::string_view text = "DREAMHOP TEST GAME";
    // Masking with 0x3F turns capitals into screen codes 1 to 26 and leaves digits and spaces as
    // they are.
    for (const char ch : text) out.push_back(static_cast<std::uint8_t>(ch & 0x3F));
    // The zero stops the routine's copy loop at its beq.
    out.push_back(0x00);
    Noise noise(0xA76);
    while (out.size() < 122) out.push_back(noise.next());
    return out;
}

std::vector<std::uint8_t> screen_codes(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (const char ch : text) {
        // Capitals become 1 to 26 and digits and spaces keep their values, so "GO 2" gives 7, 15,
        // 32, 50; any other character fails the check.
        const bool capital = ch >= 'A' && ch <= 'Z';
        const bool digit = ch >= '0' && ch <= '9';
        morvi::check(capital || digit || ch == ' ',
                     "test game texts hold capitals, digits, spaces");
        out.push_back(capital ? static_cast<std::uint8_t>(ch - 'A' + 1)
                              : static_cast<std::uint8_t>(ch));
    }
    return out;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> game_data_files(
    const TestGame& game) {
    const auto image = game.image();
    const auto range = [&](std::size_t start, std::size_t count) {
        return std::vector<std::uint8_t>(
            image.begin() + static_cast<std::ptrdiff_t>(start),
            image.begin() + static_cast<std::ptrdiff_t>(start + count));
    };
    std::vector<std::uint8_t> palettes;
    for (std::size_t s = 0; s < stage_count; ++s) {
        const auto p = game.stage_palette(s);
        // The junk high nibbles of the three colours are masked off here, while the darkness byte
        // is kept whole.
        palettes.insert(palettes.end(), {static_cast<std::uint8_t>(p.sky & 0x0F),
                                         static_cast<std::uint8_t>(p.colour1 & 0x0F),
                                         static_cast<std::uint8_t>(p.colour2 & 0x0F), p.dark});
    }
    // ingame.bin is the full 64K image, unlike disk file "1", which holds the program with its
    // load address.
    return {{"ingame.bin", image},
            {"collision_table.bin", range(collision_table_address, 256)},
            {"colortable.bin", range(colour_table_address, 256)},
            {"stage1_map.bin", range(stage1_map_address, map_rows * map_columns)},
            {"stage_palettes.bin", palettes},
            {"title_koala.bin", expected_title_koala()}};
}

std::vector<DiskFile> game_disk_files(const TestGame& game) {
    const auto title = TestGame::title_program();
    return {{"1", 0x82, game.ingame_program()},
            {"2", 0x82, {title.begin(), title.end()}},
            {"ATG", 0x82, TestGame::atg()}};
}

DiskOptions game_disk_options() {
    DiskOptions options;
    options.name = "DREAMHOP";
    options.id = "DH";
    return options;
}

std::vector<std::uint8_t> game_d64(const TestGame& game) {
    // The same three files and disk name are written in D64 form here and in G64 form below.
    return write_d64(game_disk_files(game), game_disk_options());
}

std::vector<std::uint8_t> game_g64(const TestGame& game) {
    return write_g64(game_disk_files(game), game_disk_options());
}

}  // namespace testkit
