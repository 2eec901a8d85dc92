// The menu's inputs: the nine things a key or controller button can mean to a menu.
#pragma once

#include <cstdint>

// 255 stands for a key or button that means nothing to the menu.
enum class MenuInput : std::uint8_t {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    Select = 4,
    Back = 5,
    Delete = 6,
    Favorite = 7,
    Sort = 8,
    None = 255,
};

namespace menu {

// The menu input of an SDL keycode, or 255. A key's automatic repeats move the selection
// (inputs below 4) but never select, go back, delete, favour or sort a second time.
std::uint8_t key_input(std::uint32_t keycode, bool repeat);
// The menu input of an SDL game-controller button, or 255; buttons have no repeat.
std::uint8_t button_input(std::uint32_t button);
// The menu input of a controller axis pushed past its threshold (towards its negative end when
// `negative`), or 255: the left stick moves through the menus, the other axes do nothing there.
std::uint8_t axis_input(std::uint32_t axis, bool negative);

}  // namespace menu
