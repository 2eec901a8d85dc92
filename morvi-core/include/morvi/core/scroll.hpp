// Scrolling of the play field: the column copy of a character scroll runs in steps that the
// raster-interrupt frame splits around its other work (GameState::scroll_copy).
#pragma once

#include <cstdint>

namespace scroll {

// Steps of one column copy: 20 rows of screen and of colour memory, 40 cells each. A copy is
// complete when scroll_copy_done reaches this; a limit of this completes any copy.
inline constexpr std::uint16_t copy_steps = 1600;

}  // namespace scroll
