// The test game's objects: the object data table, records, stage 1's object list, the boss's
// script, the table movers' steps, the colour cycle and the sprite images, with their setters.
#include "detail/objects.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "detail/graphics.hpp"
#include "detail/sprite_tables.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/game.hpp"

namespace testkit {
namespace {

using morvi::hi;
using morvi::lo;

// Sprite height in lines; each Rows entry holds one line's 24 pixels in its low 24 bits.
constexpr std::size_t rows = 21;
using Rows = std::array<std::uint32_t, rows>;

// A hi-res box of pixels x0..x1, rows y0..y1 (bit 23 is the leftmost pixel).
void box(Rows& r, int x0, int x1, int y0, int y1) {
    // Bounds are inclusive and bits are ORed in, so boxes add up. x must lie in 0..23 and y in
    // 0..20.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) r[static_cast<std::size_t>(y)] |= 1u << (23 - x);
    }
}

// The same packing as sprite_bytes_of: bits 23 to 16 go first, so the leftmost pixel is the first
// byte's top bit.
std::array<std::uint8_t, sprite_bytes> bitmap(const Rows& r) {
    std::array<std::uint8_t, sprite_bytes> out{};
    for (std::size_t y = 0; y < rows; ++y) {
        out[3 * y] = static_cast<std::uint8_t>(r[y] >> 16);
        out[3 * y + 1] = static_cast<std::uint8_t>(r[y] >> 8);
        out[3 * y + 2] = static_cast<std::uint8_t>(r[y]);
    }
    return out;
}

void fill_sprites(TestGame& game) {
    // put writes a bitmap built from boxes; art converts hand-drawn lines.
    const auto put = [&](std::uint8_t pointer, const Rows& r) {
        game.set_sprite(pointer, bitmap(r));
    };
    const auto art = [&](std::uint8_t pointer, std::span<const std::string_view> lines) {
        game.set_sprite(pointer, detail::sprite_bytes_of(lines));
    };
    art(sprite::lift, detail::lift_art);
    for (std::uint8_t f = 0; f < 2; ++f) {  // the crawler, two steps each way, and flattened
        // Right-facing frames go to crawler and crawler+1, and their multicolour mirrors, pair by
        // pair, to crawler+2 and crawler+3.
        const auto right = detail::sprite_bytes_of(detail::crawler_art[f]);
        game.set_sprite(static_cast<std::uint8_t>(sprite::crawler + f), right);
        game.set_sprite(static_cast<std::uint8_t>(sprite::crawler + 2 + f),
                        detail::mirrored(right, true));
    }
    // The flattened crawler works the same way: facing right at crawler_flat, mirrored at
    // crawler_flat+1.
    const auto flat = detail::sprite_bytes_of(detail::crawler_flat_art);
    game.set_sprite(sprite::crawler_flat, flat);
    game.set_sprite(static_cast<std::uint8_t>(sprite::crawler_flat + 1),
                    detail::mirrored(flat, true));
    for (std::uint8_t f = 0; f < 2; ++f) {
        art(static_cast<std::uint8_t>(sprite::spiky + f), detail::spiky_art[f]);
        art(static_cast<std::uint8_t>(sprite::piranha + f), detail::piranha_art[f]);
    }
    art(sprite::hidden_item, detail::apple_art);
    art(sprite::gem, detail::gem_art);
    art(sprite::power_item, detail::star_art);
    art(sprite::end_object, detail::end_flag_art);
    for (int f = 0; f < 4; ++f) {  // The block of four: framed squares.
        Rows r{};
        box(r, 0, 23, 0, 20);
        box(r, 2 + f, 21 - f, 2, 18);
        // XOR with this mask clears pixels 2+f to 21 on rows 2 to 18 of the filled square. For f =
        // 0 the row becomes 0xFFFFFF ^ 0x3FFFFC = 0xC00003. For f = 3 the mask is 0x07FFFC and the
        // row becomes 0xF80003, so the left border thickens as f grows.
        for (std::size_t y = 2; y <= 18; ++y) r[y] ^= 0x3ffffcu & (0xffffffu >> (2 + f));
        put(static_cast<std::uint8_t>(sprite::block + f), r);
    }
    // The boss: three frames of three sprites side by side, then beaten.
    for (std::size_t f = 0; f < detail::boss_art.size(); ++f) {
        // Frames 0, 1 and 2 start at boss, boss+3 and boss+6; any later frame goes to boss_beaten.
        const auto base =
            static_cast<std::uint8_t>(f < 3 ? sprite::boss + 3 * f : sprite::boss_beaten);
        // Each 36-pair line is cut into three 12-pair pieces; piece p takes pairs 12p to 12p+11
        // for sprite base+p. With 12 marks per line, line_bits reads each piece as multicolour.
        for (std::size_t part = 0; part < 3; ++part) {
            std::array<std::string_view, 21> lines;
            for (std::size_t y = 0; y < lines.size(); ++y) {
                const auto line = detail::boss_art[f][y];
                morvi::check(line.size() == 36, "the boss is 36 pairs wide");
                lines[y] = line.substr(12 * part, 12);
            }
            art(static_cast<std::uint8_t>(base + part), lines);
        }
    }
    {  // The shot, a ball, and its burst, growing rings.
        Rows r{};
        // A 4×4 square at pixels 10..13, rows 8..11, widened by a 6-pixel bar on rows 9 and 10,
        // makes a rounded ball.
        box(r, 10, 13, 8, 11);
        box(r, 9, 14, 9, 10);
        put(sprite::shot, r);
        for (int f = 1; f <= 4; ++f) {
            Rows b{};
            // Ring f is a hollow rectangle around the ball's centre, h = 2f pixels out: columns
            // 11-h to 12+h, rows 9-h to 10+h. At f = 4 it spans columns 3 to 20 and rows 1 to 18,
            // still inside the sprite.
            const int h = 2 * f;
            box(b, 11 - h, 12 + h, 9 - h, 9 - h);
            box(b, 11 - h, 12 + h, 10 + h, 10 + h);
            box(b, 11 - h, 11 - h, 9 - h, 10 + h);
            box(b, 12 + h, 12 + h, 9 - h, 10 + h);
            put(static_cast<std::uint8_t>(sprite::shot + f), b);
        }
    }
}

// The object data table: the Y of each object row (an object of row r stands on map row r), the
// slot bits and masks, the screen-flash colours and the homing shot's speeds.
void fill_object_data(TestGame& game) {
    std::array<std::uint8_t, object_data_size> d{};
    // Row r gets Y = 40 + 8r, so map row 17 stands at 176. Only rows 0 to 19 are set here; the
    // rest stay 0.
    for (std::size_t r = 0; r < 20; ++r) d[5 + r] = static_cast<std::uint8_t>(40 + 8 * r);
    for (std::size_t s = 0; s < 8; ++s) {
        // Bytes 36 to 43 hold each slot's bit and bytes 44 to 51 its clearing mask; slot 3 gives
        // 0x08 and 0xF7.
        d[36 + s] = static_cast<std::uint8_t>(1u << s);
        d[44 + s] = static_cast<std::uint8_t>(~(1u << s));
    }
    constexpr std::array<std::uint8_t, 5> flash{0, 1, 7, 15, 1};
    // Five flash colours fill bytes 52 to 56, and eight homing speeds fill bytes 57 to 64.
    std::copy(flash.begin(), flash.end(), d.begin() + 52);
    constexpr std::array<std::uint8_t, 8> homing{0, 1, 2, 3, 3, 2, 1, 0};
    std::copy(homing.begin(), homing.end(), d.begin() + 57);
    game.set_object_data(d);
}

// A small object's record: frames for moving right and left, kind, points, defeat frames, speed,
// animation delay, fall mode (or the mover's turning index) and colour byte.
struct Small {
    // type goes to table entry 0; sprite, flags and colour become the record's first three bytes.
    std::uint8_t type, sprite, flags, colour;
    // first0 to last0 and first1 to last1 bound the two frame ranges; defeat0 and defeat1 are the
    // frames shown when defeated.
    std::uint8_t first0, last0, first1, last1, kind, points, defeat0, defeat1, speed, delay, mode;
};

// tables[0] is the type, entries 1 to 4 the frame ranges, 5 kind, 6 points, 7 and 8 the defeat
// frames, 11 speed, 12 delay, 13 mode, and 18 a second copy of the colour. Entries 9, 10, 14 to 17
// and 19 are zero.
ObjectRecord small_record(const Small& o) {
    ObjectRecord r;
    r.sprite = o.sprite;
    r.flags = o.flags;
    r.colour = o.colour;
    r.tables = {o.type,    o.first0,  o.last0, o.first1, o.last1,  o.kind,  o.points,
                o.defeat0, o.defeat1, 0,       0,        o.speed,  o.delay, o.mode,
                0,         0,         0,       0,        o.colour, 0};
    return r;
}

void fill_records(TestGame& game) {
    // The crawler starts on crawler+2, moves with speed 1 and delay 7, scores 0x10, and shows the
    // flattened frames when defeated.
    const auto crawler = small_record(
        {0, sprite::crawler + 2, 0x00, 5, sprite::crawler, sprite::crawler + 1, sprite::crawler + 2,
         sprite::crawler + 3, 0x00, 0x10, sprite::crawler_flat, sprite::crawler_flat + 1, 1, 7, 1});
    // Every code first gets the crawler's record, so codes without a record of their own below
    // behave as crawlers; the later calls overwrite it.
    for (std::uint8_t code = 0; code < object_code_count; ++code) {
        game.set_object_record(code, crawler);
    }
    game.set_object_record(
        object::spiky, small_record({0, sprite::spiky, 0x01, 0x87, sprite::spiky, sprite::spiky + 1,
                                     sprite::spiky, sprite::spiky + 1, 0x01, 0x00, 0, 0, 1, 5, 0}));
    game.set_object_record(
        object::piranha,
        small_record({1, sprite::piranha, 0x00, 2, sprite::piranha, sprite::piranha + 1,
                      sprite::piranha, sprite::piranha + 1, 0x01, 0x00, 0, 0, 0, 3, 0}));
    game.set_object_record(
        object::hidden_item,
        small_record({0, sprite::hidden_item, 0x01, 10, sprite::hidden_item, sprite::hidden_item,
                      sprite::hidden_item, sprite::hidden_item, 0x02, 0x00, 0, 0, 1, 0, 0}));
    game.set_object_record(object::gem,
                           small_record({0, sprite::gem, 0x01, 0x87, sprite::gem, sprite::gem,
                                         sprite::gem, sprite::gem, 0x12, 0x00, 0, 0, 0, 0, 2}));
    game.set_object_record(object::lift,
                           small_record({0, sprite::lift, 0x01, 15, sprite::lift, sprite::lift,
                                         sprite::lift, sprite::lift, 0x01, 0x00, 0, 0, 0, 0, 2}));
    game.set_object_record(
        object::end_object,
        small_record({0, sprite::end_object, 0x01, 1, sprite::end_object, sprite::end_object,
                      sprite::end_object, sprite::end_object, 0x01, 0x00, 0, 0, 0, 0, 2}));
    game.set_object_record(
        object::power_item,
        small_record({0, sprite::power_item, 0x01, 14, sprite::power_item, sprite::power_item,
                      sprite::power_item, sprite::power_item, 0x02, 0x00, 0, 0, 0, 0, 2}));
    // The boss: frames $E8, $EB, $EE in steps of 3 (past its last frame $EC it goes back to $EB),
    // beaten frames from $F1, its script.
    ObjectRecord boss;
    boss.sprite = sprite::boss;
    boss.colour = 2;
    boss.tables = {3,
                   0,
                   1,
                   sprite::boss,
                   sprite::boss + 4,
                   0xE0,
                   0,
                   0,
                   0,
                   sprite::boss_beaten,
                   0,
                   lo(boss_script_address),
                   hi(boss_script_address),
                   3,
                   0,
                   0,
                   0,
                   0,
                   2,
                   0};
    // The boss's table holds its script address at entries 11 and 12, low byte first.
    game.set_object_record(object::boss, boss);
    ObjectRecord block;
    block.sprite = sprite::block;
    // The block sets only its sprite and type 4; its other fields keep ObjectRecord's defaults.
    block.tables[0] = 4;
    game.set_object_record(object::block, block);
}

void fill_lists(TestGame& game) {
    // A lone 0xFF is an empty list; every stage points at it until its own list is set below.
    game.set_byte(empty_stage_list, 0xFF);
    for (std::size_t stage = 1; stage <= stage_count; ++stage) {
        game.set_stage_list(stage, empty_stage_list);
    }
    // Stage 1: crawlers on the ground and on platforms, a spiky walker, a piranha in the first
    // pool, items on a platform and in the brick shelf.
    constexpr std::array<ObjectPlacement, 9> stage1{{{46, 17, object::crawler},
                                                     {63, 13, object::crawler},
                                                     {71, 17, object::spiky},
                                                     {93, 19, object::piranha},
                                                     {113, 13, object::gem},
                                                     {134, 13, object::hidden_item},
                                                     {161, 17, object::crawler},
                                                     {174, 13, object::crawler},
                                                     {181, 17, object::gem}}};
    // The one-argument overload checks the 86-record limit and writes at stage1_objects_address.
    game.set_stage_objects(stage1);
    // Stages 2 and 3: walkers on the ground and on platforms, piranhas in the pools.
    constexpr std::array<ObjectPlacement, 8> stage2{{{27, 17, object::crawler},
                                                     {34, 12, object::crawler},
                                                     {47, 19, object::piranha},
                                                     {91, 17, object::spiky},
                                                     {101, 13, object::crawler},
                                                     {151, 17, object::crawler},
                                                     {163, 19, object::piranha},
                                                     {216, 17, object::spiky}}};
    // The three-argument overload has no size check. With its 0xFF terminator, this list takes 3 ×
    // 8 + 1 = 25 bytes from stage2_objects_address.
    game.set_stage_objects(2, stage2_objects_address, stage2);
    constexpr std::array<ObjectPlacement, 9> stage3{{{25, 17, object::crawler},
                                                     {51, 19, object::piranha},
                                                     {61, 19, object::piranha},
                                                     {96, 11, object::crawler},
                                                     {123, 17, object::spiky},
                                                     {136, 12, object::crawler},
                                                     {166, 17, object::crawler},
                                                     {189, 19, object::piranha},
                                                     {204, 13, object::crawler}}};
    game.set_stage_objects(3, stage3_objects_address, stage3);
    // The last stage: the boss in front of the end wall.
    constexpr std::array<ObjectPlacement, 1> last{{{229, 17, object::boss}}};
    // The stage numbered stage_count gets the boss.
    game.set_stage_objects(stage_count, last_stage_objects_address, last);
    // A hidden item while the power level is low, the next power level's item after that.
    constexpr std::array<std::uint8_t, item_substitute_count> substitutes{
        object::hidden_item, object::hidden_item, object::power_item,
        object::power_item,  object::power_item,  object::power_item,
        object::power_item,  object::power_item,  object::power_item};
    game.set_item_substitutes(substitutes);
    // The boss walks left, hops up and down, walks back right, and starts again.
    constexpr std::array<std::uint8_t, 13> script{20, 1, 0,  10,   0, 0xFE, 10,
                                                  0,  1, 20, 0xFE, 0, 0xFF};
    // 13 bytes, well within the 128 that set_boss_script allows.
    game.set_boss_script(script);
}

void fill_tables(TestGame& game) {
    // The piranha leaps from index 0: up fast, slower near the top, then back down.
    constexpr std::array<std::uint8_t, 12> steps{0, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0, 0xFF};
    // Twelve bytes ending in 0xFF, checked against max_mover_steps.
    game.set_mover_steps(steps);
    constexpr std::array<std::uint8_t, colour_cycle_size> cycle{1, 7, 15, 10, 2, 8,  9,  7,  1, 13,
                                                                5, 3, 14, 4,  6, 11, 12, 15, 1, 7};
    game.set_colour_cycle(cycle);
}

}  // namespace

namespace detail {

void fill_objects(TestGame& game) {
    fill_object_data(game);
    fill_records(game);
    fill_lists(game);
    fill_tables(game);
    fill_sprites(game);
}

}  // namespace detail

// Writes the whole table, so any set_object_row must come after it, or its single byte would be
// overwritten.
void TestGame::set_object_data(std::span<const std::uint8_t, object_data_size> data) {
    set_bytes(object_data_address, data);
}

void TestGame::set_object_row(std::size_t row, std::uint8_t y) {
    // Row r is byte 5+r, so rows 0 to 90 reach offsets 5 to 95.
    morvi::check(row < 91, "object row lies inside the row table");
    set_byte(static_cast<Addr>(object_data_address + 5 + row), y);
}

void TestGame::set_object_record(std::uint8_t code, const ObjectRecord& record) {
    morvi::check(code < object_code_count, "test game object code out of range");
    // Each code has a fixed slot, object_record_size bytes apart, and its pointer-table entry (low
    // byte, then high) is rewritten to that slot; code 2's pointer sits at object_pointer_table +
    // 4 and + 5. The record holds sprite, flags and colour, then the table bytes from offset 3.
    const auto at = static_cast<Addr>(object_records_address + object_record_size * code);
    set_byte(static_cast<Addr>(object_pointer_table + 2 * code), morvi::lo(at));
    set_byte(static_cast<Addr>(object_pointer_table + 2 * code + 1), morvi::hi(at));
    std::array<std::uint8_t, object_record_size> bytes{record.sprite, record.flags, record.colour};
    std::copy(record.tables.begin(), record.tables.end(), bytes.begin() + 3);
    set_bytes(at, bytes);
}

ObjectRecord TestGame::object_record(std::uint8_t code) const {
    morvi::check(code < object_code_count, "test game object code out of range");
    // Reads the code's fixed slot rather than following the pointer table, matching
    // set_object_record's layout byte for byte.
    const auto at = static_cast<Addr>(object_records_address + object_record_size * code);
    ObjectRecord r;
    r.sprite = byte(at);
    r.flags = byte(static_cast<Addr>(at + 1));
    r.colour = byte(static_cast<Addr>(at + 2));
    for (std::size_t j = 0; j < r.tables.size(); ++j) {
        r.tables[j] = byte(static_cast<Addr>(at + 3 + j));
    }
    return r;
}

void TestGame::set_stage_objects(std::span<const ObjectPlacement> list) {
    // Stage 1's list is the only one checked against max_stage_objects.
    morvi::check(list.size() <= max_stage_objects, "a stage list holds at most 86 records");
    set_stage_objects(1, stage1_objects_address, list);
}

void TestGame::set_stage_objects(std::size_t stage, Addr at,
                                 std::span<const ObjectPlacement> list) {
    // Each placement takes three bytes and a 0xFF ends the list, so n placements use 3n + 1 bytes.
    // The stage pointer is then set to the list's start.
    const auto list_at = at;
    for (const auto& p : list) {
        const std::array<std::uint8_t, 3> bytes{p.column_byte, p.row, p.code};
        set_bytes(at, bytes);
        at = static_cast<Addr>(at + 3);
    }
    set_byte(at, 0xFF);
    set_stage_list(stage, list_at);
}

void TestGame::set_stage_list(std::size_t stage, Addr list) {
    // Stages count from 1; stage s has its pointer at stage_list_pointers + 2(s − 1), low byte
    // first.
    morvi::check(stage >= 1 && stage <= stage_count, "test game stage out of range");
    const auto at = static_cast<Addr>(stage_list_pointers + 2 * (stage - 1));
    set_byte(at, morvi::lo(list));
    set_byte(static_cast<Addr>(at + 1), morvi::hi(list));
}

void TestGame::set_item_substitutes(std::span<const std::uint8_t, item_substitute_count> codes) {
    set_bytes(item_substitutes_address, codes);
}

void TestGame::set_boss_script(std::span<const std::uint8_t> script) {
    morvi::check(script.size() <= max_boss_script, "the boss script has room for 128 bytes");
    set_bytes(boss_script_address, script);
}

void TestGame::set_mover_steps(std::span<const std::uint8_t> steps) {
    morvi::check(steps.size() <= max_mover_steps, "the mover steps end before the row table");
    set_bytes(mover_steps_address, steps);
}

void TestGame::set_colour_cycle(std::span<const std::uint8_t, colour_cycle_size> colours) {
    set_bytes(colour_cycle_address, colours);
}

void TestGame::set_sprite(std::uint8_t pointer,
                          std::span<const std::uint8_t, sprite_bytes> bitmap) {
    // Sprites lie 64 bytes apart from sprite_bank_address, so pointer $30 starts at offset 3072.
    set_bytes(static_cast<Addr>(sprite_bank_address + 64 * pointer), bitmap);
}

}  // namespace testkit
