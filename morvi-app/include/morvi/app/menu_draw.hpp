// What the loops hand to the menu drawing for each frame.
#pragma once

#include <cstdint>
#include <optional>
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
