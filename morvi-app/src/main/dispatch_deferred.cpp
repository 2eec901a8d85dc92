// The main loop's deferred step: the requests that the menu left during the events are worked
// off in a fixed order before the ticks, so that a quit always sees the settings, names and
// continued game of its own iteration.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "morvi/app/errors.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/core/wide.hpp"

namespace main {
namespace {

// The running games take the new width at once: their side columns start over from the map.
morvi::Result<void> apply_widescreen(LoopState& loop, const LoopHooks& hooks) {
    if (loop.session) return {};
    return on_module_data(loop, hooks, [&loop] {
        for (GameState* game : {&loop.state, loop.other ? &*loop.other : nullptr}) {
            if (game != nullptr) wide::set_width(*game, loop.settings.wide_width());
        }
    });
}

void apply_display(const Settings& s, TickClock& clock, const LoopHooks& hooks) {
    clock.m = hooks.apply_fullscreen(s.fullscreen, s.display_50hz);
    clock.refresh_hz = hooks.read_refresh();
}

}  // namespace

morvi::Result<std::optional<bool>> apply_setting_change(LoopState& loop, TickClock& clock,
                                                        const LoopHooks& hooks, std::uint8_t id,
                                                        std::uint8_t arg) {
    Settings& s = loop.settings;
    change_setting(s, id, arg);
    std::optional<bool> authentic;
    switch (id) {
        case setting_id::fullscreen:
            apply_display(s, clock, hooks);
            break;
        case setting_id::display_50hz:
            if (s.fullscreen) apply_display(s, clock, hooks);
            break;
        case setting_id::widescreen:
            if (auto widened = apply_widescreen(loop, hooks); !widened) {
                return morvi::fail(widened.error());
            }
            // A player who joins from now on builds the games with the new width.
            if (loop.host) loop.host->wide_byte = s.widescreen == Widescreen::On ? 0xE0 : 0x00;
            break;
        case setting_id::winner:
            if (loop.host) loop.host->winner_rule = s.winner == WinnerRule::Furthest ? 1 : 0;
            break;
        case setting_id::menu_sounds:
            if (loop.sound_drivers) loop.sound_drivers->set_menu_sounds(s.menu_sounds);
            break;
        case setting_id::presentation:
            authentic = s.presentation == Presentation::Authentic;
            break;
        default:
            break;
    }
    // The mixer, the menu and the file agree with the record after every change.
    if (loop.audio_device) {
        const AudioSettings volumes = audio_settings(s);
        loop.audio_device->with_mixer(
            [&volumes](AudioMixer& mixer) { mixer.set_volumes(volumes); });
    }
    MenuState* menu = loop.menu ? &*loop.menu : nullptr;
    if (menu) menu->settings = s;
    hooks.save(s, menu);
    return authentic;
}

void enter_name(LoopState& loop, ScoreEntry entry) {
    MenuState* menu = loop.menu ? &*loop.menu : nullptr;
    // Into the file as it is now: another run may have saved scores since this one read it.
    const auto position = scores::record(loop.scores, std::span(&entry, 1), loop.active_module_id,
                                         menu, loop.scores_wait, &loop.kept_saves)
                              .front();
    if (menu) {
        menu->highlight = position ? std::optional<std::uint64_t>(*position) : std::nullopt;
        if (!menu->pending_entries.empty()) {
            // The second player of a two-player game still waits for a name.
            menu->screen = MenuScreen::NewHighScore;
            menu->typed_name.clear();
        } else if (position || menu->screen == MenuScreen::NewHighScore) {
            // Also when another run's scores took the place this one was promised: the table
            // shows why, and NEW HIGH SCORE without a pending entry could not be left.
            menu->screen = MenuScreen::HighScores;
        }
    }
}

void continue_saved_game(LoopState& loop, std::uint8_t players) {
    if (loop.session) return;
    if (std::ranges::none_of(loop.saved_games,
                             [players](const SavedGameRow& r) { return r.players == players; })) {
        return;
    }
    if (const auto path = suspend::saved_game_path(loop.active_module_id, players)) {
        auto resumed = suspend::resume_game(loop.active_module_id, *path);
        if (const auto* reason = std::get_if<RemovalReason>(&resumed)) {
            const std::string_view text = suspend::removal_text(*reason);
            print_error_line(fmt::format("could not continue the saved game: {}", text));
            if (loop.menu) loop.menu->notice = std::string(text);
        } else if (auto& back = std::get<suspend::ResumedGame>(resumed); back.game) {
            loop.state = std::move(*back.game);
            loop.game_mode = back.row.players == 2 ? GameMode::TwoPlayers : GameMode::OnePlayer;
            loop.other.reset();
            loop.split_drivers.reset();
            loop.held.clear();
            // The game waits behind PAUSED until the player resumes it.
            MenuState paused = MenuState::paused_menu();
            paused.settings = loop.settings;
            loop.menu = std::move(paused);
            loop.snapshots_valid = 0;
            loop.toast.shown_at.reset();
        }
    }
    // The file is gone whatever came of it.
    drop_saved_game_rows(loop.saved_games, players);
}

morvi::Result<DeferredOutcome> run_deferred_step(LoopState& loop, TickClock& clock,
                                                 const LoopHooks& hooks, Instant iteration_start) {
    PendingActions& pending = loop.pending;
    if (auto entry = std::exchange(pending.name_entry, std::nullopt)) {
        enter_name(loop, std::move(*entry));
    }

    // A style change after GIVE DISK in the same iteration has the last word.
    bool authentic_due = std::exchange(pending.give_disk, false);
    const auto changes = std::exchange(pending.setting_changes, {});
    for (const auto& [id, arg] : changes) {
        const auto authentic = apply_setting_change(loop, clock, hooks, id, arg);
        if (!authentic) return morvi::fail(authentic.error());
        if (*authentic) authentic_due = **authentic;
    }
    if (authentic_due && hooks.run_authentic) {
        const auto back = hooks.run_authentic();
        if (!back || *back == DeferredOutcome::Quit) return back;
    } else {
        clock.last_instant = iteration_start;
    }

    take_finished_installs(loop);
    // One dialog for both requests; the preview's asks for its disk image.
    const bool add_module = std::exchange(pending.add_module, false);
    const bool add_preview = std::exchange(pending.add_preview, false);
    if (add_module || add_preview) add_chosen_file(loop, hooks, add_preview);
    if (auto id = std::exchange(pending.remove_module, std::nullopt)) {
        remove_chosen_module(loop, hooks, *id);
    }
    const bool cycle_sort = std::exchange(pending.cycle_sort, false);
    const auto toggles = std::exchange(pending.favorite_toggles, {});
    if (cycle_sort || !toggles.empty()) apply_favorites_and_sort(loop, hooks, toggles, cycle_sort);
    if (auto id = std::exchange(pending.play_module, std::nullopt)) {
        // The preview plays only from its stored disk image; without it the id goes the way
        // of every other module, and fails there.
        if (*id == modules::slv_preview_id() && loop.modules_folder) {
            if (const auto disk = modules::find_slv_preview(*loop.modules_folder)) {
                return play_preview(loop, clock, hooks, *disk);
            }
        }
        if (auto played = play_chosen_module(loop, hooks, *id); !played) {
            return morvi::fail(played.error());
        }
        return DeferredOutcome::Next;
    }

    if (std::exchange(pending.continue_requested, false)) {
        continue_saved_game(loop, std::exchange(pending.continue_players, 1));
    }
    if (std::exchange(pending.quit, false)) return DeferredOutcome::Quit;
    return DeferredOutcome::Continue;
}

}  // namespace main
