// The SDL events of one main-loop iteration: keys and controller inputs split between the held
// inputs of the game, the open menu and its text fields, the global keys, the one game
// controller with its hot-plugging, dropped files and the renderer's reset.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "morvi/app/bindings.hpp"
#include "morvi/app/main/loop.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/main/shell.hpp"
#include "morvi/app/menu.hpp"

union SDL_Event;

namespace main {

// One event; Quit when the window was closed.
EventOutcome handle_event(RunResources& run, const SDL_Event& event, const MenuDispatcher& apply);

// Every pending event, in SDL's order, until the queue is empty or one asks to quit; the events
// after a quit stay unread.
EventOutcome handle_events(RunResources& run, const MenuDispatcher& apply);

// The paused menu opens over whatever plays, unless a menu is open already.
void open_paused_menu(LoopState& loop);

// The mute key: sound off or on, heard at once, told by the toast and kept in settings.conf.
void toggle_mute(LoopState& loop, Instant now);

// A character for the NEW HIGH SCORE name: the first character of the key's name when that
// name is one byte and the character a letter or digit.
std::optional<char> name_entry_char(std::optional<char> first, std::int32_t keycode);
// A character for the JOIN GAME address: ".", ":" or a digit, from the main keys or the keypad.
std::optional<char> address_entry_char(std::int32_t keycode);

}  // namespace main
