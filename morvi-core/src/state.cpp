// The game state record: its values from the game image, the stage timings in force, and the
// music start with a step budget.
#include "morvi/core/state.hpp"

#include <algorithm>

#include "detail/addr.hpp"
#include "morvi/base/internal_error.hpp"

namespace {

// `count` image bytes from `start` on.
std::vector<std::uint8_t> image_bytes(const morvi::Mem64& image, morvi::Addr start,
                                      std::size_t count) {
    const auto bytes = image.range(start, count);
    morvi::check(bytes.has_value(), "image tables of the game state lie inside 64 KB");
    return {bytes->begin(), bytes->end()};
}

}  // namespace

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

BonusTiming GameState::current_bonus_timing() const {
    return bonus_timing.empty() ? BonusTiming{} : bonus_timing.front();
}

ExitTiming GameState::current_exit_timing() const {
    return exit_timing.empty() ? ExitTiming{} : exit_timing.front();
}

bool GameState::in_normal_play() const {
    return screen == Screen::InGame && !game_over &&
           std::holds_alternative<main_line::Loop>(main) && hazard_hit == 0 && st_0457 == 0 &&
           st_0464 == 0 && st_046d == 0 && st_2169 == 0;
}

void GameState::start_music(std::uint8_t track, std::uint32_t steps) {
    // The track already playing is not started again, and nothing is logged.
    if (track == music_track_1527) return;
    music_track_1527 = track;
    sound.start_limited(sound_driver::music_entry, track, 0, 0, false, steps);
    sound_requests.emplace_back(track, sound_ticks);
}
