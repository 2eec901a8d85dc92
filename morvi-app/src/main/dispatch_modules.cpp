// The deferred requests that change the installed modules or what is played: a file from the
// dialog or dropped on ROM MODULES, a module removed, favourites and sort, and a switch to
// another module, and the end of a module's game when an internal error stopped it.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "morvi/app/errors.hpp"
#include "morvi/app/main/authentic.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/modules.hpp"

namespace main {
namespace {

MenuState* open_menu(LoopState& loop) { return loop.menu ? &*loop.menu : nullptr; }

void install(LoopState& loop, const std::filesystem::path& path, bool preview) {
    if (!loop.modules_folder) {
        if (loop.menu) loop.menu->modules_notice = std::string(modules::no_folder_text);
        return;
    }
    loop.installs.add(*loop.modules_folder, loop.data_folder, path, preview);
}

ModuleSort next_sort(ModuleSort sort) {
    switch (sort) {
        case ModuleSort::Popular:
            return ModuleSort::Name;
        case ModuleSort::Name:
            return ModuleSort::LastPlayed;
        case ModuleSort::LastPlayed:
            break;
    }
    return ModuleSort::Popular;
}

// The game just installed, at its title: its scores, saved games, game list and fresh sound.
// Its first frames come last: they already run on its data, and a module that breaks there
// leaves the title of the original game behind, which nothing here may overwrite.
morvi::Result<void> open_title(LoopState& loop, const LoopHooks& hooks, const std::string& id,
                               std::optional<std::string> notice) {
    loop.active_module_id = id;
    loop.scores = load_scores_or_empty(scores::scores_path(loop.active_module_id));
    loop.authentic = authentic_availability(loop.data_folder, !loop.active_module_id.empty());
    rebuild_game_list(loop);
    loop.split_drivers.reset();
    loop.sound_drivers.emplace(sound_drivers_for(loop.settings));
    loop.menu = MenuState::title_menu(std::move(notice));
    loop.menu->settings = loop.settings;
    loop.saved_games = suspend::tidy_saved_games(loop.active_module_id, &*loop.menu);
    loop.toast.shown_at.reset();
    loop.sound_phase = SoundPhase::NotInPlay;
    loop.snapshots_valid = 0;
    return on_module_data(loop, hooks, [&loop] {
        loop.state = GameState::new_game();
        loop.state.screen = Screen::Title;
    });
}

}  // namespace

void rebuild_game_list(LoopState& loop) {
    loop.module_rows =
        modules::build_game_list(loop.modules_folder, loop.data_folder, loop.settings);
}

void add_chosen_file(LoopState& loop, const LoopHooks& hooks, bool preview) {
    const auto kind = preview ? FileDialogKind::PreviewDisk : FileDialogKind::RomModule;
    const auto path = hooks.choose_file ? hooks.choose_file(kind) : std::nullopt;
    // Keys released while the dialog had the focus never reach us.
    loop.held.clear();
    if (path) install(loop, *path, preview);
}

void add_dropped_file(LoopState& loop, const std::filesystem::path& path) {
    if (!loop.menu || loop.menu->screen != MenuScreen::RomModules) return;
    install(loop, path, false);
}

void take_finished_installs(LoopState& loop) {
    while (auto done = loop.installs.poll()) {
        modules::finish_dropped_file(*done, loop.modules_folder, loop.data_folder, loop.settings,
                                     open_menu(loop), loop.module_rows);
    }
}

void remove_chosen_module(LoopState& loop, const LoopHooks& hooks, const std::string& id) {
    if (!loop.modules_folder) return;
    if (const auto removed = modules::remove_module(*loop.modules_folder, id); !removed) {
        print_error_line(fmt::format("could not remove the ROM module: {}", removed.error()));
        if (loop.menu) loop.menu->modules_notice = removed.error();
        return;
    }
    suspend::remove_saved_games(id);
    rebuild_game_list(loop);
    if (loop.settings.module == id) {
        loop.settings.module.clear();
        hooks.save(loop.settings, open_menu(loop));
    }
}

void apply_favorites_and_sort(LoopState& loop, const LoopHooks& hooks,
                              const std::vector<std::string>& toggles, bool cycle_sort) {
    std::vector<std::string>& favorites = loop.settings.favorites;
    for (const std::string& id : toggles) {
        if (id == "original" || settings::normalize_module_id(id) != id) continue;
        if (std::ranges::find(favorites, id) != favorites.end()) {
            std::erase(favorites, id);
        } else {
            favorites.push_back(id);
        }
    }
    if (cycle_sort) loop.settings.module_sort = next_sort(loop.settings.module_sort);
    rebuild_game_list(loop);
    hooks.save(loop.settings, open_menu(loop));
}

void release_network(LoopState& loop) {
    if (loop.session) {
        loop.session->close();
        loop.session.reset();
    }
    loop.other.reset();
    loop.host.reset();
    loop.search.reset();
    loop.join_receiver.reset();
}

morvi::Result<void> play_chosen_module(LoopState& loop, const LoopHooks& hooks,
                                       const std::string& id) {
    release_network(loop);
    const auto loaded =
        modules::load_game(loop.modules_folder, id, loop.data_folder, loop.settings);
    if (!loaded) {
        print_error_line(fmt::format("could not switch the ROM module: {}", loaded.error()));
        if (loop.menu) loop.menu->notice = std::string(modules::not_loaded_notice);
    } else {
        loop.settings.module = loaded->id;
        // The table of the game left goes: what its saves could not write goes to its file, or
        // waits with the run's kept saves.
        scores::leave_table(loop.scores, loop.active_module_id, loop.kept_saves, loop.scores_wait);
        if (auto opened = open_title(loop, hooks, loaded->id, loaded->notice); !opened) {
            return opened;
        }
    }
    hooks.save(loop.settings, open_menu(loop));
    return {};
}

morvi::Result<void> stop_module_game(LoopState& loop, const LoopHooks& hooks,
                                     const ModuleBroke& broke) {
    const std::string id = std::exchange(loop.active_module_id, {});
    const std::string what = fmt::format("the ROM module {} stopped the game: {}", id, broke.text);
    // The place goes along as with every internal error: the guard cannot tell the module's
    // fault from the program's. The report file keeps it; no box, since the program goes on.
    print_error_line(
        fmt::format("{} (at {}:{})", what, broke.where.file_name(), broke.where.line()));
    (void)write_error_report(internal_error_text(what, broke.where));
    // Nothing of the broken game is kept: it is neither saved nor scored, and what was asked of
    // it goes with it. The held inputs stay: their releases are still to come, and a key or
    // stick held from play must not count as pressed anew.
    release_network(loop);
    loop.pending.new_game = PendingActions::none;
    loop.pending.restart_stage = false;
    loop.pending.restart_game = false;
    loop.pending.quit_to_title = false;
    loop.game_mode = GameMode::OnePlayer;
    loop.capture = WideCapture{};
    const auto loaded =
        modules::load_game(loop.modules_folder, std::nullopt, loop.data_folder, loop.settings);
    if (!loaded) {
        return morvi::fail(
            startup_error("Could not load the game data", loaded.error(), data_hint));
    }
    // The module's table goes: what its earlier games could not save goes to its own file, or
    // waits with the run's kept saves.
    scores::leave_table(loop.scores, id, loop.kept_saves, loop.scores_wait);
    if (auto opened = open_title(loop, hooks, loaded->id, std::string(module_stopped_notice));
        !opened) {
        return opened;
    }
    // A direction still held from play repeats into the menu: only a key or button pressed
    // after the stop may take the notice away.
    loop.menu->notice_until_press = true;
    if (!id.empty() && loop.settings.module == id) {
        loop.settings.module.clear();
        hooks.save(loop.settings, open_menu(loop));
    }
    return {};
}

morvi::Result<DeferredOutcome> play_preview(LoopState& loop, TickClock& clock,
                                            const LoopHooks& hooks,
                                            const std::filesystem::path& disk) {
    release_network(loop);
    loop.held.clear();
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    loop.settings.set_last_played(modules::slv_preview_id(),
                                  seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0);

    const SlvOutcome outcome = hooks.run_preview ? hooks.run_preview(disk) : SlvOutcome{};
    std::optional<std::string> notice;
    if (const auto* failed = std::get_if<slv_outcome::Failed>(&outcome)) {
        return morvi::fail(failed->error);
    }
    if (std::holds_alternative<slv_outcome::Quit>(outcome)) return DeferredOutcome::Quit;
    if (const auto* unported = std::get_if<slv_outcome::Unported>(&outcome)) {
        print_error_line(fmt::format("Silvara preview: the part at ${:04X} has no native port yet",
                                     unported->address));
        notice = std::string(preview_unported_notice);
    } else if (const auto* stopped = std::get_if<slv_outcome::Stopped>(&outcome)) {
        print_error_line(fmt::format("Silvara preview stopped: {}", stopped->text));
        notice = std::string(preview_stopped_notice);
    }

    rebuild_game_list(loop);
    loop.menu = MenuState::title_menu(std::move(notice));
    loop.menu->settings = loop.settings;
    hooks.save(loop.settings, &*loop.menu);
    clock.restart(Clock::now(), hooks.read_refresh ? hooks.read_refresh() : 0);
    return DeferredOutcome::Next;
}

}  // namespace main
