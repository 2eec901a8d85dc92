// Engine routines that are declared but not built yet: each stops the program with an internal
// error that names it. A routine leaves this file when it is built.
#include <string>
#include <string_view>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/state.hpp"

namespace {

[[noreturn]] void not_built(std::string_view routine) {
    morvi::internal_error(std::string(routine) + " is not built yet");
}

}  // namespace

void GameState::boot() { not_built("GameState::boot"); }
GameState GameState::new_game() { not_built("GameState::new_game"); }
GameState GameState::new_at_stage(std::uint32_t) { not_built("GameState::new_at_stage"); }
void GameState::latch_vic_frame() { not_built("GameState::latch_vic_frame"); }
void GameState::start_stage(std::uint32_t) { not_built("GameState::start_stage"); }
void GameState::restart_stage() { not_built("GameState::restart_stage"); }
void GameState::load_stage(std::uint32_t) { not_built("GameState::load_stage"); }
void GameState::reset_stage_vars() { not_built("GameState::reset_stage_vars"); }
void GameState::show_stage_text() { not_built("GameState::show_stage_text"); }
void GameState::set_stage_music(std::uint64_t) { not_built("GameState::set_stage_music"); }
void GameState::set_stage_number() { not_built("GameState::set_stage_number"); }
void GameState::switch_player() { not_built("GameState::switch_player"); }
void GameState::init_screen_colours(std::uint64_t, std::uint64_t) {
    not_built("GameState::init_screen_colours");
}
void GameState::place_player() { not_built("GameState::place_player"); }
void GameState::set_player_colours() { not_built("GameState::set_player_colours"); }
void GameState::swap_sprites(std::uint64_t) { not_built("GameState::swap_sprites"); }
void GameState::swap_sprites_now() { not_built("GameState::swap_sprites_now"); }
void GameState::begin_sprite_swap() { not_built("GameState::begin_sprite_swap"); }
void GameState::dispatch_main_line() { not_built("GameState::dispatch_main_line"); }
void GameState::run_main_line_pass(bool) { not_built("GameState::run_main_line_pass"); }
void GameState::finish_death() { not_built("GameState::finish_death"); }
void GameState::step_sprite_swap() { not_built("GameState::step_sprite_swap"); }
void GameState::enter_main_line(const RestartPhase&) { not_built("GameState::enter_main_line"); }
void GameState::check_bonus_entry() { not_built("GameState::check_bonus_entry"); }
void GameState::step_bonus(const BonusPhase&) { not_built("GameState::step_bonus"); }
void GameState::step_bonus_rise() { not_built("GameState::step_bonus_rise"); }
bool GameState::swap_bonus_screen(std::uint64_t, bool) {
    not_built("GameState::swap_bonus_screen");
}
void GameState::restore_saved_sprites() { not_built("GameState::restore_saved_sprites"); }
bool GameState::bonus_swap_late(const BonusPhase&) const {
    not_built("GameState::bonus_swap_late");
}
void GameState::step_warp(const WarpPhase&) { not_built("GameState::step_warp"); }
void GameState::step_stage_exit(const ExitPhase&) { not_built("GameState::step_stage_exit"); }
void GameState::play_music_7() { not_built("GameState::play_music_7"); }

// Routines of other modules that the object code calls.
void engine_b::record_sprite_wrap(GameState&, int) { not_built("engine_b::record_sprite_wrap"); }
void engine_b::step_objects(GameState&) { not_built("engine_b::step_objects"); }
void engine_b::move_shot(GameState&) { not_built("engine_b::move_shot"); }
void features::ybx::show_menu(GameState&, std::uint8_t) { not_built("features::ybx::show_menu"); }
void features::ybx::confirm_menu(GameState&, std::uint8_t) {
    not_built("features::ybx::confirm_menu");
}
