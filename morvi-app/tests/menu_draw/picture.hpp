// The options and controls screens' tests draw with contexts of their own over the shared
// menu picture, on a screen with a row and a slot chosen.
#pragma once

#include <cstdint>

#include "menu_draw/fixture.hpp"
#include "morvi/app/menu.hpp"

using menu_test::MenuPicture;

// The menu on a screen with a row (and on the bindings screens a slot) selected.
inline MenuState on_screen(MenuScreen screen, std::uint64_t selection = 0, std::uint64_t slot = 0) {
    MenuState menu;
    menu.screen = screen;
    menu.selection = selection;
    menu.binding_slot = slot;
    return menu;
}
