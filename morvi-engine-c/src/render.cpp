// The edition's renderers: the raster renderer with a register file per line, and the two
// that build the three character bands for the shared VIC renderer.
#include "morvi/engine_c/render.hpp"

#include <algorithm>

#include "detail/addr.hpp"
#include "detail/memory_names.hpp"
#include "detail/ram.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/render/framebuffer_tables.hpp"
#include "morvi/render/vic.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using ram::at;

// Picture row r shows raster line r + 16, so every "line - first_drawn_line" below converts a
// raster line into a picture row.
constexpr int first_drawn_line = 16;  // picture row 0
// Display lines run from 51 to 250 inclusive, which is 200 lines and matches display_lines; the
// mask and columns arrays are indexed by line - 51.
constexpr int first_display_line = 51;
constexpr int last_display_line = 250;
// 40 cells of 8 pixels each; the mask holds one byte per window pixel, at index d * 320 + column.
constexpr std::size_t display_width = 320;
constexpr std::size_t display_lines = 200;
constexpr std::size_t text_x = 32;  // picture column of window column 0
constexpr int sprite_x_origin = 24;
// The narrow window shows columns 7 to 310; narrow_end is exclusive.
constexpr std::int64_t narrow_left = 7;
constexpr std::int64_t narrow_end = 311;

// The character window of the edition: its top row, band boundaries and visible columns.
constexpr VicLayout slv_layout{35, 16, 39, 7, 311};

// Only the low four bits select a palette entry, so raw register bytes can be passed without
// masking.
std::uint32_t argb(unsigned colour) { return C64_PALETTE[colour & 15u]; }

bool bit(std::uint8_t value, std::size_t n) { return ((value >> n) & 1) != 0; }

// Rows are later addressed as row * picture_width, so the span must hold at least picture_width *
// picture_height pixels.
void check_picture(std::span<const std::uint32_t> picture) {
    morvi::check(picture.size() >= render::picture_width * render::picture_height,
                 "edition picture smaller than 384 x 272");
}

// A span's pixels: `draw(offset, colour)` for each set pixel, leftmost first.
template <typename Draw>
void span_pixels(const SpriteSpan& s, std::uint8_t mc0, std::uint8_t mc1, Draw&& draw) {
    // When e is 1, each offset is shifted left once, so every source pixel covers twice the width.
    const int e = s.x_expand ? 1 : 0;
    for (int b = 0; b < 3; ++b) {
        const std::uint8_t data = s.data[static_cast<std::size_t>(b)];
        if (s.multicolour) {
            for (int q = 0; q < 4; ++q) {
                // Each byte holds four pairs. Value 0 is transparent, 1 selects mc0, 2 the
                // sprite's own colour and 3 mc1. For example, b = 1, q = 2 and e = 1 give first =
                // 24, which fills offsets 24 to 27.
                const int v = (data >> (6 - 2 * q)) & 3;
                if (v == 0) continue;
                const std::uint8_t colour = v == 1 ? mc0 : v == 2 ? s.colour : mc1;
                const int first = (8 * b + 2 * q) << e;
                for (int o = first; o < first + (2 << e); ++o) draw(o, colour);
            }
        } else {
            for (int n = 0; n < 8; ++n) {
                // Bit 7 is the leftmost pixel. For example, b = 2, n = 3 and e = 0 draw offset 19.
                if (!((data >> (7 - n)) & 1)) continue;
                const int first = (8 * b + n) << e;
                for (int o = first; o <= first + e; ++o) draw(o, s.colour);
            }
        }
    }
}

// Sprite 0 last, so that it ends on top; equal numbers keep their order.
void order_for_drawing(std::vector<SpriteSpan>& spans) {
    std::stable_sort(spans.begin(), spans.end(),
                     [](const SpriteSpan& a, const SpriteSpan& b) { return a.sprite > b.sprite; });
}

// The sprite pointers and sprite colours come from RAM and the start registers, but bg1 and bg2
// come from the caller, so each band can carry its own second and third background colours.
RenderView band_view(const SlvView& view, std::uint8_t bg1, std::uint8_t bg2) {
    const auto ram = view.ram.all();
    const VicRegisters& r = view.start_regs;
    RenderView v;
    // Sprite memory runs from charset_c000 to the end of RAM, so a sprite pointer p selects 64 * p
    // bytes past that base.
    v.sprite_mem = ram.subspan(addr::charset_c000);
    v.screen = ram.subspan(addr::screen_c800, 1000);
    v.chars = ram.subspan(addr::charset_c000, 2048);
    // The 120 bytes starting 80 bytes into the screen are text rows 2 to 4, at 40 cells per row.
    v.clouds = ram.subspan(addr::screen_c800 + 80, 120);
    v.colour = view.colour;
    for (std::size_t i = 0; i < 8; ++i) {
        v.sprite_ptr[i] = view.ram.byte(at(addr::sprite_pointers_cbf8, i));
        v.sprite_col[i] = r[vic_reg::sprite_colour_d027 + i] & 0x0f;
    }
    v.mc = {static_cast<std::uint8_t>(r[vic_reg::sprite_shared0_d025] & 0x0f),
            static_cast<std::uint8_t>(r[vic_reg::sprite_shared1_d026] & 0x0f)};
    v.bg0 = r[vic_reg::background_d021] & 0x0f;
    v.bg1 = bg1 & 0x0f;
    v.bg2 = bg2 & 0x0f;
    v.me = r[vic_reg::sprite_enable_d015];
    v.mmc = r[vic_reg::sprite_multicolour_d01c];
    v.mdp = r[vic_reg::sprite_priority_d01b];
    return v;
}

// Band 0 (the status rows) keeps the fixed scroll and colours; the upper strip and the play
// field scroll and colour as the stage sets them.
std::array<RenderView, 3> band_views(const SlvView& view) {
    // Bands 1 and 2 both take their colours from the two stage bytes, so they always match.
    const std::uint8_t colour1 = view.ram.byte(addr::stage_colour_010a);
    const std::uint8_t colour2 = view.ram.byte(addr::stage_colour_010b);
    return {band_view(view, 10, 2), band_view(view, colour1, colour2),
            band_view(view, colour1, colour2)};
}

std::array<Band, 3> bands_of(const SlvView& view, const std::array<RenderView, 3>& views) {
    // The strip's fine scroll is bits 1 to 3 of the byte. For example, 0x2c gives (0x2c >> 1) & 7
    // = 6. Bit 5 being set makes the third field 0 instead of 1.
    const std::uint8_t strip = view.ram.byte(addr::backdrop_scroll_0068);
    const std::uint8_t field = view.ram.byte(addr::fine_scroll_0067);
    return {{
        {views[0], 7, 0},
        {views[1], (strip >> 1) & 7, static_cast<std::uint8_t>(bit(strip, 5) ? 0 : 1)},
        {views[2], field & 7, 0},
    }};
}

}  // namespace

namespace render {

std::int64_t overlay_line_callback(const void* context, int line) {
    const auto& offsets = *static_cast<const OverlayOffsets*>(context);
    if (line <= 66) return 0;
    if (line <= 89) return offsets.strip;
    return offsets.playfield;
}

// Produces one span per drawn line of each enabled sprite: 21 spans, or 42 when Y-expanded.
std::vector<SpriteSpan> collect_sprite_spans(const SlvView& view) {
    const VicRegisters& r = view.start_regs;
    std::vector<SpriteSpan> spans;
    for (std::size_t i = 0; i < 8; ++i) {
        if (!bit(r[vic_reg::sprite_enable_d015], i)) continue;
        const std::uint8_t pointer = view.ram.byte(at(addr::sprite_pointers_cbf8, i));
        // The X position has nine bits; bit i of the high register adds 256.
        const auto x = static_cast<std::uint16_t>(
            (bit(r[vic_reg::sprite_x_high_d010], i) ? 256 : 0) + r[vic_reg::sprite_x_d000 + 2 * i]);
        const int y = r[vic_reg::sprite_y_d001 + 2 * i];
        const bool expanded = bit(r[vic_reg::sprite_y_expand_d017], i);
        const int height = expanded ? 42 : 21;
        for (int k = 0; k < height; ++k) {
            // Each data row is 3 bytes inside the 64-byte block. With Y expansion, k / 2 repeats
            // each row on two lines. For example, pointer 32 and row 5 read 2063 bytes past
            // charset_c000.
            const Addr data =
                at(addr::charset_c000,
                   64u * pointer + 3u * static_cast<std::size_t>(expanded ? k / 2 : k));
            SpriteSpan s;
            // A sprite's first line is one below its Y register. The modulo wraps lines past the
            // last raster line back to the top.
            s.line = static_cast<std::uint16_t>((y + 1 + k) % raster_lines);
            s.x = x;
            s.sprite = static_cast<std::uint8_t>(i);
            s.data = {view.ram.byte(data), view.ram.byte(at(data, 1)), view.ram.byte(at(data, 2))};
            s.colour = r[vic_reg::sprite_colour_d027 + i] & 0x0f;
            s.multicolour = bit(r[vic_reg::sprite_multicolour_d01c], i) ? 1 : 0;
            s.x_expand = bit(r[vic_reg::sprite_x_expand_d01d], i) ? 1 : 0;
            s.priority = bit(r[vic_reg::sprite_priority_d01b], i) ? 1 : 0;
            spans.push_back(s);
        }
    }
    return spans;
}

void render_raster(const SlvView& view, std::span<std::uint32_t> picture,
                   std::span<const VicRegisters> lines, const std::vector<SpriteSpan>* spans,
                   LineCallback callback, const SpriteOffsets& offsets) {
    check_picture(picture);
    morvi::check(!lines.empty(), "no register file for the raster renderer");
    // The index is taken modulo the number of files, so a single register file serves every line.
    const auto file = [&](int line) -> const VicRegisters& {
        return lines[static_cast<std::size_t>(line) % lines.size()];
    };
    const bool display_enabled = bit(file(48)[vic_reg::control_d011], 4);
    std::vector<std::uint8_t> mask(display_width * display_lines, 0);
    // The window's columns on each display line; empty where the window was not drawn.
    std::array<std::pair<std::int64_t, std::int64_t>, display_lines> columns{};

    for (std::size_t row = 0; row < picture_height; ++row) {
        const int line = static_cast<int>(row) + first_drawn_line;
        const VicRegisters& r = file(line);
        const std::span<std::uint32_t> out = picture.subspan(row * picture_width, picture_width);
        // The whole row is filled with the border colour first, and the window pixels then
        // overwrite it.
        std::ranges::fill(out, argb(r[vic_reg::border_d020]));

        const std::uint8_t control = r[vic_reg::control_d011];
        const int top = 48 + (control & 7);
        const bool rows25 = bit(control, 3);
        const bool covered = line >= top && line < (rows25 ? 251 : 247) && display_enabled &&
                             line >= (rows25 ? 51 : 55) && line - top < 200;
        if (!covered) continue;

        // A larger offset subtracts more from x, so the characters move right on the picture.
        const std::int64_t u = callback.offset ? callback.offset(callback.context, line) : 0;
        const std::uint8_t control2 = r[vic_reg::control2_d016];
        const std::int64_t first = bit(control2, 3) ? 0 : narrow_left;
        const std::int64_t end = bit(control2, 3) ? std::int64_t{display_width} : narrow_end;
        const bool display_line = line >= first_display_line && line <= last_display_line;
        const auto d = static_cast<std::size_t>(line - first_display_line);
        // Lines that are not covered keep {0, 0}, so sprites on those lines are skipped later by
        // the from >= to test.
        if (display_line) columns[d] = {first, end};

        const bool multicolour = bit(control2, 4);
        const std::uint32_t background = argb(r[vic_reg::background_d021]);
        const auto cell_row = static_cast<std::size_t>((line - top) / 8) * 40;
        // Subtracting the whole control byte leaves the same low three bits as line - top, because
        // 48 and the upper bits of the byte are multiples of 8.
        const auto glyph_line = static_cast<std::size_t>((line - control) & 7);
        for (std::int64_t j = first; j < end; ++j) {
            // Pixels pushed in from the left by scrolling have x < 0 and show the background
            // colour.
            const std::int64_t x = j - u - (control2 & 7);
            std::uint32_t pixel = background;
            bool foreground = false;
            if (x >= 0) {
                const std::size_t cell =
                    cell_row + static_cast<std::size_t>(std::min<std::int64_t>(x / 8, 39));
                const std::uint8_t code = view.ram.byte(at(addr::screen_c800, cell));
                const std::uint8_t c = view.colour[cell] & 0x0f;
                const std::uint8_t g =
                    view.ram.byte(at(addr::charset_c000, 8u * code + glyph_line));
                const bool set = ((g >> (7 - (x & 7))) & 1) != 0;
                // Multicolour applies only to cells whose colour has bit 3 set. The mask x & 6
                // makes two neighbouring pixels share one pair. For example, x = 5 reads bits 3
                // and 2.
                if (multicolour && c >= 8) {
                    const int pair = (g >> (6 - (x & 6))) & 3;
                    static constexpr std::array<std::size_t, 3> pair_registers{
                        vic_reg::background_d021, vic_reg::background1_d022,
                        vic_reg::background2_d023};
                    pixel = pair == 3 ? argb(c & 7u)
                                      : argb(r[pair_registers[static_cast<std::size_t>(pair)]]);
                    // Pair 1 is drawn in a background register colour yet does not count as
                    // foreground, so priority sprites still show over it.
                    foreground = pair >= 2;
                } else if (set) {
                    pixel = argb(multicolour ? c & 7u : c);
                    foreground = true;
                }
            }
            out[text_x + static_cast<std::size_t>(j)] = pixel;
            if (display_line) mask[d * display_width + static_cast<std::size_t>(j)] = foreground;
        }
    }

    // Sprites over the characters, clipped to the window of their line.
    const std::uint8_t mc0 = view.start_regs[vic_reg::sprite_shared0_d025];
    const std::uint8_t mc1 = view.start_regs[vic_reg::sprite_shared1_d026];
    // Spans are collected from the start registers only when the caller passed none.
    const std::vector<SpriteSpan> collected =
        spans ? std::vector<SpriteSpan>{} : collect_sprite_spans(view);
    const std::vector<SpriteSpan>& given = spans ? *spans : collected;
    std::vector<SpriteSpan> kept;
    kept.reserve(given.size());
    for (const SpriteSpan& s : given) {
        // Each sprite's dy moves its line. Only spans that land on a display line are kept, so the
        // index d below stays within 0 to 199.
        const std::int64_t w = s.line + offsets[s.sprite & 7u].dy;
        if (w >= first_display_line && w <= last_display_line) kept.push_back(s);
    }
    order_for_drawing(kept);
    for (const SpriteSpan& s : kept) {
        const SpriteOffset& off = offsets[s.sprite & 7u];
        const std::int64_t w = s.line + off.dy;
        const auto d = static_cast<std::size_t>(w - first_display_line);
        const auto [from, to] = columns[d];
        // A span on a line where the window was not drawn is dropped.
        if (from >= to) continue;
        const std::span<std::uint32_t> out = picture.subspan(
            static_cast<std::size_t>(w - first_drawn_line) * picture_width, picture_width);
        // An X value of 24 puts the sprite's leftmost pixel at window column 0.
        const std::int64_t left = s.x + off.dx - sprite_x_origin;
        span_pixels(s, mc0, mc1, [&](int o, std::uint8_t colour) {
            const std::int64_t column = left + o;
            if (column < from || column >= to) return;
            const auto c = static_cast<std::size_t>(column);
            // A sprite behind the characters yields wherever the mask marks a foreground character
            // pixel.
            if (s.priority && mask[d * display_width + c]) return;
            out[text_x + c] = argb(colour);
        });
    }
}

void render_spans(const SlvView& view, std::span<std::uint32_t> picture,
                  const std::vector<SpriteSpan>& spans) {
    check_picture(picture);
    const auto views = band_views(view);
    const auto bands = bands_of(view, views);
    // The shared renderer draws the three bands and returns the foreground mask, laid out like
    // render_raster's mask, that the sprite priority test below reads.
    const std::vector<std::uint8_t> mask = vic::render_background(picture, bands, slv_layout);

    const std::uint8_t mc0 = view.start_regs[vic_reg::sprite_shared0_d025];
    const std::uint8_t mc1 = view.start_regs[vic_reg::sprite_shared1_d026];
    // The spans are copied because order_for_drawing sorts in place and the caller's vector is
    // const.
    std::vector<SpriteSpan> records(spans);
    order_for_drawing(records);
    for (const SpriteSpan& s : records) {
        const int d = s.line - first_display_line;
        if (d < 0 || d >= static_cast<int>(display_lines)) continue;
        const std::span<std::uint32_t> out = picture.subspan(
            static_cast<std::size_t>(s.line - first_drawn_line) * picture_width, picture_width);
        const std::int64_t left = s.x - sprite_x_origin;
        span_pixels(s, mc0, mc1, [&](int o, std::uint8_t colour) {
            const std::int64_t column = left + o;
            // There is no per-line window here; every span is clipped to the fixed narrow columns
            // 7 to 310.
            if (column < narrow_left || column >= narrow_end) return;
            const auto c = static_cast<std::size_t>(column);
            if (s.priority && mask[static_cast<std::size_t>(d) * display_width + c]) return;
            out[text_x + c] = argb(colour);
        });
    }
}

void render_registers(const SlvView& view, std::span<std::uint32_t> picture) {
    check_picture(picture);
    const auto views = band_views(view);
    const auto bands = bands_of(view, views);
    const VicRegisters& r = view.start_regs;
    std::array<VicSprite, 8> sprites{};
    std::size_t count = 0;
    // Enabled sprites are packed to the front of the array, and only the first count entries are
    // passed to the shared renderer.
    for (std::size_t i = 0; i < 8; ++i) {
        if (!bit(r[vic_reg::sprite_enable_d015], i)) continue;
        VicSprite& s = sprites[count++];
        s.sprite_mem = view.ram.all().subspan(addr::charset_c000);
        s.x =
            (bit(r[vic_reg::sprite_x_high_d010], i) ? 256 : 0) + r[vic_reg::sprite_x_d000 + 2 * i];
        s.y = r[vic_reg::sprite_y_d001 + 2 * i];
        s.mc = {static_cast<std::uint8_t>(r[vic_reg::sprite_shared0_d025] & 0x0f),
                static_cast<std::uint8_t>(r[vic_reg::sprite_shared1_d026] & 0x0f)};
        s.pointer = view.ram.byte(at(addr::sprite_pointers_cbf8, i));
        s.colour = r[vic_reg::sprite_colour_d027 + i];
        s.multicolour = bit(r[vic_reg::sprite_multicolour_d01c], i);
        s.behind = bit(r[vic_reg::sprite_priority_d01b], i);
    }
    vic::render_frame(picture, nullptr, bands, std::span(sprites.data(), count), slv_layout);
}

}  // namespace render

namespace {

// The in-game chain's interrupts, which draw the frame without logging their VIC writes.
constexpr std::array<Addr, 4> chain_vectors{0x3488, 0x30a4, 0x31f4, 0x32dc};
constexpr int frame_start_line = 65;
constexpr int screen_rows = 25;
constexpr int top_rows = 2;
constexpr int row_cells = 40;

// A line's place in the frame, which starts at line 65.
int frame_position(int line) {
    return (line + render::raster_lines - frame_start_line) % render::raster_lines;
}

// Logged writes are applied in log order, so a later write to the same register wins. Writes made
// after last_position, or naming a register outside the file, are ignored.
void apply_log(VicRegisters& regs, const std::vector<VicWrite>& log, int last_position) {
    for (const auto& w : log) {
        if (frame_position(w.line) <= last_position && w.reg < regs.size()) regs[w.reg] = w.value;
    }
}

}  // namespace

namespace render {

SlvView tick_view(const EngineCMachine& machine) {
    SlvView view;
    view.ram = machine.music.mem;
    view.colour = machine.colour_ram;
    // The picture rows as the frame showed them: the top rows and the latched rows.
    for (int r = 0; r < screen_rows; ++r) {
        for (int i = 0; i < row_cells; ++i) {
            const auto k = static_cast<std::size_t>(row_cells * r + i);
            const auto top = static_cast<std::size_t>(row_cells * r + i);
            const std::uint8_t code =
                r < top_rows ? machine.top_rows_screen[top] : machine.screen_latch[k];
            const std::uint8_t colour =
                r < top_rows ? machine.top_rows_colour[top] : machine.colour_latch[k];
            view.ram.set(static_cast<Addr>(addr::screen_c800 + k), code);
            view.colour[k] = colour & 0x0f;
        }
    }
    // The saved character set is written over RAM at charset_c000, so glyphs and sprite data read
    // as the frame showed them.
    for (std::size_t i = 0; i < machine.charset_copy.size(); ++i) {
        view.ram.set(static_cast<Addr>(addr::charset_c000 + i), machine.charset_copy[i]);
    }
    // The scroll values are stored back into RAM because bands_of reads them from these two
    // addresses.
    view.ram.set(addr::fine_scroll_0067, machine.scroll_at_start[0]);
    view.ram.set(addr::backdrop_scroll_0068, machine.scroll_at_start[1]);
    view.spans = machine.sprites.spans;
    view.start_regs = machine.start_regs;

    const bool chained = std::ranges::any_of(machine.irq_log, [](const IrqEntry& e) {
        return std::ranges::find(chain_vectors, e.vector) != chain_vectors.end();
    });
    // Per-line registers are built only when none of the chain interrupts ran, or when an
    // interrupt left the VIC registers dirty. Otherwise line_registers stays empty and draw_tick
    // uses one of the band renderers.
    if (!chained || machine.irq_vic_dirty) {
        std::vector<VicRegisters> lines(static_cast<std::size_t>(raster_lines));
        for (int line = 0; line < raster_lines; ++line) {
            auto& regs = lines[static_cast<std::size_t>(line)];
            if (line < frame_start_line) {
                regs = machine.prev_start_regs;
                // Lines before 65 replay the previous frame's log up to their own frame position,
                // which is line + raster_lines - 65.
                apply_log(regs, machine.prev_vic_log, line + raster_lines - frame_start_line);
            } else {
                regs = machine.start_regs;
                apply_log(regs, machine.vic_log, frame_position(line));
            }
        }
        view.line_registers = std::move(lines);
    }
    return view;
}

void draw_tick(const SlvView& view, std::span<std::uint32_t> picture) {
    // The raster renderer takes precedence when there are per-line registers. Otherwise recorded
    // spans are used, and with neither, the sprites come straight from the start registers.
    if (view.line_registers) {
        render_raster(view, picture, *view.line_registers, &view.spans, LineCallback{},
                      SpriteOffsets{});
    } else if (!view.spans.empty()) {
        render_spans(view, picture, view.spans);
    } else {
        render_registers(view, picture);
    }
}

}  // namespace render

}  // namespace engine_c
