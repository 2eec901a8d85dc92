// The line buffer's exclusive borrow.
#include "morvi/core/raster_line.hpp"

#include "morvi/base/internal_error.hpp"

LineBuffer::Borrow::Borrow(LineBuffer& buffer) : buffer_(buffer) {
    // Only one Borrow may live per buffer at a time; the destructor clears the flag so that the
    // next borrow can start.
    morvi::check(!buffer_.borrowed_, "the line buffer is already borrowed");
    buffer_.borrowed_ = true;
}

LineBuffer::Borrow::~Borrow() { buffer_.borrowed_ = false; }

std::span<std::uint8_t, LineBuffer::width> LineBuffer::Borrow::line(std::size_t n) const {
    morvi::check(n < lines, "raster line past the end of the line buffer");
    // Line n is the width-byte slice that starts at byte n * width.
    return std::span<std::uint8_t>(buffer_.bytes_).subspan(n * width).first<width>();
}
