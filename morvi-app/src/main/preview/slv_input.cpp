// The preview's input side: the window's events with the pause menu, the setting changes the
// menu queues, and the held keys and controller as the C64's joystick, keyboard matrix,
// current key and typed characters before each tick.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/display.hpp"
#include "morvi/app/main/shell.hpp"
#include "morvi/app/main/slv_loop.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/audio/device.hpp"

namespace main {
namespace {

constexpr std::uint32_t controller_back = SDL_CONTROLLER_BUTTON_BACK;
constexpr std::uint32_t controller_start = SDL_CONTROLLER_BUTTON_START;

// The edition's own codes of the keys it reads as typed characters.
constexpr std::uint8_t typed_delete = 20;
constexpr std::uint8_t typed_return = 13;
constexpr std::uint8_t typed_space = 32;

// The C64 matrix place of space, which the item action presses as well.
constexpr std::uint8_t space_column = 7;
constexpr std::uint8_t space_row = 4;
// The current key code: none held, space first, or another key first.
constexpr std::uint8_t key_code_none = 64;
constexpr std::uint8_t key_code_space = 60;
constexpr std::uint8_t key_code_other = 63;

// The character a key types into the edition: its codes for delete, return and space, else a
// digit or a letter (in upper case) named by the key alone or as "Keypad " and the character.
std::optional<std::uint8_t> typed_character(SDL_Keycode code) {
    switch (code) {
        case SDLK_BACKSPACE:
        case SDLK_DELETE:
            return typed_delete;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return typed_return;
        case SDLK_SPACE:
            return typed_space;
        default:
            break;
    }
    std::string_view name = SDL_GetKeyName(code);
    constexpr std::string_view keypad = "Keypad ";
    if (name.starts_with(keypad)) name.remove_prefix(keypad.size());
    if (name.size() != 1) return std::nullopt;
    const char c = name.front();
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
    return std::nullopt;
}

LoopMenu loop_menu(SlvShell& shell, SlvLoop& loop) {
    return {loop.menu, loop.pending, shell.bindings, &loop.drivers, apply_edition_menu_action};
}

void key_down(SlvShell& shell, SlvLoop& loop, const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    const bool repeat = key.repeat != 0;
    // The fullscreen keys work in the menu as in play, and nothing else sees them.
    if (fullscreen_key(key)) {
        loop.pending.setting_changes.emplace_back(setting_id::fullscreen, std::uint8_t{0});
        return;
    }
    shell.controller.last_input_was_pad = false;
    if (!loop.menu) {
        if (code == SDLK_ESCAPE || code == SDLK_F1 || code == SDLK_F10) {
            if (!repeat) open_slv_menu(shell, loop);
            return;
        }
        // A held key types once per repeat, as the C64's keyboard buffer would fill.
        if (const auto c = typed_character(code)) loop.typed.push_back(*c);
        if (!repeat) loop.held.insert(InputId::key(code));
        return;
    }
    menu_key_down(loop_menu(shell, loop), key);
}

void axis_motion(SlvShell& shell, SlvLoop& loop, const SDL_ControllerAxisEvent& axis) {
    if (const auto pushed = stick_moved(axis, loop.held, shell.controller)) {
        menu_stick(loop_menu(shell, loop), *pushed);
    }
}

void button_down(SlvShell& shell, SlvLoop& loop, std::uint32_t button) {
    if (shell.controller.pad_connected) shell.controller.last_input_was_pad = true;
    if (!loop.menu) {
        if (button == controller_back || button == controller_start) {
            open_slv_menu(shell, loop);
        } else {
            loop.held.insert(InputId::of(0, button));
        }
        return;
    }
    menu_button_down(loop_menu(shell, loop), button);
}

// One change on the record, with the window following a fullscreen change. The widescreen,
// winner and presentation settings mean nothing to the preview and stay as they are.
void apply_change(SlvShell& shell, std::uint8_t id, std::uint8_t arg) {
    if (id == setting_id::widescreen || id == setting_id::winner ||
        id == setting_id::presentation) {
        return;
    }
    Settings& s = shell.settings;
    change_setting(s, id, arg);
    if (id == setting_id::fullscreen) {
        shell.refresh_multiple = apply_fullscreen(shell.window, s.fullscreen, s.display_50hz);
    } else if (id == setting_id::display_50hz && s.fullscreen) {
        shell.refresh_multiple = apply_fullscreen(shell.window, true, s.display_50hz);
    }
}

}  // namespace

void open_slv_menu(const SlvShell& shell, SlvLoop& loop) {
    MenuState menu = MenuState::paused_menu();
    menu.sound_device = shell.audio != nullptr;
    menu.settings = shell.settings;
    loop.menu = std::move(menu);
    // A key held before the menu opened counts again only when pressed anew.
    loop.held.clear();
}

EventOutcome slv_event(SlvShell& shell, SlvLoop& loop, const SDL_Event& event) {
    if (const auto shared = shared_event(event, loop.held, &shell.presenter)) return *shared;
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !loop.menu) {
                open_slv_menu(shell, loop);
            }
            break;
        case SDL_KEYDOWN:
            key_down(shell, loop, event.key);
            break;
        case SDL_CONTROLLERAXISMOTION:
            axis_motion(shell, loop, event.caxis);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            button_down(shell, loop, event.cbutton.button);
            break;
        default:
            break;
    }
    return EventOutcome::Continue;
}

void apply_slv_changes(SlvShell& shell, SlvLoop& loop) {
    const auto changes = std::exchange(loop.pending.setting_changes, {});
    for (const auto& [id, arg] : changes) {
        apply_change(shell, id, arg);
        if (shell.audio) {
            const AudioSettings gains = audio_settings(shell.settings);
            shell.audio->with_mixer([&gains](AudioMixer& mixer) { mixer.set_volumes(gains); });
        }
        if (loop.menu) loop.menu->settings = shell.settings;
        // The preview goes on whether or not the file could be written.
        if (const auto path = settings::settings_path()) (void)shell.settings.save(*path);
    }
}

void slv_tick_input(engine_c::EngineCMachine& machine, const HeldInputs& held,
                    const Bindings& bindings, std::vector<std::uint8_t>& typed) {
    const auto is_held = [&](Action a) {
        return bindings.is_held(static_cast<std::size_t>(a), held);
    };
    const bool left = is_held(Action::Left);
    const bool right = is_held(Action::Right);
    const bool duck = is_held(Action::Duck);
    const bool jump = is_held(Action::Jump);
    const bool fire = is_held(Action::Fire);
    const bool item = is_held(Action::Item);

    struct Pair {
        std::uint8_t column;
        std::uint8_t row;
        bool operator==(const Pair&) const = default;
    };
    std::vector<Pair> pairs;
    const auto add = [&pairs](Pair p) {
        if (std::ranges::find(pairs, p) == pairs.end()) pairs.push_back(p);
    };
    for (const SlvKey& key : SLV_KEYS) {
        if (held.contains(InputId::key(key.keycode))) add({key.column, key.row});
    }
    if (item) add({space_column, space_row});

    // Active low: bit 0 up (jump), 1 down, 2 left, 3 right, 4 fire; the top three stay set.
    const int pressed =
        (jump ? 1 : 0) | (duck ? 2 : 0) | (left ? 4 : 0) | (right ? 8 : 0) | (fire ? 16 : 0);
    machine.joystick = static_cast<std::uint8_t>((~pressed & 0xff) | 0xe0);

    machine.key_matrix.fill(0xff);
    for (const Pair& p : pairs) {
        machine.key_matrix[p.column] =
            static_cast<std::uint8_t>(machine.key_matrix[p.column] & ~(1u << p.row));
    }
    if (pairs.empty()) {
        machine.key_code = key_code_none;
    } else if (pairs.front() == Pair{space_column, space_row}) {
        machine.key_code = key_code_space;
    } else {
        machine.key_code = key_code_other;
    }

    for (const std::uint8_t c : std::exchange(typed, {})) machine.byte_queue.push_back(c);
}

}  // namespace main
