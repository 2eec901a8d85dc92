// The default test game: its tables, its stage 1 map and its small files.
#include "morvi/testkit/game.hpp"

#include <algorithm>
#include <string_view>

#include "detail/objects.hpp"
#include "detail/title_program_bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/sound_driver.hpp"

namespace testkit {
namespace {

// A fixed-seed generator of the kit's noise, the same everywhere (no library distribution).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    std::uint8_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state_ >> 24);
    }

private:
    std::uint32_t state_;
};

constexpr std::size_t table_size = 256;

void fill_stage_palettes(TestGame& game) {
    // Sky and tile colours cycle through plausible C64 combinations; the image keeps junk in
    // the high nibbles of the first three tables, which readers must mask off.
    constexpr std::array<std::uint8_t, 8> skies{6, 14, 0, 11, 6, 9, 0, 4};
    constexpr std::array<std::uint8_t, 8> colours1{5, 2, 8, 12, 13, 10, 15, 7};
    constexpr std::array<std::uint8_t, 8> colours2{9, 11, 2, 5, 3, 8, 12, 14};
    Noise noise(0x604E);
    for (std::size_t s = 0; s < stage_count; ++s) {
        const auto junk = [&] { return static_cast<std::uint8_t>(noise.next() & 0xF0); };
        StagePalette p;
        p.sky = static_cast<std::uint8_t>(junk() | skies[s % skies.size()]);
        p.colour1 = static_cast<std::uint8_t>(junk() | colours1[(s + s / 8) % colours1.size()]);
        p.colour2 =
            static_cast<std::uint8_t>(junk() | colours2[(s + 3 * (s / 8)) % colours2.size()]);
        // Every eighth stage is dark; the last one marks it with a high value.
        p.dark = s == stage_count - 1 ? 0x80 : (s % 8 == 7 ? 0x01 : 0x00);
        game.set_stage_palette(s, p);
    }
}

void fill_collision_table(TestGame& game) {
    constexpr std::uint8_t solid = 0x01, hazard5 = 0x20, hazard6 = 0x40, diamond = 0x80;
    std::array<std::uint8_t, table_size> t{};
    const auto fill = [&](std::size_t first, std::size_t last, std::uint8_t flags) {
        for (std::size_t c = first; c <= last; ++c) t[c] = flags;
    };
    fill(0x40, 0x4B, solid);            // ground, bricks, platforms, pillars
    fill(0x50, 0x53, diamond);          // diamonds
    fill(0x58, 0x5B, solid | hazard5);  // spikes
    fill(0x5C, 0x5F, hazard6);          // water
    fill(0x80, 0x8F, solid);            // the second brick set
    fill(0x90, 0x93, solid | diamond);  // bonus blocks
    fill(0x25, 0x29, solid);            // top rows of the game's upper bonus blocks
    fill(0xA6, 0xA9, diamond);          // big diamonds
    game.set_collision_table(t);
}

void fill_colour_table(TestGame& game) {
    std::array<std::uint8_t, table_size> t{};
    for (std::size_t c = 0; c < table_size; ++c) {
        // Bit 3 selects multicolour characters; the low bits vary with the code.
        t[c] = static_cast<std::uint8_t>(((c >> 3) & 0x07) | ((c & 0x40) != 0 ? 0x08 : 0x00));
    }
    t[tile::sky] = 0x00;
    t[tile::ground_top] = 0x0D;
    t[tile::ground] = 0x09;
    t[tile::brick] = 0x0A;
    t[tile::platform] = 0x0F;
    t[tile::pillar] = 0x0C;
    t[tile::diamond] = 0x0B;
    t[tile::spikes] = 0x0F;
    t[tile::water] = 0x0E;
    t[tile::cloud] = 0x01;
    game.set_colour_table(t);
}

// The default blocks in block-number order, their data packed from block_data_address on.
void fill_blocks(TestGame& game) {
    using namespace tile;
    static_assert(block::sky == 0 && block::stage_exit == block::count - 1);
    const std::array<MapBlock, block::count> blocks{{
        {1, 1, {sky}},
        {5, 1, {cloud + 1, cloud, cloud + 1, cloud, cloud + 1}},
        {5, 1, {cloud, cloud + 1, cloud, cloud + 1, cloud}},
        {1, 3, {ground_top, ground, ground}},
        {1, 3, {sky, sky, sky}},
        {1, 3, {sky, sky, water}},
        {1, 3, {sky, sky, spikes}},
        {1, 1, {platform}},
        {1, 1, {diamond}},
        {1, 1, {brick}},
        {1, 1, {spikes}},
        {1, 1, {pillar}},
        {2, 2, {bonus, bonus + 1, bonus + 2, bonus + 3}},
        {3, 2, {sky, brick, sky, brick, brick, brick}},
        {2, 2, {gem, gem + 2, gem + 1, gem + 3}},
        {3, 2, {lower_block_top[0], lower_block_top[1], lower_block_top[2],
                lower_block_bottom[0], lower_block_bottom[1], lower_block_bottom[2]}},
        {3, 2, {bounce_block_top[0], bounce_block_top[1], bounce_block_top[2],
                upper_block_bottom[0], upper_block_bottom[1], upper_block_bottom[2]}},
        {1, 1, {checkpoint}},
        {1, 1, {stage_exit}},
    }};
    Addr at = block_data_address;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        game.set_block(static_cast<std::uint8_t>(b), at, blocks[b]);
        at = static_cast<Addr>(at + 2 + blocks[b].cells.size());
    }
}

// Stage 1: ground with pits of water and spikes, platforms with diamonds above them, pillars,
// a brick shelf, clouds and an end wall.
std::vector<MapRecord> stage1_records() {
    using namespace block;
    std::vector<MapRecord> r{{sky, 0, 0, 0, 20}};
    // Clouds every 37 columns, alternating between map rows 2 and 3.
    for (std::uint8_t k = 0; k < 7; ++k) {
        r.push_back({k % 2 == 0 ? cloud_a : cloud_b, static_cast<std::uint8_t>(37 * k + 5),
                     static_cast<std::uint8_t>(2 + k % 2), 1, 1});
    }
    r.push_back({ground, 0, 17, 0, 1});
    r.push_back({pit_open, 40, 17, 4, 1});
    r.push_back({pit_water, 90, 17, 5, 1});
    r.push_back({pit_spikes, 150, 17, 4, 1});
    r.push_back({pit_water, 200, 17, 5, 1});
    struct Platform {
        std::uint8_t row, first, last;
    };
    constexpr std::array<Platform, 7> platforms{{{13, 24, 29},
                                                 {13, 60, 67},
                                                 {9, 63, 66},
                                                 {13, 110, 115},
                                                 {13, 170, 177},
                                                 {9, 173, 176},
                                                 {13, 220, 226}}};
    for (const auto& p : platforms) {
        r.push_back({platform, p.first, p.row, static_cast<std::uint8_t>(p.last - p.first + 1), 1});
        r.push_back({diamond, static_cast<std::uint8_t>((p.first + p.last) / 2),
                     static_cast<std::uint8_t>(p.row - 1), 1, 1});
    }
    r.push_back({brick, 130, 12, 6, 1});
    r.push_back({diamond, 132, 11, 1, 1});
    r.push_back({spikes, 185, 16, 3, 1});
    r.push_back({pillar, 80, 14, 2, 3});
    r.push_back({pillar, 240, 12, 2, 5});
    r.push_back({brick, 252, 5, 4, 12});
    // Within reach of the start: a big diamond on the ground and two bonus blocks that a jump
    // from the ground hits from below.
    r.push_back({gem, 12, 15, 1, 1});
    r.push_back({lower_bonus, 14, 10, 1, 1});
    r.push_back({upper_bonus, 33, 10, 1, 1});
    return r;
}

// Stages 2..33, each its own mix of the same parts: pits, platforms with diamonds, bonus
// blocks, pillars, hills, spikes and an end wall; dark stages get a brick ceiling in place of
// the clouds.
std::vector<MapRecord> stage_records(std::size_t stage, bool dark) {
    using namespace block;
    Noise noise(static_cast<std::uint32_t>(0x5000 + stage));
    const auto pick = [&](int low, int high) {  // low..high
        return static_cast<std::uint8_t>(low + noise.next() % (high - low + 1));
    };
    std::vector<MapRecord> r{{sky, 0, 0, 0, 20}};
    if (dark) {
        r.push_back({brick, 0, 0, 0, 2});
    } else {
        for (int c = pick(2, 20); c < 220; c += pick(30, 45)) {
            r.push_back({noise.next() % 2 ? cloud_a : cloud_b, static_cast<std::uint8_t>(c),
                         pick(1, 4), 1, 1});
        }
    }
    r.push_back({ground, 0, 17, 0, 1});
    // The stage in sections of 28 columns after a safe start; each gets a pit or not, a
    // platform, a bonus block, a pillar or a hill, and sometimes spikes or a high ledge.
    for (int section = 20; section <= 216; section += 28) {
        if (noise.next() % 2 != 0) {
            const std::uint8_t kinds[] = {pit_open, pit_water, pit_spikes};
            r.push_back({kinds[noise.next() % 3], static_cast<std::uint8_t>(section + pick(2, 8)),
                         17, pick(3, 5), 1});
        }
        switch (noise.next() % 4) {
            case 0:
            case 1: {
                const std::uint8_t row = pick(11, 14);
                const std::uint8_t first = static_cast<std::uint8_t>(section + pick(10, 16));
                const std::uint8_t length = pick(3, 8);
                r.push_back({platform, first, row, length, 1});
                r.push_back({diamond, static_cast<std::uint8_t>(first + length / 2),
                             static_cast<std::uint8_t>(row - 1), pick(1, 2), 1});
                break;
            }
            case 2:
                r.push_back({bonus, static_cast<std::uint8_t>(section + pick(10, 20)), pick(10, 12),
                             pick(1, 3), 1});
                break;
            default: {
                const std::uint8_t height = pick(2, 5);
                r.push_back({pillar, static_cast<std::uint8_t>(section + pick(18, 24)),
                             static_cast<std::uint8_t>(17 - height), 2, height});
                r.push_back(
                    {hill, static_cast<std::uint8_t>(section + pick(8, 14)), 15, pick(1, 2), 1});
                break;
            }
        }
        if (noise.next() % 4 == 0) {
            r.push_back(
                {spikes, static_cast<std::uint8_t>(section + pick(20, 24)), 16, pick(1, 3), 1});
        }
        if (noise.next() % 3 == 0) {
            const std::uint8_t first = static_cast<std::uint8_t>(section + pick(4, 12));
            const std::uint8_t length = pick(3, 6);
            r.push_back({brick, first, pick(6, 8), length, 1});
            r.push_back({diamond, first, 5, length, 1});
        }
    }
    r.push_back({brick, 252, 5, 4, 12});
    return r;
}

// Bonus room k (0..4): a floor with a lower step at the right end, where the player leaves,
// a wall at the left, and rows of diamonds over a platform that differ from room to room.
std::vector<MapRecord> bonus_room_records(std::size_t k) {
    using namespace block;
    const auto n = static_cast<std::uint8_t>(k);
    return {{sky, 0, 0, 0, 20},
            {ground, 0, 17, 30, 1},
            {platform, 30, 18, 10, 2},
            {brick, 0, 8, 1, 9},
            {platform, static_cast<std::uint8_t>(8 + 2 * n), 13, 10, 1},
            {diamond, static_cast<std::uint8_t>(8 + 2 * n), 12, 10, 1},
            {diamond, static_cast<std::uint8_t>(4 + n), static_cast<std::uint8_t>(8 + n), 6, 1}};
}

void fill_stage_maps(TestGame& game) {
    fill_blocks(game);
    Addr at = map_records_address;
    for (std::size_t stage = 1; stage <= bonus_stage_last; ++stage) {
        std::vector<MapRecord> records;
        if (stage >= bonus_stage_first) {
            records = bonus_room_records(stage - bonus_stage_first);
        } else {
            const bool dark = game.stage_palette(stage - 1).dark != 0;
            records = stage == 1 ? stage1_records() : stage_records(stage, dark);
        }
        game.set_map_records(stage, at, records);
        at = static_cast<Addr>(at + 5 * records.size() + 1);
    }
    morvi::check(at <= map_records_end_address, "the test game's map records fit their area");
    const auto map = game.stage_map(1);
    game.set_stage1_map(std::span<const std::uint8_t, map_rows * map_columns>(map));
}

// The status line: names, the stage text, the header labels, the field addresses (field f is
// screen row f), the shown numbers, the sky decoration and the lives of a new game.
void fill_status_line(TestGame& game) {
    const std::array<std::string_view, 5> texts{"LUNA  ", "NOVA  ", "GET READY", "STAGE",
                                                "   GEMS     LIVES   STAGE TIME"};
    Addr at = texts_address;
    for (std::size_t n = 0; n < texts.size(); ++n) {
        const auto codes = screen_codes(texts[n]);
        game.set_text(static_cast<std::uint8_t>(n), at, codes);
        at = static_cast<Addr>(at + codes.size() + 1);
    }
    for (std::size_t f = 0; f < status_field_count; ++f) {
        game.set_status_field(f, static_cast<Addr>(0xC800 + 40 * f));
    }
    for (int n = 0; n <= static_cast<int>(stage_count); ++n) {
        game.set_byte(static_cast<Addr>(display_number_table + n),
                      static_cast<std::uint8_t>((n / 10) << 4 | n % 10));
    }
    // Two small clouds at the left and a longer one at the right, drawn into the sky rows.
    constexpr std::array<std::uint8_t, sky_decoration_size> sky{
        0x60, 0x61, 0x61, 0x60,        // $93C8: the left cloud's top rows
        0x61, 0x60, 0x60, 0x61,        // $93CC: its lower rows
        0x00, 0x00, 0x00,              // $93D0: not read
        0x60, 0x61, 0x60, 0x61, 0x60,  // $93D3: the right cloud's top
        0x61, 0x60, 0x61, 0x60, 0x61,  // $93D8: its bottom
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

// The character animation: water ripples through four frames, the diamonds glint in two and
// the spikes flicker in two; slots 3 to 6 are idle (long period, nothing copied).
void fill_tile_animation(TestGame& game) {
    struct Slot {
        std::uint8_t period;
        std::uint8_t frames;
        std::uint8_t first_char;
        std::uint8_t chars;
    };
    constexpr std::array<Slot, 3> animated{
        {{5, 4, tile::water, 4}, {9, 2, tile::diamond, 4}, {12, 2, tile::spikes, 1}}};
    constexpr std::size_t idle_slots = 4;
    constexpr std::uint8_t idle_period = 127;
    constexpr Addr charset = 0xC000;

    std::array<std::uint8_t, anim_table_size> table{};
    table[0] = 7;  // the first scan starts at slot 6
    Addr frame_tables = anim_frames_address;
    Addr frames = static_cast<Addr>(anim_frames_address + 0x10);
    std::size_t c = 0;
    for (const auto& slot : animated) {
        const std::size_t bytes = std::size_t{slot.chars} * 8;
        table[8 * c + 1] = slot.period;
        table[8 * c + 2] = static_cast<std::uint8_t>(slot.frames - 1);
        table[8 * c + 3] = static_cast<std::uint8_t>(bytes - 1);
        table[8 * c + 7] = morvi::lo(frame_tables);
        table[8 * c + 8] = morvi::hi(frame_tables);
        const auto dest = static_cast<Addr>(charset + slot.first_char * 8);
        table[57 + c] = morvi::lo(dest);
        table[64 + c] = morvi::hi(dest);
        for (std::size_t f = 0; f < slot.frames; ++f) {
            const std::array<std::uint8_t, 2> pointer{morvi::lo(frames), morvi::hi(frames)};
            game.set_bytes(static_cast<Addr>(frame_tables + 2 * f), pointer);
            // Stripes that move one pixel per frame.
            for (std::size_t i = 0; i < bytes; ++i) {
                const auto row = static_cast<unsigned>(0x33u << ((i + f) % 4));
                game.set_byte(static_cast<Addr>(frames + i),
                              static_cast<std::uint8_t>(row | (row >> 8)));
            }
            frames = static_cast<Addr>(frames + bytes);
        }
        frame_tables = static_cast<Addr>(frame_tables + 2 * slot.frames);
        ++c;
    }
    for (std::size_t i = 0; i < idle_slots; ++i, ++c) {
        table[8 * c + 1] = idle_period;
        table[8 * c + 7] = morvi::lo(anim_frames_address);
        table[8 * c + 8] = morvi::hi(anim_frames_address);
    }
    game.set_anim_table(table);
}

void fill_platform_jumps(TestGame& game) {
    constexpr std::array<std::uint8_t, platform_jump_count> indexes{3,  6,  9,  12, 15,
                                                                    18, 21, 24, 27};
    for (std::size_t k = 0; k < indexes.size(); ++k) game.set_platform_jump_index(k, indexes[k]);
}

// Block bounces and sparkles: the block flashes from white to grey, the diamond flies up from
// the block's middle and drifts right; the sparkle's cells run through tiles $A0 + 6k + f.
void fill_block_tables(TestGame& game) {
    constexpr std::array<std::uint8_t, 5> colours{1, 7, 15, 12, 8};
    constexpr std::array<std::uint8_t, 8> offsets{121, 81, 41, 1, 2, 43, 84, 125};
    game.set_bounce_colours(colours);
    game.set_glyph_offsets(offsets);
    std::array<std::uint8_t, 36> sparkle{};
    for (std::size_t i = 0; i < sparkle.size(); ++i) {
        sparkle[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    game.set_sparkle_tiles(sparkle);
    std::array<std::uint16_t, screen_rows> rows{};
    for (std::size_t r = 0; r < screen_rows; ++r) rows[r] = static_cast<std::uint16_t>(40 * r);
    game.set_row_table(rows);
}

// Stage start: the stages play tracks 1, 2 and 4 in turn; both start points of every stage
// put the player at x 28 (33 on the sprite) standing on the ground row; start point 2 begins
// with the map scrolled to column 128; player one in red and yellow, player two in blue and
// white.
void fill_stage_start(TestGame& game) {
    constexpr std::array<std::uint8_t, 3> tracks{1, 2, 4};
    constexpr std::array<std::uint8_t, 4> start{28, 203, 28, 203};
    for (std::size_t stage = 1; stage <= stage_count; ++stage) {
        game.set_stage_music(stage, tracks[(stage - 1) % tracks.size()]);
        game.set_start_points(stage, start);
    }
    constexpr std::array<std::uint8_t, start_column_count> columns{39, 0, 128};
    game.set_start_columns(columns);
    game.set_sprite_multicolours(10, 0);
    constexpr std::array<std::uint8_t, player_colour_count> colours{2, 6, 8, 14, 7, 1};
    game.set_player_colours(colours);
}

// The bonus rooms' colours and start points, the statue tile, and the texts of the stage exit
// and the warp.
void fill_bonus(TestGame& game) {
    constexpr std::array<std::uint8_t, 5> skies{6, 0, 11, 9, 4};
    for (std::size_t k = 0; k < skies.size(); ++k) {
        const std::size_t stage = bonus_stage_first + k;
        game.set_bonus_palette(stage, {skies[k], static_cast<std::uint8_t>(5 + k), 2, 0});
        // Start point 0 and 2 at the left of the room, on the floor.
        constexpr std::array<std::uint8_t, 4> start{40, 203, 40, 203};
        game.set_bonus_start_points(stage, start);
    }
    game.set_statue_tile(default_statue_tile);
    const auto cleared = screen_codes("STAGE CLEAR");
    const auto counted = screen_codes(" 00 SECS  SCORE");
    const auto warp = screen_codes("WARP TO STAGE");
    morvi::check(exit_text_address + cleared.size() < exit_second_text_address &&
                     exit_second_text_address + counted.size() < time_out_text_address &&
                     warp_text_address + warp.size() < warp_text_end,
                 "the exit and warp texts fit their places");
    const auto put = [&](Addr at, const std::vector<std::uint8_t>& codes) {
        game.set_bytes(at, codes);
        game.set_byte(static_cast<Addr>(at + codes.size()), 0xFF);
    };
    put(exit_text_address, cleared);
    put(exit_second_text_address, counted);
    put(warp_text_address, warp);
}

}  // namespace

TestGame::TestGame() {
    const auto driver = sound_driver_code();
    set_bytes(driver.address, driver.bytes);
    fill_stage_palettes(*this);
    fill_collision_table(*this);
    fill_colour_table(*this);
    fill_stage_maps(*this);
    fill_status_line(*this);
    set_fire_jump_routine(fire_jump_routine);
    fill_tile_animation(*this);
    fill_block_tables(*this);
    detail::fill_objects(*this);
    detail::fill_ending(*this);
    fill_platform_jumps(*this);
    fill_stage_start(*this);
    fill_bonus(*this);
}

void TestGame::set_bytes(Addr address, std::span<const std::uint8_t> bytes) {
    morvi::check(address >= ingame_load_address, "test game bytes lie below the program");
    const std::size_t end = std::size_t{address} + bytes.size();
    morvi::check(end <= morvi::Mem64::size, "test game bytes run past $FFFF");
    std::copy(bytes.begin(), bytes.end(), memory_.all().begin() + address);
    program_end_ = std::max(program_end_, end);
}

void TestGame::set_byte(Addr address, std::uint8_t value) {
    const std::array<std::uint8_t, 1> one{value};
    set_bytes(address, one);
}

void TestGame::set_stage_palette(std::size_t stage, const StagePalette& palette) {
    morvi::check(stage < stage_count, "test game stage out of range");
    const auto s = static_cast<Addr>(stage);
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
    set_byte(static_cast<Addr>(stage1_map_address + row * map_columns + column), code);
}

std::uint8_t TestGame::map_cell(std::size_t row, std::size_t column) const {
    morvi::check(row < map_rows && column < map_columns, "test game map cell out of range");
    return byte(static_cast<Addr>(stage1_map_address + row * map_columns + column));
}

void TestGame::set_fire_jump_routine(
    std::span<const std::uint8_t, fire_jump_routine_size> bytes) {
    set_bytes(fire_jump_routine_address, bytes);
}

void TestGame::set_fire_jump_call(bool present) {
    const std::array<std::uint8_t, 3> call{0x20, morvi::lo(fire_jump_routine_address),
                                           morvi::hi(fire_jump_routine_address)};
    const std::array<std::uint8_t, 3> none{};
    set_bytes(fire_jump_call_address, present ? call : none);
}

std::span<const std::uint8_t, fire_jump_routine_size> TestGame::default_fire_jump_routine() {
    return fire_jump_routine;
}

void TestGame::set_map_records(std::size_t stage, Addr at, std::span<const MapRecord> records) {
    morvi::check(stage >= 1 && stage <= bonus_stage_last, "test game stage out of range");
    std::vector<std::uint8_t> bytes;
    for (const auto& r : records)
        bytes.insert(bytes.end(), {r.block, r.col, r.row, r.hrep, r.vrep});
    bytes.push_back(map_records_end);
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
        morvi::check(at < morvi::Mem64::size, "test game map records end inside the image");
        if (byte(static_cast<Addr>(at)) == map_records_end) return out;
        morvi::check(at + 5 <= morvi::Mem64::size, "test game map records end inside the image");
        const auto b = [&](std::size_t i) { return byte(static_cast<Addr>(at + i)); };
        out.push_back({b(0), b(1), b(2), b(3), b(4)});
        at += 5;
    }
}

void TestGame::add_map_records(std::size_t stage, std::span<const MapRecord> extra) {
    auto records = map_records(stage);
    records.insert(records.end(), extra.begin(), extra.end());
    // After the furthest-reaching list of the image.
    std::size_t end = map_records_address;
    for (std::size_t n = 1; n <= bonus_stage_last; ++n) {
        const std::size_t at = memory_.word_at(static_cast<Addr>(map_pointer_table + 2 * n));
        end = std::max(end, at + 5 * map_records(n).size() + 1);
    }
    morvi::check(end + 5 * records.size() + 1 <= map_records_end_address,
                 "test game map records fit their area");
    set_map_records(stage, static_cast<Addr>(end), records);
    if (stage == 1) {
        const auto map = stage_map(1);
        set_stage1_map(std::span<const std::uint8_t, map_rows * map_columns>(map));
    }
}

void TestGame::set_checkpoint(std::size_t stage, std::uint8_t column, std::uint8_t width) {
    morvi::check(stage >= 1 && stage <= stage_count, "test game stage out of range");
    const std::array<MapRecord, 1> mark{{{block::checkpoint, column, 17, width, 1}}};
    add_map_records(stage, mark);
}

void TestGame::set_stage_exit(std::size_t stage, std::uint8_t column) {
    morvi::check(stage >= 1 && stage <= stage_count, "test game stage out of range");
    const std::array<MapRecord, 1> exit{{{block::stage_exit, column, 16, 1, 1}}};
    add_map_records(stage, exit);
}

void TestGame::set_bonus_palette(std::size_t stage, const StagePalette& palette) {
    morvi::check(stage >= bonus_stage_first && stage <= bonus_stage_last,
                 "test game bonus stage out of range");
    const auto n = static_cast<Addr>(stage);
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
    morvi::check(block.width >= 1 && block.height >= 1 &&
                     block.cells.size() == std::size_t{block.width} * block.height,
                 "test game block has width x height cells");
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(block.width - 1),
                                    static_cast<std::uint8_t>(block.height - 1)};
    bytes.insert(bytes.end(), block.cells.begin(), block.cells.end());
    set_bytes(at, bytes);
    const std::array<std::uint8_t, 2> pointer{morvi::lo(at), morvi::hi(at)};
    set_bytes(static_cast<Addr>(block_table_address + 2 * number), pointer);
}

MapBlock TestGame::block(std::uint8_t number) const {
    const Addr at = memory_.word_at(static_cast<Addr>(block_table_address + 2 * number));
    MapBlock out;
    out.width = static_cast<std::uint8_t>(byte(at) + 1);
    out.height = static_cast<std::uint8_t>(byte(static_cast<Addr>(at + 1)) + 1);
    const std::size_t count = std::size_t{out.width} * out.height;
    morvi::check(at + 2 + count <= morvi::Mem64::size, "test game block lies inside the image");
    for (std::size_t i = 0; i < count; ++i)
        out.cells.push_back(byte(static_cast<Addr>(at + 2 + i)));
    return out;
}

std::vector<std::uint8_t> TestGame::stage_map(std::size_t stage) const {
    std::vector<std::uint8_t> map(map_rows * map_columns, 0);
    for (const auto& r : map_records(stage)) {
        const auto b = block(r.block);
        const std::size_t across = r.hrep == 0 ? 256 : r.hrep;
        const std::size_t down = r.vrep == 0 ? 256 : r.vrep;
        for (std::size_t j = 0; j < down; ++j) {
            for (std::size_t i = 0; i < b.height; ++i) {
                const std::size_t row = r.row + j * b.height + i;
                for (std::size_t k = 0; k < across; ++k) {
                    for (std::size_t l = 0; l < b.width; ++l) {
                        const std::size_t column = r.col + k * b.width + l;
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
    bytes.push_back(0xFF);
    set_bytes(at, bytes);
    const std::array<std::uint8_t, 2> pointer{morvi::lo(at), morvi::hi(at)};
    set_bytes(static_cast<Addr>(text_pointer_table + 2 * number), pointer);
}

void TestGame::set_status_field(std::size_t field, Addr screen_address) {
    morvi::check(field < status_field_count, "test game status field out of range");
    const std::array<std::uint8_t, 2> address{morvi::lo(screen_address), morvi::hi(screen_address)};
    set_bytes(static_cast<Addr>(status_field_table + 2 * field), address);
}

void TestGame::set_stage_music(std::size_t stage, std::uint8_t track) {
    morvi::check(stage >= 1 && stage <= stage_count, "test game stage out of range");
    set_byte(static_cast<Addr>(stage_music_table + stage), track);
}

void TestGame::set_start_points(std::size_t stage, std::span<const std::uint8_t, 4> bytes) {
    morvi::check(stage >= 1 && stage <= stage_count, "test game stage out of range");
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
        set_byte(static_cast<Addr>(row_table_low_address + r), morvi::lo(offsets[r]));
        set_byte(static_cast<Addr>(row_table_high_address + r), morvi::hi(offsets[r]));
    }
}

std::vector<std::uint8_t> TestGame::ingame_program() const {
    const auto all = memory_.all();
    std::vector<std::uint8_t> out(2 + program_end_ - ingame_load_address);
    out[0] = morvi::lo(ingame_load_address);
    out[1] = morvi::hi(ingame_load_address);
    std::copy(all.begin() + ingame_load_address,
              all.begin() + static_cast<std::ptrdiff_t>(program_end_), out.begin() + 2);
    return out;
}

std::vector<std::uint8_t> TestGame::image() const {
    const auto all = memory_.all();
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
    for (const char ch : text) out.push_back(static_cast<std::uint8_t>(ch & 0x3F));
    out.push_back(0x00);
    Noise noise(0xA76);
    while (out.size() < 122) out.push_back(noise.next());
    return out;
}

std::vector<std::uint8_t> screen_codes(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (const char ch : text) {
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
        palettes.insert(palettes.end(), {static_cast<std::uint8_t>(p.sky & 0x0F),
                                         static_cast<std::uint8_t>(p.colour1 & 0x0F),
                                         static_cast<std::uint8_t>(p.colour2 & 0x0F), p.dark});
    }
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
    return write_d64(game_disk_files(game), game_disk_options());
}

std::vector<std::uint8_t> game_g64(const TestGame& game) {
    return write_g64(game_disk_files(game), game_disk_options());
}

}  // namespace testkit
