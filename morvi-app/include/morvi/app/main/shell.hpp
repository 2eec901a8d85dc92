// What the three loops (the main loop, the AUTHENTIC loop and the preview's loop) share around
// their own event tables and pictures: the event cases they handle alike, a stick's push, the
// menu's input with its binding waits, the menu drawn over a picture, and the start and end of
// presenting a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "morvi/app/bindings.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/menu_draw.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/base/result.hpp"
#include "morvi/render/viewport.hpp"

union SDL_Event;
struct SDL_ControllerAxisEvent;
struct SDL_KeyboardEvent;
struct SDL_Renderer;
struct Presenter;
struct WidePanels;

namespace main {

struct PendingActions;

// A dropped file's path, for the loop that takes dropped files.
using DroppedFile = std::function<void(const char* path)>;

// The cases every loop handles alike: the window's close request (Quit), a key or button let
// go, the renderer's reset (the presenter's textures made again, when there is a presenter),
// and dropped files and text, whose text SDL hands to us (a file's path goes to `dropped`
// first, when given). None for every other event, which the loop's own table takes.
std::optional<EventOutcome> shared_event(const SDL_Event& event, HeldInputs& held,
                                         Presenter* presenter, const DroppedFile& dropped = {});

// F11 or Alt+Enter pressed anew: the keys that switch fullscreen in every loop, in play and in
// the menu alike.
bool fullscreen_key(const SDL_KeyboardEvent& key);

// A stick moved: far enough on a connected controller it makes the controller the menu's
// device, and the axis's held sides follow its value. The side that became held, if any.
std::optional<bindings::AxisPress> stick_moved(const SDL_ControllerAxisEvent& axis,
                                               HeldInputs& held, ControllerState& controller);

// A loop's dispatcher of what its menu asks for.
using MenuDispatcher = std::function<void(MenuAction action, std::optional<MenuState>& menu,
                                          PendingActions& pending, const Bindings& bindings)>;

// A loop's menu as its input sees it: the menu, where its requests go, the controls it may
// change, and the sound drivers that play its clicks (none: no clicks). A loop that runs a game
// of its own (AUTHENTIC, the preview) gives a sink for the clicks, which it never plays.
struct LoopMenu {
    std::optional<MenuState>& menu;
    PendingActions& pending;
    Bindings& bindings;
    SoundDrivers* drivers;
    MenuDispatcher dispatch;
};

// A key, stick push or button while the menu is open: it takes a binding the menu waits for
// (Escape, or START on a controller, ends the wait as the menu's Back, without a click; a
// repeated key does nothing), or is the menu's input with its click, and the menu's answer goes
// to the loop's dispatcher. No open menu: nothing.
void menu_key_down(const LoopMenu& loop, const SDL_KeyboardEvent& key);
void menu_stick(const LoopMenu& loop, const bindings::AxisPress& pushed);
void menu_button_down(const LoopMenu& loop, std::uint32_t button);

// What the menu drawing needs of the loop beside the menu: the controls, the scores shown, the
// open controller's name and the blink on the loop's clock, started at `started`.
MenuDrawContext menu_draw_context(const Bindings& bindings, const ScoreTable& scores,
                                  const ControllerState& controller, hints::Area view,
                                  Instant started, Instant now);

// The pause menu over a loop's own picture: the picture dimmed, then the menu in the whole
// frame, with no scores to show.
void draw_menu_over(std::span<std::uint32_t> frame, const MenuState& menu, const Bindings& bindings,
                    const ControllerState& controller, Instant started, Instant now);

// The viewport for the window's output size (the frame's own size when the renderer cannot
// tell it).
Viewport output_viewport(SDL_Renderer* renderer, std::uint8_t scaling, bool game_view, bool wide);

// The frame presented in the viewport with the CRT setting, and shown.
morvi::Result<void> present_output(Presenter& presenter, SDL_Renderer* renderer,
                                   const Viewport& viewport, Crt crt, bool widescreen,
                                   std::span<const std::uint32_t> frame, const WidePanels& panels);
// The same for a loop without wide panels.
morvi::Result<void> present_output(Presenter& presenter, SDL_Renderer* renderer,
                                   const Viewport& viewport, Crt crt,
                                   std::span<const std::uint32_t> frame);

}  // namespace main
