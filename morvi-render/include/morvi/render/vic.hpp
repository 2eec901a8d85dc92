// The game picture drawn the way the VIC-II draws it: three independently scrolled bands of
// characters, the foreground mask, eight sprites with multicolour and priority, and frames
// drawn between two ticks; and single raster lines as the cycle-timed machines hand them over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "morvi/core/raster_line.hpp"
#include "morvi/render/wide.hpp"

struct GameState;
struct ViewSnapshot;

// What the VIC-II reads for one game frame: borrowed memory and the register values that say
// how it is drawn. A view owns nothing; it must not outlive what it borrows.
struct RenderView {
    std::span<const std::uint8_t> sprite_mem;  // sprite pointer p's data starts at p * 64
    std::span<const std::uint8_t> screen;      // 40 x 25 character codes, row after row
    std::span<const std::uint8_t> chars;       // line l of character c is byte c * 8 + l
    std::span<const std::uint8_t> clouds;      // character rows 2..4 (cells 80..199)
    std::span<const std::uint8_t> colour;      // colour memory, low four bits used
    std::array<std::uint8_t, 8> sprite_ptr{};
    std::array<std::uint8_t, 8> sprite_col{};
    const WideCells* wide = nullptr;    // the wide picture's side cells, when the caller has them
    std::array<std::uint8_t, 2> mc{};   // sprite multicolours 0 and 1 ($D025, $D026)
    std::uint8_t bg0 = 0;               // $D021
    std::uint8_t bg1 = 0;               // $D022: multicolour pair 01
    std::uint8_t bg2 = 0;               // $D023: multicolour pair 10
    std::uint8_t xscroll = 0;           // playfield band, low three bits used
    std::uint8_t sky_xscroll = 0;       // cloud band, low three bits used
    std::uint8_t me = 0;                // sprite enable, bit n = sprite n
    std::uint8_t mmc = 0;               // sprite multicolour bits
    std::uint8_t mdp = 0;               // sprite behind-foreground bits
    std::array<std::uint8_t, 17> xy{};  // x of sprite n at 2n, y at 2n + 1, ninth x bits at 16

    // The frame that a tick of the running game left: borrows the state's memories and copies
    // its latched VIC registers. In the classic game background colour 2 comes from the
    // stage's entry of the game image's table (read through the game-data store). Side cells
    // are never set here; a caller drawing the wide picture sets `wide`.
    static RenderView from_state(const GameState& state);
    static RenderView from_state(const GameState&&) = delete;
    // Borrows every list of the snapshot and copies its values.
    static RenderView from_snapshot(const ViewSnapshot& snapshot);
    static RenderView from_snapshot(const ViewSnapshot&&) = delete;
};

// An owned copy of a view, kept across ticks so that frames can be drawn between them.
struct ViewSnapshot {
    std::vector<std::uint8_t> sprite_mem;
    std::vector<std::uint8_t> screen;
    std::vector<std::uint8_t> chars;
    std::vector<std::uint8_t> clouds;
    std::vector<std::uint8_t> colour;
    std::optional<WideCells> wide;
    std::array<std::uint8_t, 8> sprite_ptr{};
    std::array<std::uint8_t, 8> sprite_col{};
    std::array<std::uint8_t, 2> mc{};
    std::uint8_t bg0 = 0;
    std::uint8_t bg1 = 0;
    std::uint8_t bg2 = 0;
    std::uint8_t xscroll = 0;
    std::uint8_t sky_xscroll = 0;
    std::uint8_t me = 0;
    std::uint8_t mmc = 0;
    std::uint8_t mdp = 0;
    std::array<std::uint8_t, 17> xy{};

    // Copies everything the view borrows, its side cells included when it has them.
    static ViewSnapshot from_view(const RenderView& view);
    // The view of the state as `RenderView::from_state` makes it, with a copy of the side
    // cells computed for that state (none when the state has no side columns).
    static ViewSnapshot from_state(const GameState& state, const WideCells* wide = nullptr);
};

// Where the display window lies in the frame and which of its rows and columns are shown.
struct VicLayout {
    std::uint32_t top = 0;        // frame row of display row 0
    std::uint32_t band1_row = 0;  // first display row drawn from band 1
    std::uint32_t band2_row = 0;  // first display row drawn from band 2
    std::uint32_t left = 0;       // first visible display column
    std::uint32_t right = 0;      // first display column past the visible area (at most 320)
};

inline constexpr VicLayout LAYOUT_GAME{36, 16, 40, 8, 312};
inline constexpr VicLayout LAYOUT_AUTHENTIC{35, 15, 39, 7, 313};

// One horizontal band of the character layer; band 0 is the status line, band 1 the cloud
// rows, band 2 the playfield in the game.
struct Band {
    const RenderView& view;
    std::int32_t xscroll = 0;  // added to every display column of the band; may be negative
    std::uint8_t hires = 0;    // bit 0: every character in standard mode with its full colour
};

// One sprite to draw, in VIC coordinates: x 24 and y 50 are the display window's top left.
struct VicSprite {
    std::span<const std::uint8_t> sprite_mem;
    std::int64_t x = 0;  // 0..511, negative for sprites reaching the wide picture's left panel
    std::uint64_t y = 0;
    std::array<std::uint8_t, 2> mc{};
    std::uint8_t pointer = 0;  // data starts at pointer * 64
    std::uint8_t colour = 0;
    bool multicolour = false;
    bool behind = false;  // hidden where the character layer has a foreground pixel
};

namespace vic {

inline constexpr std::size_t display_width = 320;
inline constexpr std::size_t display_height = 200;
inline constexpr std::size_t mask_size = display_width * display_height;

// Clears the frame to opaque black and draws the character layer of the three bands. Returns
// the foreground mask: one byte per display pixel at row * 320 + column, 1 where a character
// drew a foreground pixel.
std::vector<std::uint8_t> render_background(std::span<std::uint32_t> frame,
                                            std::span<const Band, 3> bands,
                                            const VicLayout& layout);

// The character layer and the sprites on top, the first sprite of the list uppermost. With
// panels, also the wide picture's side panels and the status line's text groups.
void render_frame(std::span<std::uint32_t> frame, WidePanels* panels,
                  std::span<const Band, 3> bands, std::span<const VicSprite> sprites,
                  const VicLayout& layout);

// One game frame as the tick left it, in the game's layout.
void render_view(std::span<std::uint32_t> frame, WidePanels* panels, const RenderView& view);

// A frame at `alpha` (0: the older tick, 1: the newer) between two ticks: fine scrolls and
// sprite positions move part of the way, everything else comes whole from one of the views.
void render_interpolated(std::span<std::uint32_t> frame, WidePanels* panels,
                         const RenderView& older, const RenderView& newer, double alpha);

// Renders one raster line as colour numbers: the border outside the display window and in the
// vertical border; inside it text, bitmap, multicolour and extended-colour modes or the idle
// pattern, with the background changes of the line. No sprites.
void render_raster_line(const RasterLineState& line,
                        std::span<std::uint8_t, LineBuffer::width> out);

}  // namespace vic
