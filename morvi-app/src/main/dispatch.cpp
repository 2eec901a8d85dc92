// The three menu dispatchers and the change of one setting on the record. A dispatcher only
// closes or resets its menu and writes controls.conf; everything else waits in its loop's
// pending requests.
#include "morvi/app/main/dispatch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>

#include "morvi/app/bindings.hpp"
#include "morvi/app/errors.hpp"
#include "morvi/core/datadir.hpp"

namespace main {
namespace {

namespace act = menu_action;

// Steps a three-valued setting forward (argument bit 0 set) or backward, wrapping.
template <typename Enum>
Enum step_three(Enum value, std::uint8_t arg) {
    // Only 0, 1 or 2 can come out, so the enum's three values are taken to be 0..2. For example, 2
    // with bit 0 set gives (2+1)%3 = 0, and 2 with bit 0 clear gives (2+2)%3 = 1, one step back.
    // Adding 2 instead of subtracting 1 keeps the left operand from going negative.
    const int v = static_cast<int>(value);
    const int next = (arg & 1) != 0 ? (v + 1) % 3 : (v + 2) % 3;
    return static_cast<Enum>(next);
}

// Only a maps to b; every other value, b included, maps to a. So a value outside the pair is reset
// to a.
template <typename Enum>
Enum toggle(Enum value, Enum a, Enum b) {
    return value == a ? b : a;
}

// Stays at 0 instead of wrapping the unsigned byte around to 255.
std::uint8_t level_down(std::uint8_t v) { return v == 0 ? 0 : static_cast<std::uint8_t>(v - 1); }
std::uint8_t level_up(std::uint8_t v) {
    // The sum is taken in int and capped at 10, so an out-of-range 255 gives 10 rather than
    // wrapping to 0.
    return static_cast<std::uint8_t>(std::min<int>(v + 1, 10));
}

// What the AUTHENTIC and edition loops take of an action; the rest is dropped with its payload.
void apply_side_loop_action(MenuAction action, std::optional<MenuState>& menu,
                            PendingActions& pending, const Bindings& bindings, bool authentic) {
    // Any action not named in this chain falls through and is dropped. QuitToTitle only closes the
    // menu here and opens no title menu. SaveControls passes no menu, so a failed save shows no
    // notice.
    std::visit(
        [&](auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, act::Resume>) {
                menu.reset();
            } else if constexpr (std::is_same_v<A, act::QuitToTitle>) {
                pending.quit_to_title = true;
                menu.reset();
            } else if constexpr (std::is_same_v<A, act::SaveControls>) {
                save_controls(bindings, nullptr);
            } else if constexpr (std::is_same_v<A, act::ChangeSetting>) {
                // The change is only queued; it is applied later by whoever drains
                // setting_changes.
                pending.setting_changes.emplace_back(a.id, a.arg);
            } else if constexpr (std::is_same_v<A, act::GiveDiskForAuthentic>) {
                // The edition loop passes false, so GIVE DISK is ignored there.
                if (authentic) pending.give_disk = true;
            }
        },
        action);
}

}  // namespace

// Each action only sets fields of pending, or touches the menu or controls.conf. The final else
// carries a static_assert, so a new MenuAction alternative without its own branch fails to
// compile.
void apply_menu_action(MenuAction action, std::optional<MenuState>& menu, PendingActions& pending,
                       const Bindings& bindings) {
    std::visit(
        [&](auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, act::None>) {
            } else if constexpr (std::is_same_v<A, act::NewGame>) {
                // Any nonzero two becomes 1, and 0 stays 0.
                pending.new_game = a.two != 0 ? 1 : 0;
                menu.reset();
            } else if constexpr (std::is_same_v<A, act::Continue>) {
                // The menu stays until the saved game has been read.
                pending.continue_requested = true;
                pending.continue_players = a.players;
            } else if constexpr (std::is_same_v<A, act::Resume>) {
                menu.reset();
            } else if constexpr (std::is_same_v<A, act::RestartStage>) {
                pending.restart_stage = true;
                menu.reset();
            } else if constexpr (std::is_same_v<A, act::RestartGame>) {
                pending.restart_game = true;
                menu.reset();
            } else if constexpr (std::is_same_v<A, act::QuitToTitle>) {
                pending.quit_to_title = true;
                // Unlike the other leaving actions, the menu is not closed; it is replaced by a
                // fresh title menu without a notice.
                menu = MenuState::title_menu(std::nullopt);
            } else if constexpr (std::is_same_v<A, act::Quit>) {
                // The menu is left as it is; only the request is recorded.
                pending.quit = true;
            } else if constexpr (std::is_same_v<A, act::SaveControls>) {
                // The open menu is passed so that a failed save can appear as its notice.
                save_controls(bindings, menu ? &*menu : nullptr);
            } else if constexpr (std::is_same_v<A, act::CheckForUpdates>) {
                pending.check_for_updates = true;
            } else if constexpr (std::is_same_v<A, act::Host>) {
                // Any nonzero same_time becomes 1, and 0 stays 0.
                pending.host_same_time = a.same_time != 0 ? 1 : 0;
            } else if constexpr (std::is_same_v<A, act::StartSearch>) {
                pending.start_search = true;
            } else if constexpr (std::is_same_v<A, act::Join>) {
                // The action was taken by value, so its strings can be moved out.
                pending.join_address = std::move(a.address);
            } else if constexpr (std::is_same_v<A, act::StopNetwork>) {
                pending.stop_network = true;
            } else if constexpr (std::is_same_v<A, act::CancelConnect>) {
                pending.cancel_connect = true;
            } else if constexpr (std::is_same_v<A, act::ChangeSetting>) {
                pending.setting_changes.emplace_back(a.id, a.arg);
            } else if constexpr (std::is_same_v<A, act::NameEntered>) {
                pending.name_entry = std::move(a.entry);
            } else if constexpr (std::is_same_v<A, act::InstallUpdate>) {
                pending.install_update = true;
            } else if constexpr (std::is_same_v<A, act::AddModule>) {
                pending.add_module = true;
            } else if constexpr (std::is_same_v<A, act::AddPreview>) {
                pending.add_preview = true;
            } else if constexpr (std::is_same_v<A, act::GiveDiskForAuthentic>) {
                pending.give_disk = true;
            } else if constexpr (std::is_same_v<A, act::PlayModule>) {
                pending.play_module = std::move(a.id);
            } else if constexpr (std::is_same_v<A, act::RemoveModule>) {
                pending.remove_module = std::move(a.id);
            } else if constexpr (std::is_same_v<A, act::ToggleFavorite>) {
                // Toggles add up over an iteration, and a repeated id is kept twice, not merged.
                pending.favorite_toggles.push_back(std::move(a.id));
            } else {
                static_assert(std::is_same_v<A, act::CycleSort>);
                pending.cycle_sort = true;
            }
        },
        action);
}

void apply_authentic_menu_action(MenuAction action, std::optional<MenuState>& menu,
                                 PendingActions& pending, const Bindings& bindings) {
    // Passes true, so GiveDiskForAuthentic is honoured.
    apply_side_loop_action(std::move(action), menu, pending, bindings, true);
}

void apply_edition_menu_action(MenuAction action, std::optional<MenuState>& menu,
                               PendingActions& pending, const Bindings& bindings) {
    apply_side_loop_action(std::move(action), menu, pending, bindings, false);
}

// Without a controls path this returns silently. A failed save is printed, and it becomes the
// menu's notice only when a menu is given.
void save_controls(const Bindings& bindings, MenuState* menu) {
    const auto path = datadir::controls_conf_path();
    if (!path) return;
    const auto saved = bindings.save(*path);
    if (saved) return;
    print_error_line(
        fmt::format("could not save the controls to {}: {}", path->string(), saved.error()));
    if (menu) menu->notice = "COULD NOT SAVE THE CONTROLS";
}

// An unknown id changes nothing.
void change_setting(Settings& s, std::uint8_t id, std::uint8_t arg) {
    switch (id) {
        case setting_id::fullscreen:
            s.fullscreen = !s.fullscreen;
            break;
        case setting_id::volume_down:
            // Either volume step also lifts the mute, even at the 0 or 10 limit.
            s.muted = false;
            s.volume = level_down(s.volume);
            break;
        case setting_id::volume_up:
            s.muted = false;
            s.volume = level_up(s.volume);
            break;
        case setting_id::scaling:
            // The arg matters only to the three-valued settings, scaling and menu_sounds.
            s.scaling = step_three(s.scaling, arg);
            break;
        case setting_id::widescreen:
            // Any value other than On becomes On.
            s.widescreen = toggle(s.widescreen, Widescreen::On, Widescreen::Off);
            break;
        case setting_id::crt:
            s.crt = toggle(s.crt, Crt::On, Crt::Off);
            break;
        case setting_id::winner:
            s.winner = toggle(s.winner, WinnerRule::Score, WinnerRule::Furthest);
            break;
        case setting_id::display_50hz:
            // Any value other than Auto becomes Auto, so Off and any other value both lead back to
            // Auto.
            s.display_50hz = toggle(s.display_50hz, Display50Hz::Auto, Display50Hz::Off);
            break;
        case setting_id::music_down:
            s.music_volume = level_down(s.music_volume);
            break;
        case setting_id::music_up:
            s.music_volume = level_up(s.music_volume);
            break;
        case setting_id::effects_down:
            s.effects_volume = level_down(s.effects_volume);
            break;
        case setting_id::effects_up:
            s.effects_volume = level_up(s.effects_volume);
            break;
        case setting_id::menu_sounds:
            s.menu_sounds = step_three(s.menu_sounds, arg);
            break;
        case setting_id::smooth_motion:
            // Smooth motion is switched off only when the mode is Enhanced and it is already on.
            // In every other case it is switched on and the mode is forced to Enhanced as well.
            if (s.mode == PlayMode::Enhanced && s.smooth_motion) {
                s.smooth_motion = false;
            } else {
                s.mode = PlayMode::Enhanced;
                s.smooth_motion = true;
            }
            break;
        case setting_id::presentation:
            s.presentation = toggle(s.presentation, Presentation::Modern, Presentation::Authentic);
            break;
        case setting_id::update_check:
            s.update_check = toggle(s.update_check, UpdateCheck::Auto, UpdateCheck::Off);
            break;
        // Ids without a case are ignored.
        default:
            break;
    }
}

}  // namespace main
