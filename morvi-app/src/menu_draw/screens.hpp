// The drawing routines of the menu's screens, one per group of screens, each in its own file;
// `menu_draw::draw_menu` picks one by the open screen and adds the shared tail.
#pragma once

#include <cstdint>
#include <span>

#include "morvi/app/menu.hpp"
#include "morvi/app/menu_draw.hpp"

namespace menu_draw::screens {

using Frame = std::span<std::uint32_t>;

// The highest stage that a list or table shows; a higher one shows as this.
inline constexpr std::uint32_t stage_shown_max = 99;

// MAIN MENU and PAUSED, QUIT GAME?, RESULT (menu_draw/main.cpp).
void draw_main(Frame frame, const MenuState& menu, const MenuDrawContext& context);
// OPTIONS, VIDEO, SOUND, GENERAL (menu_draw/options.cpp).
void draw_options(Frame frame, const MenuState& menu, const MenuDrawContext& context);
// CONTROLS and the KEYBOARD and CONTROLLER bindings (menu_draw/controls.cpp).
void draw_controls(Frame frame, const MenuState& menu, const MenuDrawContext& context);
// NETWORK GAME, HOSTING, JOIN GAME (menu_draw/network.cpp).
void draw_network(Frame frame, const MenuState& menu, const MenuDrawContext& context);
// ROM MODULES, ROM MODULE, REMOVE THIS MODULE? (menu_draw/modules.cpp).
void draw_modules(Frame frame, const MenuState& menu, const MenuDrawContext& context);
// HIGH SCORES, NEW HIGH SCORE (menu_draw/scores.cpp).
void draw_scores(Frame frame, const MenuState& menu, const MenuDrawContext& context);

// The controls strip under MAIN MENU and PAUSED when the bottom panel is free
// (menu_draw/main.cpp).
void draw_controls_strip(Frame frame, const MenuState& menu, const MenuDrawContext& context);

}  // namespace menu_draw::screens
