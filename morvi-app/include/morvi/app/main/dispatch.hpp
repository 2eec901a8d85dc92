// The menu's requests as the loops carry them out: the three dispatchers that turn a menu
// action into a closed menu, saved controls or a request left for the loop, the change of one
// setting, and the main loop's deferred step that works the requests off in a fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "morvi/app/main/loop.hpp"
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
};

// One queued setting change on the main loop: the record, then what the id asks of the window,
// the games and the sound drivers, then the mixer's volumes under the audio lock, the menu's
// copy and a save. True when the change asks for the AUTHENTIC presentation (presentation now
// authentic), false when it cancels it (now modern); none when it has no say.
std::optional<bool> apply_setting_change(LoopState& loop, TickClock& clock, const LoopHooks& hooks,
                                         std::uint8_t id, std::uint8_t arg);

// Puts the entered high-score name into the table and its file, and moves the menu on.
void enter_name(LoopState& loop, ScoreEntry entry);

// CONTINUE of the saved game of `players`: read back behind the PAUSED menu, or refused with
// the reason as the notice; the rows of that player count go in every case. Nothing happens in
// a network session or without such a row.
void continue_saved_game(LoopState& loop, std::uint8_t players);

// The main loop's deferred step, after the events and before the ticks, in its fixed order:
// the entered name; the setting changes, then the AUTHENTIC presentation when it is due or else
// the tick clock's last instant becomes `iteration_start`; CONTINUE; the quit request; the
// held inputs as the frame input's action bytes. An error ends the run.
morvi::Result<DeferredOutcome> run_deferred_step(LoopState& loop, TickClock& clock,
                                                 const LoopHooks& hooks, Instant iteration_start);

}  // namespace main
