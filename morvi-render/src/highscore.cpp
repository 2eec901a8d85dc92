// The high-score machine's line callback.
#include "morvi/render/highscore.hpp"

#include <utility>

#include "detail/line_callback.hpp"

namespace highscore {

// Each call hands back a fresh callback holding its own share of `buffer`; a null buffer is
// refused before any callback exists.
LineCallback render_line(std::shared_ptr<LineBuffer> buffer) {
    return line_callbacks::line_callback(std::move(buffer));
}

// As render_line, but the returned callback gives up its share of the buffer on its first call.
LineCallback render_line_once(std::shared_ptr<LineBuffer> buffer) {
    return line_callbacks::line_callback_once(std::move(buffer));
}

}  // namespace highscore
