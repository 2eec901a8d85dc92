// What the loops hand to the menu drawing for each frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "morvi/app/bindings.hpp"
#include "morvi/app/hints.hpp"
#include "morvi/app/scores.hpp"

struct MenuDrawContext {
    const Bindings& bindings;              // the game controls the menus show
    const ScoreTable& scores;              // what HIGH SCORES shows
    std::optional<std::string> pad_name;   // the open controller's name, if one is open
    unsigned blink = 0;                    // (milliseconds on the loop's clock / 400) mod 2
    hints::Area view = hints::full_frame;  // the part of the frame that the window shows
    bool using_controller = false;         // the last menu input came from a controller
    ControllerFamily pad_family = ControllerFamily::Generic;
};

struct MenuState;

namespace menu_draw {

// The background of the open screen (the title picture, the dimmed game or black), then the
// screen itself through `draw_menu`.
void draw_menu_frame(std::span<std::uint32_t> frame, const MenuState& menu,
                     const MenuDrawContext& context);

// The open screen over whatever the frame holds, then the tail every screen shares: the hint
// bar with the version text, and the message, update line or controls strip above it.
void draw_menu(std::span<std::uint32_t> frame, const MenuState& menu,
               const MenuDrawContext& context);

}  // namespace menu_draw
