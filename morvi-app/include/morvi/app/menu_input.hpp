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
