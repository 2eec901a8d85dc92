// The test game's stage maps: the blocks, the first three stages laid out by hand as a route
// from the start to the exit, the other stages mixed from the same parts, and the bonus rooms.
#include <array>
#include <cstdint>
#include <vector>

#include "detail/noise.hpp"
#include "detail/objects.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/game.hpp"

namespace testkit::detail {
namespace {

// The default blocks in block-number order, their data packed from block_data_address on.
void fill_blocks(TestGame& game) {
    using namespace tile;
    static_assert(block::sky == 0 && block::stage_exit == block::count - 1);
    const auto c = [](int k) { return static_cast<std::uint8_t>(cloud + k); };
    const std::array<MapBlock, block::count> blocks{{
        {1, 1, {sky}},
        {4, 2, {c(0), c(2), c(3), c(4), c(5), c(7), c(8), c(9)}},
        {5, 2, {c(0), c(1), c(2), c(3), c(4), c(5), c(6), c(7), c(8), c(9)}},
        {1, 3, {ground_top, ground, ground}},
        {1, 3, {sky, sky, sky}},
        {1, 3, {sky, water, tile::water_deep}},
        {1, 3, {sky, sky, spikes}},
        {1, 1, {platform}},
        {1, 1, {crumble}},
        {1, 1, {brick}},
        {1, 1, {spikes}},
        {2, 1, {pillar, static_cast<std::uint8_t>(pillar + 1)}},
        {2, 2, {bonus, bonus + 1, bonus + 2, bonus + 3}},
        {3, 2, {sky, brick, sky, brick, brick, brick}},
        {2, 2, {gem, gem + 2, gem + 1, gem + 3}},
        {3,
         2,
         {lower_block_top[0], lower_block_top[1], lower_block_top[2], lower_block_bottom[0],
          lower_block_bottom[1], lower_block_bottom[2]}},
        {3,
         2,
         {bounce_block_top[0], bounce_block_top[1], bounce_block_top[2], upper_block_bottom[0],
          upper_block_bottom[1], upper_block_bottom[2]}},
        {1, 1, {checkpoint}},
        {1, 3, {exit_flag, exit_pole, stage_exit}},
    }};
    Addr at = block_data_address;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        game.set_block(static_cast<std::uint8_t>(b), at, blocks[b]);
        at = static_cast<Addr>(at + 2 + blocks[b].cells.size());
    }
}

using R = MapRecord;
constexpr std::uint8_t ground_row = 17;

// Clouds every `spacing` columns from `first` on, small and wide in turn, at rows 1 and 2.
void add_clouds(std::vector<R>& r, int first, int spacing) {
    for (int col = first, k = 0; col + 5 <= 240; col += spacing, ++k) {
        r.push_back({k % 2 == 0 ? block::cloud_small : block::cloud_wide,
                     static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(1 + k % 2), 1, 1});
    }
}

// A platform of `length` at `row` with big diamonds along it.
void add_platform(std::vector<R>& r, int first, int length, int row, int gems) {
    r.push_back({block::platform, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(row),
                 static_cast<std::uint8_t>(length), 1});
    if (gems > 0) {
        const int at = first + (length - 2 * gems) / 2;
        r.push_back({block::gem, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(row - 2),
                     static_cast<std::uint8_t>(gems), 1});
    }
}

// The exit two columns before the end wall.
void add_end(std::vector<R>& r, int exit_column) {
    r.push_back({block::stage_exit, static_cast<std::uint8_t>(exit_column), ground_row - 3, 1, 1});
    r.push_back({block::brick, 252, 5, 4, 12});
}

// Stage 1: open ground with a pit, two pools and a pit of spikes to jump, platforms and a brick
// shelf with big diamonds, bonus blocks near the start, pillars and spikes, and the exit in
// front of the end wall.
std::vector<R> stage1_records() {
    using namespace block;
    std::vector<R> r{{sky, 0, 0, 0, 20}};
    add_clouds(r, 5, 37);
    r.push_back({ground, 0, ground_row, 0, 1});
    r.push_back({pit_open, 40, ground_row, 4, 1});
    r.push_back({pit_water, 90, ground_row, 5, 1});
    r.push_back({pit_spikes, 150, ground_row, 4, 1});
    r.push_back({pit_water, 200, ground_row, 5, 1});
    add_platform(r, 24, 6, 13, 1);
    add_platform(r, 60, 8, 13, 2);
    add_platform(r, 63, 4, 9, 1);
    add_platform(r, 110, 6, 13, 1);
    add_platform(r, 170, 8, 13, 2);
    add_platform(r, 173, 4, 9, 1);
    add_platform(r, 220, 7, 13, 2);
    r.push_back({brick, 130, 12, 6, 1});
    r.push_back({gem, 132, 10, 1, 1});
    r.push_back({spikes, 185, 16, 3, 1});
    r.push_back({pillar, 80, 14, 1, 3});
    r.push_back({pillar, 240, 12, 1, 5});
    // Within reach of the start: a big diamond on the ground and two bonus blocks that a jump
    // from the ground hits from below.
    r.push_back({gem, 12, 15, 1, 1});
    r.push_back({lower_bonus, 14, 10, 1, 1});
    r.push_back({upper_bonus, 33, 10, 1, 1});
    add_end(r, 247);
    return r;
}

// Stage 2: hills and pillars to climb, a lower bonus block over each of two pools, crumbling
// stone over a pit, and a checkpoint in the ground halfway that leads into a bonus room.
std::vector<R> stage2_records() {
    using namespace block;
    std::vector<R> r{{sky, 0, 0, 0, 20}};
    add_clouds(r, 12, 41);
    r.push_back({ground, 0, ground_row, 0, 1});
    r.push_back({hill, 20, 15, 2, 1});
    add_platform(r, 30, 6, 12, 2);
    r.push_back({pit_water, 44, ground_row, 5, 1});
    r.push_back({lower_bonus, 45, 11, 1, 1});
    r.push_back({pillar, 60, 14, 1, 3});
    r.push_back({pillar, 68, 12, 1, 5});
    r.push_back({gem, 68, 10, 1, 1});
    r.push_back({pit_open, 80, ground_row, 6, 1});
    r.push_back({crumble, 80, 13, 6, 1});
    r.push_back({gem, 82, 11, 1, 1});
    add_platform(r, 96, 8, 13, 2);
    r.push_back({checkpoint, 120, ground_row, 3, 1});
    r.push_back({spikes, 134, 16, 2, 1});
    r.push_back({hill, 142, 15, 3, 1});
    r.push_back({pit_water, 160, ground_row, 5, 1});
    r.push_back({lower_bonus, 161, 11, 1, 1});
    add_platform(r, 176, 6, 12, 1);
    r.push_back({pit_spikes, 190, ground_row, 4, 1});
    r.push_back({bonus, 204, 13, 2, 1});
    r.push_back({gem, 204, 11, 2, 1});
    r.push_back({pillar, 222, 13, 1, 4});
    add_end(r, 247);
    return r;
}

// Stage 3: a climb over stepped platforms above a long pool, brick shelves with diamonds, a
// bonus block and spikes, and the exit at the end.
std::vector<R> stage3_records() {
    using namespace block;
    std::vector<R> r{{sky, 0, 0, 0, 20}};
    add_clouds(r, 8, 39);
    r.push_back({ground, 0, ground_row, 0, 1});
    r.push_back({lower_bonus, 18, 10, 1, 1});
    r.push_back({spikes, 30, 16, 2, 1});
    r.push_back({pit_water, 44, ground_row, 24, 1});
    add_platform(r, 48, 4, 14, 0);
    add_platform(r, 55, 4, 12, 1);
    add_platform(r, 62, 4, 14, 0);
    r.push_back({pillar, 76, 13, 1, 4});
    r.push_back({brick, 92, 11, 8, 1});
    r.push_back({gem, 94, 9, 2, 1});
    r.push_back({pit_open, 104, ground_row, 5, 1});
    r.push_back({hill, 116, 15, 2, 1});
    add_platform(r, 130, 10, 12, 3);
    r.push_back({pit_spikes, 134, ground_row, 4, 1});
    r.push_back({spikes, 156, 16, 3, 1});
    r.push_back({bonus, 170, 13, 1, 1});
    r.push_back({bonus, 176, 11, 1, 1});
    r.push_back({gem, 176, 9, 1, 1});
    r.push_back({pit_water, 186, ground_row, 6, 1});
    add_platform(r, 200, 6, 13, 2);
    r.push_back({pillar, 226, 14, 1, 3});
    add_end(r, 247);
    return r;
}

// Stages 4..33, each its own mix of the same parts: pits, platforms with big diamonds, stone
// blocks, pillars, hills, spikes and an end wall; dark stages get a brick ceiling in place of
// the clouds.
std::vector<R> mixed_stage_records(std::size_t stage, bool dark) {
    using namespace block;
    Noise noise(static_cast<std::uint32_t>(0x5000 + stage));
    const auto pick = [&](int low, int high) {  // low..high
        return static_cast<std::uint8_t>(low + noise.next() % (high - low + 1));
    };
    std::vector<R> r{{sky, 0, 0, 0, 20}};
    if (dark) {
        r.push_back({brick, 0, 0, 0, 2});
    } else {
        for (int c = pick(2, 20); c < 220; c += pick(30, 45)) {
            r.push_back({noise.next() % 2 ? cloud_small : cloud_wide, static_cast<std::uint8_t>(c),
                         pick(1, 3), 1, 1});
        }
    }
    r.push_back({ground, 0, ground_row, 0, 1});
    // The stage in sections of 28 columns after a safe start; each gets a pit or not, a
    // platform, a stone block, a pillar or a hill, and sometimes spikes or a high ledge.
    for (int section = 20; section <= 216; section += 28) {
        if (noise.next() % 2 != 0) {
            const std::uint8_t kinds[] = {pit_open, pit_water, pit_spikes};
            r.push_back({kinds[noise.next() % 3], static_cast<std::uint8_t>(section + pick(2, 8)),
                         ground_row, pick(3, 5), 1});
        }
        switch (noise.next() % 4) {
            case 0:
            case 1: {
                const std::uint8_t row = pick(11, 14);
                const std::uint8_t first = static_cast<std::uint8_t>(section + pick(10, 16));
                const std::uint8_t length = pick(3, 8);
                add_platform(r, first, length, row, length >= 4 ? 1 : 0);
                break;
            }
            case 2:
                r.push_back({bonus, static_cast<std::uint8_t>(section + pick(10, 20)), pick(10, 12),
                             pick(1, 3), 1});
                break;
            default: {
                const std::uint8_t height = pick(2, 5);
                r.push_back({pillar, static_cast<std::uint8_t>(section + pick(18, 24)),
                             static_cast<std::uint8_t>(ground_row - height), 1, height});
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
            r.push_back({brick, first, pick(7, 8), length, 1});
            r.push_back({gem, first, 5, static_cast<std::uint8_t>(length / 2), 1});
        }
    }
    r.push_back({brick, 252, 5, 4, 12});
    return r;
}

// Bonus room k (0..4): a floor with a lower step at the right end, where the player leaves,
// a wall at the left, and big diamonds over a platform and in the air that differ from room to
// room.
std::vector<R> bonus_room_records(std::size_t k) {
    using namespace block;
    const auto n = static_cast<std::uint8_t>(k);
    return {{sky, 0, 0, 0, 20},
            {ground, 0, ground_row, 30, 1},
            {platform, 30, 18, 10, 2},
            {brick, 0, 8, 1, 9},
            {platform, static_cast<std::uint8_t>(8 + 2 * n), 13, 10, 1},
            {gem, static_cast<std::uint8_t>(8 + 2 * n), 11, 5, 1},
            {gem, static_cast<std::uint8_t>(4 + n), static_cast<std::uint8_t>(6 + n), 3, 1}};
}

}  // namespace

void fill_stage_maps(TestGame& game) {
    fill_blocks(game);
    Addr at = map_records_address;
    for (std::size_t stage = 1; stage <= bonus_stage_last; ++stage) {
        std::vector<R> records;
        if (stage >= bonus_stage_first) {
            records = bonus_room_records(stage - bonus_stage_first);
        } else if (stage <= 3) {
            const std::array<std::vector<R> (*)(), 3> first{stage1_records, stage2_records,
                                                            stage3_records};
            records = first[stage - 1]();
        } else {
            records = mixed_stage_records(stage, game.stage_palette(stage - 1).dark != 0);
        }
        game.set_map_records(stage, at, records);
        at = static_cast<Addr>(at + 5 * records.size() + 1);
    }
    morvi::check(at <= map_records_end_address, "the test game's map records fit their area");
    const auto map = game.stage_map(1);
    game.set_stage1_map(std::span<const std::uint8_t, map_rows * map_columns>(map));
}

}  // namespace testkit::detail
