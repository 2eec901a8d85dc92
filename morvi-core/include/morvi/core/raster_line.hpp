// The VIC-II state of one raster line as a cycle-timed machine hands it to the line renderer,
// and the shared picture buffer that the renderer fills line by line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// A write to the background colour during a raster line.
struct BgChange {
    std::uint16_t cycle = 0;  // cycle within the line
    std::uint8_t colour = 0;  // the new colour
    bool operator==(const BgChange&) const = default;
};

// The VIC-II state of one raster line, filled by a cycle-timed machine at the end of the line.
struct RasterLineState {
    std::vector<BgChange> bg_changes;           // in the order they happened
    std::span<const std::uint8_t> memory;       // the 16 KB bank the VIC sees, by VIC address
    std::array<std::uint8_t, 40> matrix{};      // screen codes of the current character row
    std::array<std::uint8_t, 40> colour_row{};  // colours (0..15) of the current character row
    std::uint16_t vc = 0;           // video counter at the row's start; low 10 bits used
    std::uint8_t d011 = 0;          // bit 5 bitmap mode, bit 6 extended colour mode
    std::uint8_t d016 = 0;          // bits 0-2 fine x scroll, bit 3 40 columns, bit 4 multicolour
    std::uint8_t d018 = 0;          // bits 1-3 character base, bit 3 bitmap base
    std::uint8_t border = 0;        // border colour
    std::uint8_t rc = 0;            // line within the character row
    std::uint8_t background = 0;    // background colour at the line's start, low 4 bits used
    std::uint8_t multicolour1 = 0;  // $D022: pair 01 of multicolour characters, low 4 bits used
    std::uint8_t multicolour2 = 0;  // $D023: pair 10 of multicolour characters, low 4 bits used
    bool in_border = false;         // the whole line lies in the vertical border
    bool display = false;           // display state; false: idle state
};

// The picture of a cycle-timed machine: 272 raster lines of 384 colour numbers, zero when
// made. Shared by reference count between the machine's owner and its line callback; whoever
// touches the bytes borrows them exclusively for that time.
class LineBuffer {
public:
    static constexpr std::size_t width = 384;
    static constexpr std::size_t lines = 272;

    // The exclusive borrow, released when it goes out of scope.
    class Borrow {
    public:
        explicit Borrow(LineBuffer& buffer);
        ~Borrow();
        Borrow(const Borrow&) = delete;
        Borrow& operator=(const Borrow&) = delete;

        std::span<std::uint8_t> bytes() const { return buffer_.bytes_; }
        // Line n's 384 bytes; n past the last line is an internal error.
        std::span<std::uint8_t, width> line(std::size_t n) const;

    private:
        LineBuffer& buffer_;
    };

    // Borrowing a buffer that is already borrowed is an internal error.
    Borrow borrow() { return Borrow(*this); }

private:
    std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(width * lines);
    bool borrowed_ = false;
};

// What a cycle-timed machine calls at the end of each visible raster line: the line number
// (raster line - 16, so 0..271) and the line's state.
using LineCallback = std::function<void(std::uint32_t, const RasterLineState&)>;
