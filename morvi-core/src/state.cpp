// The game state record, built: a new game made from the game data, and the stage maps built
// from their map records and cached per data generation.
#include "morvi/core/state.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/generation_cache.hpp"
#include "morvi/core/make.hpp"
#include "morvi/core/sound_driver.hpp"

namespace {

using detail::GameImage;
using morvi::Addr;

constexpr std::size_t object_type_count = 55;
constexpr std::size_t object_type_size = 21;
constexpr Addr first_absent_type = 65516;  // type addresses from here on mean "no type"
constexpr std::size_t inverted_sprite_bytes = 512;
constexpr std::uint8_t new_game_music = 3;
constexpr std::uint8_t engine_b_lives_slot = 10;  // player_save entries 10 and 11
constexpr std::uint8_t map_list_end = 0xff;
constexpr std::size_t map_record_size = 5;
constexpr std::uint8_t map_column_after_build = 39;

Addr image_word(GameImage image, Addr at) {
    return morvi::word(image.wrapped(at), image.wrapped(at, 1));
}

// The engine-B record of a new game with the active module's engine-B files.
EngineB new_engine_b(GameImage image, std::shared_ptr<const Features> files) {
    EngineB b;
    const auto bytes = image.bytes();
    std::copy_n(bytes.begin() + addr::engine_b_colours, b.colours.size(), b.colours.begin());
    std::copy_n(bytes.begin() + addr::engine_b_classes, b.classes.size(), b.classes.begin());
    for (std::size_t t = 0; t < object_type_count; ++t) {
        const Addr at = image_word(image, static_cast<Addr>(addr::engine_b_types + 2 * t));
        if (at >= first_absent_type) {
            b.types.emplace_back(std::nullopt);
            continue;
        }
        std::array<std::uint8_t, object_type_size> type{};
        std::copy_n(bytes.begin() + at, type.size(), type.begin());
        b.types.emplace_back(type);
    }
    if (make::is_ruvo_image(bytes)) b.ruvo = engine_b::ruvo_memory(bytes);
    b.features = std::move(files);
    return b;
}

// `count` image bytes from `start` on.
std::vector<std::uint8_t> image_bytes(const morvi::Mem64& image, morvi::Addr start,
                                      std::size_t count) {
    const auto bytes = image.range(start, count);
    morvi::check(bytes.has_value(), "image tables of the game state lie inside 64 KB");
    return {bytes->begin(), bytes->end()};
}

}  // namespace

namespace engine_b {

RuvoMemory ruvo_memory(std::span<const std::uint8_t, 0x10000> bytes) {
    namespace r = addr::ruvo;
    const detail::GameImage image(bytes);
    RuvoMemory m;
    m.mem.assign(bytes.begin(), bytes.end());
    m.title_stage = image.wrapped(r::title_stage);
    m.first_room = image.wrapped(r::first_room);
    m.highest_cap = image.wrapped(r::highest_cap);
    m.first_loaded = image.wrapped(r::first_loaded);
    m.loaded_end = image.wrapped(r::loaded_end);
    m.letter_add = image.wrapped(r::letter_add);
    m.letter_at = image_word(image, r::letter_at);
    m.name1 = {morvi::word(image.wrapped(r::name1_low), image.wrapped(r::name1_high)),
               image.wrapped(r::name1_length)};
    m.name2 = {morvi::word(image.wrapped(r::name2_low), image.wrapped(r::name2_high)),
               image.wrapped(r::name2_length)};
    m.load_at = morvi::word(image.wrapped(r::load_at_low), image.wrapped(r::load_at_high));
    m.records = image_word(image, r::records);
    m.objects = image_word(image, r::objects);
    m.time_lo = image_word(image, r::time_lo);
    m.time_hi = image_word(image, r::time_hi);
    m.music = image_word(image, r::music);
    m.warp = image_word(image, r::warp);
    m.underground = image_word(image, r::underground);
    m.bg0 = image_word(image, r::bg0);
    m.bg1 = image_word(image, r::bg1);
    m.bg2 = image_word(image, r::bg2);
    m.start_x = image_word(image, r::start_x);
    m.start_y = image_word(image, r::start_y);
    return m;
}

}  // namespace engine_b

GameState::GameState(const GameState&) = default;
GameState::GameState(GameState&&) noexcept = default;
GameState& GameState::operator=(const GameState&) = default;
GameState& GameState::operator=(GameState&&) noexcept = default;
GameState::~GameState() = default;
bool GameState::operator==(const GameState&) const = default;

GameState::GameState(const morvi::Mem64& image) : sound(image) {
    anim_9d = image_bytes(image, addr::anim_9d, state::anim_9d_size);
    // The animation state starts from the table's second byte ($9D33).
    anim_060d[0] = anim_9d[1];
    const auto object_data = image_bytes(image, addr::object_data, en.d.size());
    std::ranges::copy(object_data, en.d.begin());
    sprite_mem = image_bytes(image, addr::sprite_bank, state::sprite_mem_size);
    sprite_swap = image_bytes(image, addr::sprite_swap, state::sprite_swap_size);
    statue_tile_2040 = image.byte(addr::statue_tile);
    lives = image.byte(addr::lives);
    lives_c64 = image.byte(addr::lives);
}

GameState GameState::create() {
    const GameImage image = detail::game_image();
    // The image-derived values: animation tables, object data, sprite memories, statue tile,
    // lives, and the sound driver over a copy of the image.
    GameState s(*std::make_unique<const morvi::Mem64>(image.bytes()));
    if (auto files = features::active_features()) s.engine_b = new_engine_b(image, files);
    if (auto files = features::ybx::active_ybx()) {
        s.ybx.emplace();
        s.ybx->features = std::move(files);
    }
    // The driver starts silent; a new game counts 33 stages to its first bonus cycle.
    s.sound.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    s.stage_cycle_counter = state::stage_count;
    if (s.engine_b) {
        s.stage_cycle_counter = image.wrapped(addr::engine_b_cycle_start);
        // Engine-B sprite files keep their first sprites inverted.
        if (s.sprite_mem[0] != 0) {
            for (std::size_t i = 0; i < inverted_sprite_bytes; ++i) {
                s.sprite_mem[i] = static_cast<std::uint8_t>(~s.sprite_mem[i]);
            }
        }
        s.statue_tile_2040 = image.wrapped(addr::engine_b_statue_tile);
    }
    s.flag_0431 = 255;
    s.sfx_queue = 255;
    // The title music.
    s.sound.call(sound_driver::music_entry, new_game_music, 0, 0, false);
    s.sound_requests.emplace_back(new_game_music, s.sound_ticks);
    s.active_player = 1;
    // Lives: the image's count for the original game, 3 for modules, engine B's own count.
    std::uint8_t lives = (s.engine_b || s.ybx) ? 3 : image.wrapped(addr::lives);
    if (s.engine_b) {
        lives = image.wrapped(addr::engine_b_lives);
        s.player_save[engine_b_lives_slot] = lives;
        s.player_save[engine_b_lives_slot + 1] = lives;
    }
    s.lives = lives;
    s.lives_c64 = lives;
    return s;
}

SpriteSwapTiming default_queue_entry() {
    SpriteSwapTiming plan;
    plan.progress.assign(21, 0);
    plan.progress.insert(plan.progress.end(), {882, 1764, 2646, 3528, 4410, 5120});
    return plan;
}

// Builds current_map for the current stage from its map records, as the game's own routine
// does: each record places a block `hrep` times across and repeats that band `vrep` times down,
// the routine's counters left in `dec`. Engine B builds its own stages; a ybx game first loads
// the stage's file and reads the records through the stage-file window.
void GameState::build_stage_map() {
    if (engine_b) {
        engine_b::load_stage(*this);
        return;
    }
    const GameImage image = detail::game_image();
    Addr record = 0;
    if (ybx) {
        features::ybx::load_stage_file(*this);
        record = addr::ybx_map_records;
    } else {
        const std::size_t pointer_at = 2 * std::size_t{stage};
        record = morvi::word(image.wrapped(addr::map_pointers, pointer_at),
                             image.wrapped(addr::map_pointers, pointer_at + 1));
    }
    // The records' bytes: from the stage file for ybx (255 outside its window), else from the
    // image. Blocks always come from the image.
    const auto read = [&](Addr at, int offset) {
        const auto a = morvi::wrap16(at + offset);
        return ybx ? ybx->read(a) : image.wrapped(a);
    };
    current_map.assign(state::map_size, 0);
    std::uint32_t placements = 0;
    while (true) {
        if (ybx && !ybx->in_window(record)) break;
        const std::uint8_t block_number = read(record, 0);
        if (block_number == map_list_end) break;
        // The record's counts and the block's size go into the routine's counters.
        const Addr block_at =
            image_word(image, static_cast<Addr>(addr::block_table + 2 * block_number));
        dec[0] = dec[1] = read(record, 3);
        dec[2] = dec[3] = read(record, 4);
        dec[4] = dec[5] = image.wrapped(block_at);
        dec[6] = dec[7] = image.wrapped(block_at, 1);
        const std::uint8_t column = read(record, 1);
        const std::uint8_t row = read(record, 2);
        // First cell to write, the block row to copy, and the row being filled.
        Addr target = morvi::wrap16(addr::map_area + 256 * row + column);
        Addr source = morvi::wrap16(block_at + 2);
        const int width = dec[4] + 1;
        std::uint8_t row_high = morvi::hi(target);
        while (true) {
            // A placement whose last cell passes $BFFF ends the whole build; the game shows it
            // only through the border colour.
            const Addr last = morvi::wrap16(target + dec[4]);
            if (morvi::hi(last) > morvi::hi(addr::map_area_last) ||
                ++placements > state::max_map_placements) {
                en.vic_bg0 = morvi::wrap8(en.vic_bg0 + 1);
                return;
            }
            // One block row; cells outside the map area are skipped, not wrapped.
            const int first = std::max(0, addr::map_area - target);
            const int end = std::min(int{dec[4]}, addr::map_area_last - target);
            for (int j = end; j >= first; --j) {
                current_map[static_cast<std::size_t>(target + j - addr::map_area)] =
                    image.wrapped(source, static_cast<std::uint64_t>(j));
            }
            // The next placement across, carrying into the next map row past column 255.
            dec[0] = morvi::wrap8(dec[0] - 1);
            if (dec[0] != 0) {
                target = morvi::wrap16(target + width);
                continue;
            }
            // The row is done: back to the record's column one map row lower.
            dec[0] = dec[1];
            row_high = morvi::wrap8(row_high + 1);
            target = morvi::word(column, row_high);
            dec[6] = morvi::wrap8(dec[6] - 1);
            // Kept: the block-row count is tested as a signed byte, so a block of more than
            // 129 rows places only its first row per repetition.
            if (morvi::as_signed(dec[6]) >= 0) {
                source = morvi::wrap16(source + width);
                continue;
            }
            // The block is done once; repeat it below or go on with the next record.
            dec[6] = dec[7];
            source = morvi::wrap16(block_at + 2);
            dec[2] = morvi::wrap8(dec[2] - 1);
            if (dec[2] != 0) continue;
            record = morvi::wrap16(record + static_cast<int>(map_record_size));
            break;
        }
    }
    map_column = map_column_after_build;
}

namespace state {

std::span<const std::uint8_t> stage_map_cache() {
    static auto* cache = new data::GenerationCache<std::vector<std::uint8_t>>;
    return cache->get([](const GameData&) {
        std::vector<std::uint8_t> maps;
        maps.reserve(stage_count * map_size);
        for (std::uint32_t n = 1; n <= stage_count; ++n) {
            auto s = GameState::create();
            s.stage = n;
            s.build_stage_map();
            maps.insert(maps.end(), s.current_map.begin(), s.current_map.end());
        }
        return maps;
    });
}

}  // namespace state
