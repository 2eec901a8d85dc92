// The wide picture: its side cells, taken from the game's side columns or from the stage map
// and the columns that scrolled out, and its composition from the frame and the side panels.
#include "morvi/render/wide.hpp"

#include <algorithm>
#include <array>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace {

using morvi::check;

constexpr auto frame_height = static_cast<std::size_t>(framebuffer::height);
constexpr std::size_t width = wide::picture_width;
constexpr std::size_t panel_w = wide::panel_width;
constexpr std::size_t field_top = 36;  // frame row of the panels' row 0
constexpr std::size_t hud_rows = 16;   // the status line: frame rows 36..51
constexpr std::size_t map_rows = 20;
constexpr std::size_t map_columns = 256;
constexpr std::size_t map_bytes = map_rows * map_columns;
constexpr int screen_columns = 40;
constexpr int first_field_row = 5;
// The playfield starts at screen row 5 of a 40-column screen, so its first cell is 5 * 40 = 200.
constexpr std::size_t first_field_cell = 200;  // screen row 5, column 0
// The high bit marks a side cell as filled, so a zero side cell means empty.
constexpr std::uint16_t holds_something = 0x8000;

// ---------------------------------------------------------------- side cells

// A cell as the side cells hold it: colour << 8 | character, with the mark that it holds
// something.
std::uint16_t held(wide::Cell cell) {
    // Only the low 4 bits of the colour are kept, placed in bits 8..11. Colour 0x1E with code 0x41
    // gives 0x8E41.
    return static_cast<std::uint16_t>(holds_something | (cell.colour & 15u) << 8 | cell.code);
}

// The map column shown at screen column 39, counted so that screen column 0 shows b - 39 >= 0.
int base_above_39(int column) { return column < 39 ? column + 256 : column; }

// How well the playfield matches the map with base b at screen column 39.
struct Match {
    int base = 0;
    std::uint64_t matches = 0;
    std::uint64_t compared = 0;
};

// Only the character codes are compared, not colour. Cells that are empty both on screen and in
// the map are skipped, so blank sky does not raise the score.
Match match_at(const GameState& s, int base) {
    Match m{base, 0, 0};
    for (std::size_t r = 0; r < wide::field_rows; ++r) {
        for (int k = 0; k < 40; ++k) {
            int n = base - 39 + k;
            if (n >= 256) n -= 256;
            // A base below 39 leaves the leftmost screen columns with no map column, so they are
            // not compared.
            if (n < 0 || n > 255) continue;
            const std::uint8_t on_screen =
                s.screen_ram[first_field_cell + r * 40 + static_cast<std::size_t>(k)];
            const std::uint8_t in_map =
                s.current_map[r * map_columns + static_cast<std::size_t>(n)];
            if (on_screen == 0 && in_map == 0) continue;
            ++m.compared;
            if (on_screen == in_map) ++m.matches;
        }
    }
    return m;
}

std::uint32_t scroll_position(const GameState& s) {
    // A pending column scroll counts as not yet made. With map_column 0 and a scroll pending, (0 -
    // 1) & 255 gives 255.
    return static_cast<std::uint32_t>((s.map_column - (s.column_scroll_pending ? 1 : 0)) & 255);
}

// The game keeps the side columns itself: its own reads give what they show.
void fill_from_game(const GameState& s, WideCells& out) {
    // The left block fills out.cells first and the right block follows at this offset, each laid
    // out row by row.
    const std::size_t right = wide::side_columns * wide::field_rows;
    const auto side = static_cast<int>(wide::side_columns);
    for (std::size_t r = 0; r < wide::field_rows; ++r) {
        const int row = first_field_row + static_cast<int>(r);
        for (int c = 0; c < side; ++c) {
            const auto at = r * wide::side_columns + static_cast<std::size_t>(c);
            // Left cells come from the columns just off the left edge of the screen (-side..-1),
            // and right cells from the columns just past it (40 onward).
            out.cells[at] = held(wide::read_cell(s, row, c - side));
            out.cells[right + at] = held(wide::read_cell(s, row, screen_columns + c));
        }
    }
}

// Columns that scrolled out a moment ago, else the map beside the matched base.
void fill_from_history(const GameState& s, const ColumnHistory& h, int base, WideCells& out) {
    const std::size_t right = wide::side_columns * wide::field_rows;
    for (std::size_t r = 0; r < wide::field_rows; ++r) {
        const auto field_row = static_cast<int>(r);
        for (std::size_t c = 0; c < wide::side_columns; ++c) {
            const auto column = static_cast<int>(c);
            // The inner left columns read newer ring entries, because the ring's front holds the
            // column that left most recently.
            const std::size_t age = 6 - c;
            const std::uint16_t cell =
                h.left_ring.size() > age
                    ? h.left_ring[age][r] | holds_something
                    : held(wide::map_cell(s, field_row, std::max(base - 46 + column, 0)));
            out.cells[r * wide::side_columns + c] = cell;
        }
        for (std::size_t c = 0; c < wide::side_columns; ++c) {
            const auto column = static_cast<int>(c);
            const std::uint16_t cell =
                h.right_ring.size() > c
                    ? h.right_ring[c][r] | holds_something
                    : held(wide::map_cell(s, field_row, (base + 1 + column) % 256));
            out.cells[right + r * wide::side_columns + c] = cell;
        }
    }
}

// ---------------------------------------------------------------- composition

void put_row(std::span<std::uint32_t> out, std::span<const std::uint32_t> from) {
    // out must be at least as long as from.
    std::ranges::copy(from, out.begin());
}

}  // namespace

namespace wide {

ColumnHistory::Column capture_column(std::span<const std::uint16_t> cells, std::size_t column) {
    // 761 = 19 * 40 + 1, so the check covers index column + 760, the cell in row 19 of a 40-wide
    // layout.
    check(cells.size() >= column + 761, "playfield too short for the column");
    ColumnHistory::Column out{};
    for (std::size_t k = 0; k < field_rows; ++k) out[k] = cells[column + 40 * k];
    return out;
}

void update_history(ColumnHistory& h, const GameState& s) {
    std::vector<std::uint16_t> cells(field_cells);
    // These cells carry no holds_something mark; fill_from_history adds the mark when it reads
    // them.
    for (std::size_t k = 0; k < field_cells; ++k) {
        cells[k] = static_cast<std::uint16_t>((s.color_ram[first_field_cell + k] & 15u) << 8 |
                                              s.screen_ram[first_field_cell + k]);
    }
    const std::uint32_t position = scroll_position(s);
    if (h.has_prev && h.prev_cells.size() == field_cells && h.prev_stage == s.stage) {
        if (position == h.prev_position) {
            // Not moved: the rings stay.
        } else if (position == ((h.prev_position + 1) & 255)) {
            // One character to the right through the map: the old column 0 went out at the left.
            h.left_ring.push_front(capture_column(h.prev_cells, 0));
            // The right ring's newest column has scrolled back onto the screen, so it is dropped.
            if (!h.right_ring.empty()) h.right_ring.pop_front();
            if (h.left_ring.size() > side_columns) h.left_ring.pop_back();
        } else if (position == ((h.prev_position + 255) & 255)) {
            // A step left is the mirror case: old column 39 leaves on the right and the left ring
            // gives up its newest column.
            h.right_ring.push_front(capture_column(h.prev_cells, 39));
            if (!h.left_ring.empty()) h.left_ring.pop_front();
            if (h.right_ring.size() > side_columns) h.right_ring.pop_back();
        } else {
            // Any jump of more than one column makes both rings stale. A change of stage, a
            // missing previous frame or wrongly sized previous cells clears them too.
            h.left_ring.clear();
            h.right_ring.clear();
        }
    } else {
        h.left_ring.clear();
        h.right_ring.clear();
    }
    // The previous cells are replaced only after capture_column has read them. This must run once
    // per frame for the one-step comparisons to hold.
    h.prev_cells = std::move(cells);
    h.prev_stage = s.stage;
    h.prev_position = position;
    h.has_prev = true;
}

WideCells side_cells(const GameState& s, const ColumnHistory& h) {
    WideCells out;
    // If the map is too short, the result is returned without being marked valid.
    if (s.current_map.size() < map_bytes) return out;

    // The base that the game's scroll position names, and the one the bonus room saved.
    const int u = base_above_39(s.map_column) - (s.column_scroll_pending ? 1 : 0);
    const int a = base_above_39(s.chk[4]);
    const std::array<int, 6> candidates{u, u - 1, u + 1, a, a - 1, a + 1};
    std::optional<Match> best;
    for (const int b : candidates) {
        const Match m = match_at(s, b);
        if (m.compared == 0) continue;
        // The ratios matches/compared are compared by cross-multiplying, so no division is needed.
        // On a tie the earlier candidate is kept, which favours u over a.
        if (!best || m.matches * best->compared > best->matches * m.compared) best = m;
    }
    // The best match must reach at least 60%. 13 of 20 gives 130 >= 120 and is accepted, while 11
    // of 20 gives 110 < 120 and returns no cells.
    if (!best || 10 * best->matches < 6 * best->compared) return out;

    // The game's own side columns are trusted only when it keeps them and the scroll position
    // itself matched. In every other case the history and the map are used.
    if (wide::side_columns_active(s) && best->base == u) {
        fill_from_game(s, out);
    } else {
        fill_from_history(s, h, best->base, out);
    }
    out.valid = true;
    return out;
}

std::optional<std::uint32_t> hud_group_pixels_next(HudGroupPixels& group,
                                                   std::span<const std::uint32_t> picture) {
    // Pixels are handed out one per call, row by row, across a strip of 16 rows starting at row
    // 36. With first 2 and last 3, w = 16, and taken = 17 reads row 37 at x = 80 + 16 + 1 = 97.
    // The call returns nullopt after 16 * w pixels.
    const std::size_t w = 8 * (std::size_t{group.last} - group.first + 1);
    if (group.taken >= hud_rows * w) return std::nullopt;
    const std::size_t row = field_top + group.taken / w;
    const std::size_t x = 80 + 8 * std::size_t{group.first} + group.taken % w;
    check(x < width, "status-line group reaches past the wide picture");
    ++group.taken;
    return picture[row * width + x];
}

void compose_picture(WidePicture& picture, std::span<const std::uint32_t> frame,
                     const WidePanels& panels) {
    check(frame.size() >= framebuffer::row_stride * frame_height, "frame smaller than 384 x 272");
    // The picture grows when it is too small but never shrinks.
    if (picture.pixels.size() < picture_pixels) picture.pixels.resize(picture_pixels, 0);
    const std::span<std::uint32_t> out(picture.pixels);
    const std::span<const std::uint32_t> left(panels.left);
    const std::span<const std::uint32_t> right(panels.right);

    for (std::size_t y = 0; y < frame_height; ++y) {
        const std::span<std::uint32_t> row = out.subspan(y * width, width);
        const std::span<const std::uint32_t> from =
            frame.subspan(y * framebuffer::row_stride, framebuffer::row_stride);
        // Outside the panel band the frame row is centred, with opaque black filling each side.
        if (y < field_top || y >= field_top + panel_height) {
            std::ranges::fill(row.first(panel_w), framebuffer::opaque_black);
            put_row(row.subspan(panel_w), from);
            std::ranges::fill(row.subspan(panel_w + framebuffer::row_stride),
                              framebuffer::opaque_black);
        } else {
            const std::size_t p = y - field_top;
            check(left.size() >= panel_w * (p + 1) && right.size() >= panel_w * (p + 1),
                  "side panel smaller than 48 x 200");
            // Inside the band the frame is split at x 40 and x 344, and the two panels are
            // inserted there. The frame spans 0..39, 88..391 and 440..479, and the panels take
            // 40..87 and 392..439.
            put_row(row.first(40), from.first(40));
            put_row(row.subspan(40), left.subspan(p * panel_w, panel_w));
            put_row(row.subspan(88), from.subspan(40, 304));
            put_row(row.subspan(392), right.subspan(p * panel_w, panel_w));
            put_row(row.subspan(440), from.subspan(344, 40));
        }
        // This runs once, after the last status-line row (row 51) is composed, and only when there
        // are groups to spread.
        if (y != field_top + hud_rows - 1 || panels.hud_groups.empty()) continue;

        // The status line again, its groups spread over the wider line: its composed rows are
        // kept aside (on the stack, a frame allocates nothing), then cleared and the groups
        // written back from the copy.
        std::array<std::uint32_t, hud_rows * width> status;
        // status_rows points at picture rows 36..51 in place. status keeps their contents so the
        // groups can still be read after the rows are cleared.
        const std::span<std::uint32_t> status_rows = out.subspan(field_top * width, status.size());
        std::ranges::copy(status_rows, status.begin());
        std::size_t total = 0;
        for (const auto& [first, last] : panels.hud_groups) {
            check(first <= last, "status-line group ends before it starts");
            const std::size_t w = 8 * (std::size_t{last} - first + 1);
            check(80 + 8 * std::size_t{first} + w <= width,
                  "status-line group reaches past the wide picture");
            total += w;
        }
        for (std::size_t r = 0; r < hud_rows; ++r) {
            // Only x 40..439 is cleared to the background, so the outer 40 pixels on each side
            // keep the frame.
            std::ranges::fill(status_rows.subspan(r * width + 40, 400), panels.background);
        }
        // Both lanes leave equal margins in the 400 cleared pixels: 8 + 384 + 8 and 32 + 336 + 32.
        const std::size_t span = panels.narrow ? 336 : 384;
        const std::size_t start = panels.narrow ? 32 : 8;
        const std::size_t n = panels.hud_groups.size();
        const std::size_t free = span > total ? span - total : 0;
        std::size_t before = 0;  // widths of the groups already placed
        for (std::size_t m = 0; m < n; ++m) {
            const auto [first, last] = panels.hud_groups[m];
            // gap is the total spacing before group m, equal to m * free / (n - 1) rounded. With n
            // = 3 and free = 101, the gaps are 0, 51 and 101, so the last group ends at the lane's
            // right edge. A single group sits at the left edge.
            const std::size_t gap = n >= 2 ? ((n - 1) / 2 + m * free) / (n - 1) : 0;
            const std::size_t x = 40 + start + before + gap;
            const std::size_t w = 8 * (std::size_t{last} - first + 1);
            const std::size_t source = 80 + 8 * std::size_t{first};
            check(x + w <= width, "status-line groups reach past the wide picture");
            // Each group is read from its original x in the saved copy and written at its new x.
            for (std::size_t r = 0; r < hud_rows; ++r) {
                std::copy_n(status.begin() + static_cast<std::ptrdiff_t>(r * width + source), w,
                            status_rows.begin() + static_cast<std::ptrdiff_t>(r * width + x));
            }
            before += w;
        }
    }
}

}  // namespace wide
