// The SDL events of one iteration: the window's close request, focus loss, keys with the global
// ones (fullscreen, mute, pause, the debug stage keys), the menus with their text fields and
// binding waits, the controller with its axes, buttons and hot-plugging, and the renderer's
// reset.
#include "morvi/app/main/events.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "morvi/app/errors.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/shell.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/audio/device.hpp"

namespace main {
namespace {

constexpr std::int32_t key_m = SDLK_m;

// The key's name as SDL gives it, empty for none.
std::string_view key_name(std::int32_t keycode) {
    const char* name = SDL_GetKeyName(keycode);
    return name ? name : "";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool update_offered(const MenuState& menu) {
    return menu.screen == MenuScreen::Main && !menu.in_game &&
           std::holds_alternative<update_status::NewVersion>(menu.update_status);
}

// One iteration's view of what the events work on.
struct EventStep {
    RunResources& run;
    LoopState& loop;
    const MenuDispatcher& apply;

    void dispatch(MenuAction action) {
        if (apply) apply(std::move(action), loop.menu, loop.pending, loop.bindings);
    }

    // The open menu's input, with its clicks on the audio side's drivers when they run.
    LoopMenu loop_menu() {
        return {loop.menu, loop.pending, loop.bindings,
                loop.sound_drivers ? &*loop.sound_drivers : nullptr, apply};
    }

    void focus_lost() {
        loop.held.clear();
        if (!loop.menu && loop.state.screen == Screen::InGame && !loop.session) {
            open_paused_menu(loop);
        }
    }

    // A key or button pressed now, not one held from before: a notice kept until then may go.
    void fresh_press() {
        if (loop.menu) loop.menu->notice_until_press = false;
    }

    void key_down(const SDL_KeyboardEvent& key) {
        const std::int32_t k = key.keysym.sym;
        if (k == SDLK_UNKNOWN) return;
        const bool repeat = key.repeat != 0;
        if (!repeat) {
            fresh_press();
            if (fullscreen_key(key)) {
                loop.pending.setting_changes.emplace_back(setting_id::fullscreen, std::uint8_t{0});
                return;
            }
            // "m" mutes unless it is a game key, a name letter or the key being bound.
            const bool typing_or_binding =
                loop.menu &&
                (loop.menu->waiting_for_binding || loop.menu->screen == MenuScreen::NewHighScore);
            if (k == key_m && !loop.bindings.binds_mute_key() && !typing_or_binding) {
                toggle_mute(loop, Clock::now());
                return;
            }
            loop.held.insert(InputId::key(k));
        }
        run.controller.last_input_was_pad = false;

        if (!loop.menu) {
            game_key(k, repeat);
        } else if (loop.menu->waiting_for_binding || !own_menu_key(k, repeat)) {
            menu_key_down(loop_menu(), key);
        }
    }

    // Keys in play: the debug stage keys (with their repeats) and Escape's pause.
    void game_key(std::int32_t k, bool repeat) {
        if (loop.debug) {
            switch (k) {
                case SDLK_F1:
                    loop.frame_input.toggle_infinite_lives = 1;
                    return;
                case SDLK_F2:
                    loop.frame_input.toggle_god_mode = 1;
                    return;
                case SDLK_F3:
                    loop.frame_input.previous_stage = 1;
                    return;
                case SDLK_F4:
                    loop.frame_input.next_stage = 1;
                    return;
                default:
                    break;
            }
        }
        if (k == SDLK_ESCAPE && !repeat) open_paused_menu(loop);
    }

    // The main loop's own keys in its menu, which no other loop's menu has: the characters of
    // the two text fields, Backspace in them and the update's key. False for a key that is the
    // menu's input.
    bool own_menu_key(std::int32_t k, bool repeat) {
        MenuState& menu = *loop.menu;
        const std::string_view name = key_name(k);
        const auto name_char =
            name_entry_char(name.empty() ? std::nullopt : std::optional<char>(name[0]), k);
        const auto address_char = address_entry_char(k);
        if (address_char && menu.screen == MenuScreen::JoinGame) {
            menu.type_address_char(static_cast<char32_t>(*address_char));
        } else if (name_char && menu.screen == MenuScreen::NewHighScore) {
            menu.type_name_char(static_cast<char32_t>(*name_char));
        } else if (k == SDLK_u && !repeat && update_offered(menu)) {
            dispatch(menu_action::InstallUpdate{});
        } else {
            return k == SDLK_BACKSPACE && menu.backspace();
        }
        return true;
    }

    void axis_motion(const SDL_ControllerAxisEvent& axis) {
        if (const auto pressed = stick_moved(axis, loop.held, run.controller)) {
            fresh_press();
            menu_stick(loop_menu(), *pressed);
        }
    }

    void button_down(std::uint8_t b) {
        if (run.controller.pad_connected) run.controller.last_input_was_pad = true;
        loop.held.insert(InputId::of(static_cast<std::int32_t>(PadKind::Button), b));
        fresh_press();
        if (!loop.menu) {
            if (b == SDL_CONTROLLER_BUTTON_START) open_paused_menu(loop);
        } else if (!loop.menu->waiting_for_binding && b == SDL_CONTROLLER_BUTTON_X &&
                   update_offered(*loop.menu)) {
            dispatch(menu_action::InstallUpdate{});
        } else {
            menu_button_down(loop_menu(), b);
        }
    }

    // A controller plugged in while none is open becomes the controller; a second one waits.
    void controller_added(int device) {
        ControllerState& pad = run.controller;
        if (pad.controller || !run.controllers) return;
        SDL_GameController* controller = SDL_GameControllerOpen(device);
        if (!controller) return;
        const char* raw = SDL_GameControllerName(controller);
        const std::string name = raw ? raw : "";
        print_info_line(fmt::format("Connected gamepad: {}", name));
        pad.pad_family = print_controller_type(device, name);
        pad.pad_connected = true;
        pad.controller = controller;
    }

    // Unplugging the open controller lets go of its inputs and takes the next one SDL lists.
    void controller_removed(std::int32_t instance) {
        ControllerState& pad = run.controller;
        if (!pad.controller ||
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.controller)) != instance) {
            return;
        }
        SDL_GameControllerClose(pad.controller);
        pad.controller = nullptr;
        loop.held.clear_pad_inputs();
        pad.last_input_was_pad = false;
        pad.pad_connected = false;
        if (!run.controllers) return;
        if (const auto next = open_first_controller(instance)) {
            const char* name = SDL_GameControllerName(next->controller);
            print_info_line(fmt::format("Connected gamepad: {}", name ? name : ""));
            pad.controller = next->controller;
            pad.pad_family = next->family;
            pad.pad_connected = true;
        }
    }
};

}  // namespace

void open_paused_menu(LoopState& loop) {
    if (!loop.menu) loop.menu = MenuState::paused_menu();
}

void toggle_mute(LoopState& loop, Instant now) {
    loop.settings.muted = !loop.settings.muted;
    if (loop.audio_device) {
        const AudioSettings gains = audio_settings(loop.settings);
        loop.audio_device->with_mixer([&gains](AudioMixer& mixer) { mixer.set_volumes(gains); });
    }
    loop.toast = {loop.settings.muted ? Toast::sound_off : Toast::sound_on, now};
    save_settings(loop.settings, loop.menu ? &*loop.menu : nullptr);
}

std::optional<char> name_entry_char(std::optional<char> first, std::int32_t keycode) {
    if (!first) return std::nullopt;
    const char c = *first;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (key_name(keycode).size() != 1 || !(letter || is_digit(c))) return std::nullopt;
    return c;
}

std::optional<char> address_entry_char(std::int32_t keycode) {
    const std::string_view name = key_name(keycode);
    const auto fits = [](char c) { return c == '.' || c == ':' || is_digit(c); };
    if (name.size() == 1 && fits(name[0])) return name[0];
    if (name.size() == 8 && name.starts_with("Keypad ") && fits(name[7])) return name[7];
    return std::nullopt;
}

EventOutcome handle_event(RunResources& run, const SDL_Event& event, const MenuDispatcher& apply) {
    // Files dropped on ROM MODULES are installed; every other screen ignores them.
    const auto dropped = [&run](const char* path) { add_dropped_file(*run.loop, path); };
    if (const auto shared = shared_event(event, run.loop->held,
                                         run.presenter ? &*run.presenter : nullptr, dropped)) {
        return *shared;
    }
    EventStep step{run, *run.loop, apply};
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) step.focus_lost();
            break;
        case SDL_KEYDOWN:
            step.key_down(event.key);
            break;
        case SDL_CONTROLLERAXISMOTION:
            step.axis_motion(event.caxis);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            step.button_down(event.cbutton.button);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            step.controller_added(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            step.controller_removed(event.cdevice.which);
            break;
        default:
            break;
    }
    return EventOutcome::Continue;
}

EventOutcome handle_events(RunResources& run, const MenuDispatcher& apply) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (handle_event(run, event, apply) == EventOutcome::Quit) return EventOutcome::Quit;
    }
    return EventOutcome::Continue;
}

}  // namespace main
