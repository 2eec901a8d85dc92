// The high-score machine's line callback.
#pragma once

#include <memory>

#include "morvi/render/vic.hpp"

namespace highscore {

// Holds a share of the high-score machine's line buffer and renders each raster line it is
// handed into that line of the buffer.
LineCallback render_line(std::shared_ptr<LineBuffer> buffer);
// The same for a callback invoked once: its share of the buffer ends with that call, and a
// second call is an internal error.
LineCallback render_line_once(std::shared_ptr<LineBuffer> buffer);

}  // namespace highscore
