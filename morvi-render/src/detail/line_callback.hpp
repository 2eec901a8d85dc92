// The line callbacks of the cycle-timed machines: each holds a share of its machine's line
// buffer and renders the raster lines it is handed into it.
#pragma once

#include <memory>
#include <utility>

#include "morvi/base/internal_error.hpp"
#include "morvi/render/vic.hpp"

namespace line_callbacks {

inline void render_into(LineBuffer& buffer, std::uint32_t n, const RasterLineState& line) {
    const auto borrowed = buffer.borrow();
    vic::render_raster_line(line, borrowed.line(n));
}

inline LineCallback line_callback(std::shared_ptr<LineBuffer> buffer) {
    morvi::check(buffer != nullptr, "a line callback needs a line buffer");
    return [buffer = std::move(buffer)](std::uint32_t n, const RasterLineState& line) {
        render_into(*buffer, n, line);
    };
}

inline LineCallback line_callback_once(std::shared_ptr<LineBuffer> buffer) {
    morvi::check(buffer != nullptr, "a line callback needs a line buffer");
    return [buffer = std::move(buffer)](std::uint32_t n, const RasterLineState& line) mutable {
        morvi::check(buffer != nullptr, "a once-only line callback was called again");
        // The share ends with this call, also when the line number is refused.
        const auto share = std::move(buffer);
        render_into(*share, n, line);
    };
}

}  // namespace line_callbacks
