// The menu's requests as the loops carry them out: the three dispatchers that turn a menu
// action into a closed menu, saved controls or a request left for the loop, the change of one
// setting, and the main loop's deferred step that works the requests off in a fixed order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/app/errors.hpp"
#include "morvi/app/filedialog.hpp"
#include "morvi/app/main/loop.hpp"
#include "morvi/app/main/slv_loop.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/base/result.hpp"

struct Bindings;

namespace main {

// The main loop's dispatcher: closes or resets the menu, saves the controls, and records
// everything else in `pending` for the deferred step, the update poll and the ticks.
void apply_menu_action(MenuAction action, std::optional<MenuState>& menu, PendingActions& pending,
                       const Bindings& bindings);
// The AUTHENTIC loop's dispatcher: Resume, QuitToTitle, SaveControls, ChangeSetting and
// GiveDiskForAuthentic; every other action is dropped.
void apply_authentic_menu_action(MenuAction action, std::optional<MenuState>& menu,
                                 PendingActions& pending, const Bindings& bindings);
// The edition loop's dispatcher: as the AUTHENTIC loop's without GiveDiskForAuthentic.
void apply_edition_menu_action(MenuAction action, std::optional<MenuState>& menu,
                               PendingActions& pending, const Bindings& bindings);

// Writes controls.conf (nothing without a configuration folder). A failure is told on standard
// error and, when `menu` is given, as its notice; the bindings stay in effect either way.
void save_controls(const Bindings& bindings, MenuState* menu);

// The change of one setting id on the record alone: a toggle, or a step of a value within its
// bounds (argument bit 0 set: forward, for ids 3 and 12). What a change asks of the window, the
// running games, the sound and the presentation is left to the loop that applies it. An id
// above 15 changes nothing.
void change_setting(Settings& settings, std::uint8_t id, std::uint8_t arg);

// How the deferred step leaves the iteration.
enum class DeferredOutcome : std::uint8_t {
    Continue = 0,  // the ticks and the frame follow
    Quit = 1,      // the loop ends through the quit path
    Next = 2,      // the rest of the iteration is skipped: another game was switched to
};

// What the deferred step does outside the loop's records: the window's fullscreen state (giving
// the refresh multiple m), the display's refresh rate (0 when unknown), the save of
// settings.conf, and the AUTHENTIC presentation when a change or GIVE DISK asks for it (its
// way back, or the error that ends the run; without it the modern presentation goes on).
struct LoopHooks {
    std::function<std::uint32_t(bool fullscreen, Display50Hz display_50hz)> apply_fullscreen;
    std::function<std::int32_t()> read_refresh;
    std::function<void(const Settings&, MenuState*)> save = save_settings;
    std::function<morvi::Result<DeferredOutcome>()> run_authentic;
    // The open-file dialog with the sound paused, then the events that came meanwhile thrown
    // away: the chosen file, else the last file dropped during the dialog.
    std::function<std::optional<std::filesystem::path>(FileDialogKind)> choose_file;
    // The Silvara preview's own loop on the stored disk image.
    std::function<SlvOutcome(const std::filesystem::path& disk)> run_preview;
};

// The line and the menu notice of a preview that stopped at code not yet ported, and of one
// that stopped for another reason.
inline constexpr std::string_view preview_unported_notice = "PREVIEW STOPPED - NOT DONE YET";
inline constexpr std::string_view preview_stopped_notice = "PREVIEW STOPPED";
// The menu's notice when a ROM module broke a rule of the engine and its game was stopped.
inline constexpr std::string_view module_stopped_notice = "ROM MODULE STOPPED";

// One queued setting change on the main loop: the record, then what the id asks of the window,
// the games and the sound drivers, then the mixer's volumes under the audio lock, the menu's
// copy and a save. True when the change asks for the AUTHENTIC presentation (presentation now
// authentic), false when it cancels it (now modern); none when it has no say. Fails only when
// the running games' new width stopped a ROM module's game and that stop failed.
morvi::Result<std::optional<bool>> apply_setting_change(LoopState& loop, TickClock& clock,
                                                        const LoopHooks& hooks, std::uint8_t id,
                                                        std::uint8_t arg);

// Puts the entered high-score name into the table and its file, and moves the menu on.
void enter_name(LoopState& loop, ScoreEntry entry);

// CONTINUE of the saved game of `players`: read back behind the PAUSED menu, or refused with
// the reason as the notice; the rows of that player count go in every case. Nothing happens in
// a network session or without such a row.
void continue_saved_game(LoopState& loop, std::uint8_t players);

// The game list of ROM MODULES built again from the modules folder, after anything that adds,
// removes or reorders its rows.
void rebuild_game_list(LoopState& loop);
// ADD ROM MODULE... and ADD SLV PREVIEW...: the file from the dialog goes to the installations
// of dropped files, with `preview` as the edition preview's disk image alone.
void add_chosen_file(LoopState& loop, const LoopHooks& hooks, bool preview);
// A dropped file on ROM MODULES: queued for installation; without a modules folder the
// screen says so. Every other screen, and no menu, ignores it.
void add_dropped_file(LoopState& loop, const std::filesystem::path& path);
// The installations that ended since the last iteration, reported and shown in the menu.
void take_finished_installs(LoopState& loop);
// REMOVE THIS MODULE: the module and its saved games go, the list is rebuilt and a remembered
// module of that id is forgotten.
void remove_chosen_module(LoopState& loop, const LoopHooks& hooks, const std::string& id);
// The favourite toggles in order and a step of the sort, then the list rebuilt and saved.
void apply_favorites_and_sort(LoopState& loop, const LoopHooks& hooks,
                              const std::vector<std::string>& toggles, bool cycle_sort);
// Another module (or the original game) becomes the game: a new game at the title with its
// scores, saved games and sound drivers; the entries of the table left that earlier saves could
// not write are tried once more, into its own file. A module that cannot be loaded leaves the
// running game as it was and says so in the menu; one whose first frames break stops at once. Fails
// only as that stop does.
morvi::Result<void> play_chosen_module(LoopState& loop, const LoopHooks& hooks,
                                       const std::string& id);
// The Silvara preview from the stored disk image, then the title menu of the game that ran
// before, with a notice when the preview stopped; the tick clock owes nothing afterwards. The
// window closed in the preview ends the run through the quit path, and frames that failed for
// good end it with their error.
morvi::Result<DeferredOutcome> play_preview(LoopState& loop, TickClock& clock,
                                            const LoopHooks& hooks,
                                            const std::filesystem::path& disk);
// An internal error stopped a ROM module's game (see `ModuleGuard`): the game (and a network
// game with it) ends without being saved or scored, and the program goes on at the title of the
// original game. The error goes to standard error with the module and the place it was detected,
// and to last-error.txt as an internal error's report; the menu shows the notice until a key or
// button is pressed after the stop. The module is no longer the start module; scores, saved
// games and installed modules stay, and what its table's earlier saves could not write is tried
// once more, into the module's file. Fails only when the original game's data cannot be loaded
// any more.
morvi::Result<void> stop_module_game(LoopState& loop, const LoopHooks& hooks,
                                     const ModuleBroke& broke);

// The one way the engine is set to work on the played game's data: with a ROM module played the
// work runs inside an armed `ModuleGuard`, and an internal error in it stops the module's game as
// above (the rest of the work is left undone); with the original game the guard stays unarmed,
// and an internal error there is the program's own: it is reported and ends the program, as any
// other on the main thread does. Fails only as the stop does.
template <class Work>
morvi::Result<void> on_module_data(LoopState& loop, const LoopHooks& hooks, Work&& work) {
    try {
        const ModuleGuard guard(!loop.active_module_id.empty());
        work();
    } catch (const ModuleBroke& broke) {
        return stop_module_game(loop, hooks, broke);
    }
    return {};
}

// The network game ends before another game is switched to: the goodbye goes out and the
// session and the second game go, and with them the hosting, the search and a running join.
void release_network(LoopState& loop);

// The main loop's deferred step, after the events and before the ticks, in its fixed order:
// the entered name; the setting changes, then the AUTHENTIC presentation when it is due or else
// the tick clock's last instant becomes `iteration_start`; the finished installations and the
// file dialog; a module removed; favourites and sort; a module switched to (which ends the
// iteration); CONTINUE; the quit request. An error ends the run.
morvi::Result<DeferredOutcome> run_deferred_step(LoopState& loop, TickClock& clock,
                                                 const LoopHooks& hooks, Instant iteration_start);

}  // namespace main
