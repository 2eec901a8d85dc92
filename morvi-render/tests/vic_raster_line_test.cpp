// Single raster lines as the cycle-timed machines hand them over, and the machines' line
// callbacks with their shared buffers.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/render/highscore.hpp"
#include "morvi/render/title.hpp"
#include "morvi/render/vic.hpp"

namespace {

// These values differ from every colour the tests draw, so each run shows whether a pixel took
// border or background.
constexpr std::uint8_t border = 14;
constexpr std::uint8_t background = 6;
// The colour the renderer puts on the single pixel where a background change lands.
constexpr std::uint8_t grey = 15;

// A 16 KB bank with the character set at $0800 (D018 = $12) and the bitmap at $2000
// (D018 = $18); a display-state text line in 40 columns with no scroll.
struct Line {
    // A zeroed bank: unless a test writes glyphs, every code reads an empty glyph and its cell
    // shows the background.
    std::vector<std::uint8_t> bank = std::vector<std::uint8_t>(0x4000);
    RasterLineState state;
    // One rendered line of colour numbers, 384 wide: the window is 32..351 with border on either
    // side.
    std::array<std::uint8_t, LineBuffer::width> out{};

    // d016 $08 selects 40 columns with scroll 0. Setting display selects the display state rather
    // than idle.
    Line() {
        state.memory = bank;
        state.d016 = 0x08;
        state.d018 = 0x12;
        state.border = border;
        state.background = background;
        state.display = true;
    }
    // Writes the same byte into all eight rows of glyph `code` at character base $0800, so the
    // pattern shows whatever rc is.
    void glyph(std::uint8_t code, std::uint8_t every_line) {
        for (std::size_t l = 0; l < 8; ++l) bank[0x0800 + code * 8u + l] = every_line;
    }
    // Each call overwrites out and returns it, so a reference kept from an earlier render sees the
    // newer line.
    const std::array<std::uint8_t, LineBuffer::width>& render() {
        vic::render_raster_line(state, out);
        return out;
    }
};

// Pixels [first, last] all equal `colour`.
void expect_run(const std::array<std::uint8_t, LineBuffer::width>& out, std::size_t first,
                std::size_t last, std::uint8_t colour) {
    // ASSERT_EQ here leaves only this helper at the first mismatch; the calling test goes on.
    for (std::size_t i = first; i <= last; ++i) {
        ASSERT_EQ(out[i], colour) << "pixel " << i;
    }
}

// A zeroed matrix selects glyph 0, filled with ones, so the 320-pixel window takes colour-row
// colour 2. in_border then turns the whole line to border.
TEST(RasterLine, BorderOutsideTheWindowAndOverTheWholeVerticalBorder) {
    Line l;
    l.glyph(0, 0xff);
    l.state.colour_row.fill(2);
    const auto& out = l.render();
    expect_run(out, 0, 31, border);
    expect_run(out, 32, 351, 2);
    expect_run(out, 352, 383, border);

    l.state.in_border = true;
    expect_run(l.render(), 0, 383, border);
}

// With d016 bit 3 clear the window shrinks from 32..351 to 39..344.
TEST(RasterLine, ThirtyEightColumnsNarrowTheWindowBySevenPixelsEachSide) {
    Line l;
    l.state.d016 = 0x00;
    const auto& out = l.render();
    expect_run(out, 0, 38, border);
    expect_run(out, 39, 344, background);
    expect_run(out, 345, 383, border);
}

// Scroll 7 shifts every cell 7 pixels right, so pixels 32..38 are background and column 39's last
// seven pixels fall past 351.
TEST(RasterLine, FineScrollLeavesTheFirstPixelsToTheBackground) {
    Line l;
    l.glyph(0, 0xff);
    l.state.colour_row.fill(2);
    l.state.d016 = 0x08 | 7;
    const auto& out = l.render();
    expect_run(out, 32, 38, background);
    expect_run(out, 39, 351, 2);  // the last seven pixels of column 39 lie past the window
}

TEST(RasterLine, BackgroundChangeShowsAGreyPixelWhereItLands) {
    Line l;
    l.glyph(0, 0x00);
    l.state.bg_changes = {{20, 2}};  // lands at 20 * 8 - 104 = 56
    const auto& out = l.render();
    expect_run(out, 32, 55, background);
    EXPECT_EQ(out[56], grey);
    // From 57 on, the background is the new colour 2, while the border pixels keep the border
    // colour.
    expect_run(out, 57, 351, 2);
    expect_run(out, 0, 31, border);
    expect_run(out, 352, 383, border);
}

TEST(RasterLine, LaterBackgroundChangesFollowInOrderAndSkipForegroundPixels) {
    Line l;
    l.glyph(1, 0xff);
    // Column 10 covers pixels 32 + 80 = 112..119, and glyph 1 is all ones.
    l.state.matrix[10] = 1;  // pixels 112..119 are foreground
    l.state.colour_row[10] = 5;
    // The changes are listed out of position order. Every checked background pixel from 32 on
    // shows 9, the last change's colour, whose position −24 lies left of the window. Pixel 56 is
    // not checked, and the grey at 136 falls on background.
    l.state.bg_changes = {{20, 2}, {30, 7}, {10, 9}};  // at 56, 136 and -24
    const auto& out = l.render();
    expect_run(out, 32, 55, 9);  // the change at -24 lies left of every pixel
    expect_run(out, 57, 111, 9);
    expect_run(out, 112, 119, 5);
    expect_run(out, 120, 135, 9);
    EXPECT_EQ(out[136], grey);
    expect_run(out, 137, 351, 9);
}

TEST(RasterLine, TextModesTakePatternsFromTheCharacterBase) {
    struct Case {
        const char* what;
        std::uint8_t d011, d016, code, colour;
        std::array<std::uint8_t, 8> pixels;
    };
    // Glyph $41 and glyph $01 (its ECM form) hold 00 01 10 11; glyph $C1 holds 1100 0000. The
    // line's multicolours are 13 and 14; the third extended-colour background is not carried.
    const Case cases[] = {
        {"standard", 0x00, 0x08, 0x41, 3, {6, 6, 6, 3, 3, 6, 3, 3}},
        {"multicolour cell", 0x00, 0x18, 0x41, 11, {6, 6, 13, 13, 14, 14, 3, 3}},
        {"multicolour mode, colour below 8", 0x00, 0x18, 0x41, 3, {6, 6, 6, 3, 3, 6, 3, 3}},
        {"extended colour, code 64..127", 0x40, 0x08, 0x41, 3, {13, 13, 13, 3, 3, 13, 3, 3}},
        {"extended colour, code 192 and up", 0x40, 0x08, 0xc1, 3, {0, 0, 0, 3, 3, 0, 3, 3}},
        {"extended colour, code below 64", 0x40, 0x08, 0x01, 3, {6, 6, 6, 3, 3, 6, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Line l;
        l.glyph(0x41, 0b0001'1011);
        l.glyph(0x01, 0b0001'1011);
        // Glyph $C1 holds a different pattern from glyph $01. The extended case with code $C1
        // still shows 0001 1011, so the glyph comes from the code's low six bits.
        l.glyph(0xc1, 0b1100'0000);
        // In multicolour mode (d016 $18), a colour byte of 8 or more makes the cell multicolour,
        // with 11 taking colour & 7 = 3; below 8 the cell stays hires. In extended mode (d011
        // $40), codes 64..127 take multicolour1 (13) as background, codes of 192 and up get 0, and
        // codes below 64 keep 6.
        l.state.d011 = c.d011;
        l.state.d016 = c.d016;
        l.state.multicolour1 = 13;
        l.state.multicolour2 = 14;
        l.state.matrix[0] = c.code;
        l.state.colour_row[0] = c.colour;
        const auto& out = l.render();
        for (std::size_t p = 0; p < 8; ++p) EXPECT_EQ(out[32 + p], c.pixels[p]) << "pixel " << p;
    }
}

TEST(RasterLine, RowCounterPicksTheGlyphLine) {
    Line l;
    l.bank[0x0800 + 5] = 0xf0;
    // rc = 5 picks byte 5 of glyph 0 ($0805 = $F0), giving four pixels of colour 1 and four of
    // background.
    l.state.rc = 5;
    l.state.colour_row[0] = 1;
    const auto& out = l.render();
    expect_run(out, 32, 35, 1);
    expect_run(out, 36, 39, background);
}

TEST(RasterLine, BitmapColoursComeFromTheMatrixAndColourMemory) {
    Line l;
    // d011 $20 selects bitmap mode and d018 $18 puts the bitmap at $2000. Each cell's byte sits at
    // base + cell × 8 + rc.
    l.state.d011 = 0x20;
    l.state.d018 = 0x18;
    l.state.vc = 1023;  // column 0 is cell 1023, column 1 wraps to cell 0
    l.state.rc = 2;
    l.bank[0x2000 + 1023 * 8 + 2] = 0b0001'1011;
    l.bank[0x2000 + 0 * 8 + 2] = 0b1111'0000;
    l.state.matrix[0] = 0x25;
    l.state.matrix[1] = 0x7a;
    l.state.colour_row[0] = 0x0c;

    // In hires, set bits take the matrix high nibble and clear bits the low nibble, so $25 gives 2
    // and 5. Column 1's $7A with 1111 0000 gives four 7s, then four 10s.
    const auto& hires = l.render();
    const std::array<std::uint8_t, 8> hires_cell0{5, 5, 5, 2, 2, 5, 2, 2};
    for (std::size_t p = 0; p < 8; ++p) EXPECT_EQ(hires[32 + p], hires_cell0[p]) << p;
    expect_run(hires, 40, 43, 7);
    expect_run(hires, 44, 47, 10);

    l.state.d016 = 0x18;
    const auto& multi = l.render();
    // Pairs 00, 01, 10, 11: background, matrix high, matrix low, colour memory.
    const std::array<std::uint8_t, 8> multi_cell0{6, 6, 2, 2, 5, 5, 12, 12};
    for (std::size_t p = 0; p < 8; ++p) EXPECT_EQ(multi[32 + p], multi_cell0[p]) << p;
}

// With display off, every column reads one byte: $3FFF, or $39FF in extended colour. Foreground
// shows colour 0 and the matrix is ignored. In multicolour bitmap, pairs 00 and 01 show background
// and 10 and 11 show 0. Checking columns 0 and 39 shows the byte repeats along the line.
TEST(RasterLine, IdleStateRepeatsTheLastByteOfTheBank) {
    struct Case {
        const char* what;
        std::uint8_t d011, d016;
        std::array<std::uint8_t, 8> pixels;
    };
    // $3FFF holds 0001 1011, $39FF (read with ECM) 1000 0000.
    const Case cases[] = {
        {"text", 0x00, 0x08, {6, 6, 6, 0, 0, 6, 0, 0}},
        {"multicolour bitmap", 0x20, 0x18, {6, 6, 6, 6, 0, 0, 0, 0}},
        {"hires bitmap", 0x20, 0x08, {6, 6, 6, 0, 0, 6, 0, 0}},
        {"extended colour", 0x40, 0x08, {0, 6, 6, 6, 6, 6, 6, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Line l;
        l.bank[0x3fff] = 0b0001'1011;
        l.bank[0x39ff] = 0b1000'0000;
        l.state.display = false;
        l.state.d011 = c.d011;
        l.state.d016 = c.d016;
        l.state.matrix.fill(0xff);  // not read in the idle state
        const auto& out = l.render();
        for (std::size_t x : {std::size_t{0}, std::size_t{39}}) {
            for (std::size_t p = 0; p < 8; ++p) {
                EXPECT_EQ(out[32 + 8 * x + p], c.pixels[p]) << "column " << x << " pixel " << p;
            }
        }
    }
}

TEST(RasterLine, MemoryPastTheBankReadsZero) {
    Line l;
    // A bank cut to $0800 bytes leaves both the character base and $3FFF past its end. Both read
    // zero, so display and idle lines alike show only background.
    l.state.memory = std::span<const std::uint8_t>(l.bank).first(0x0800);  // no character set
    l.state.colour_row.fill(1);
    expect_run(l.render(), 32, 351, background);
    l.state.display = false;
    expect_run(l.render(), 32, 351, background);
}

// ---------------------------------------------------------------- line callbacks

struct Callbacks {
    const char* what;
    std::function<LineCallback(std::shared_ptr<LineBuffer>)> make;
    std::function<LineCallback(std::shared_ptr<LineBuffer>)> make_once;
};

// Both machines' callbacks run through the same tests.
const Callbacks callbacks[] = {
    {"title", title::render_line, title::render_line_once},
    {"high-score", highscore::render_line, highscore::render_line_once},
};

TEST(LineCallback, RendersIntoItsLineOfTheSharedBuffer) {
    for (const auto& c : callbacks) {
        SCOPED_TRACE(c.what);
        auto buffer = std::make_shared<LineBuffer>();
        auto callback = c.make(buffer);
        // The callback holds one share of the buffer besides this one.
        EXPECT_EQ(buffer.use_count(), 2);
        Line l;
        callback(0, l.state);
        callback(271, l.state);
        const auto borrowed = buffer->borrow();
        const auto bytes = borrowed.bytes();
        ASSERT_EQ(bytes.size(), 272u * 384u);
        EXPECT_EQ(bytes[0], border);
        EXPECT_EQ(bytes[100], background);
        EXPECT_EQ(bytes[384], 0);  // line 1 was never rendered
        EXPECT_EQ(bytes[271 * 384 + 100], background);
    }
}

TEST(LineCallback, LineNumberPastTheBufferAndReentrantCallsAreInternalErrors) {
    for (const auto& c : callbacks) {
        SCOPED_TRACE(c.what);
        auto buffer = std::make_shared<LineBuffer>();
        auto callback = c.make(buffer);
        Line l;
        EXPECT_THROW(callback(272, l.state), morvi::InternalError);
        {
            const auto owner = buffer->borrow();
            EXPECT_THROW(callback(0, l.state), morvi::InternalError);
        }
        callback(0, l.state);  // both borrows ended
    }
}

TEST(LineCallback, OnceFormDropsItsShareAfterItsCall) {
    for (const auto& c : callbacks) {
        SCOPED_TRACE(c.what);
        auto buffer = std::make_shared<LineBuffer>();
        auto callback = c.make_once(buffer);
        EXPECT_EQ(buffer.use_count(), 2);
        Line l;
        // After its one call the once form releases its share, bringing the use count back to 1,
        // and a second call throws.
        callback(3, l.state);
        EXPECT_EQ(buffer.use_count(), 1);
        EXPECT_EQ(buffer->borrow().bytes()[3 * 384], border);
        EXPECT_THROW(callback(3, l.state), morvi::InternalError);
    }
}

}  // namespace
