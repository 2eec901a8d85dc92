// The C64 text screen that the game's screen and colour memory hold.
#pragma once

namespace screen {

// Cells in a row of the text screen.
inline constexpr int columns = 40;

}  // namespace screen
