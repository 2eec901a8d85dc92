// The edition's renderers: the raster renderer's window, clipping, colours and sprite order,
// the spans that the registers give, and the two paths through the shared VIC renderer, held
// against the raster renderer given the registers the bands stand for.
#include "morvi/engine_c/render.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "fresh_machine.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/framebuffer_tables.hpp"
#include "morvi/testkit/png.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using morvi::Addr;

std::uint32_t argb(unsigned colour) { return C64_PALETTE[colour & 15u]; }

std::uint32_t pixel(const Framebuffer& fb, int line, int window_column) {
    return fb.pixels[static_cast<std::size_t>(line - 16) * 384 +
                     static_cast<std::size_t>(32 + window_column)];
}

// A view with a patterned character set, screen and colours, scrolls and stage colours set,
// and display on with 25 rows and 40 columns from line 51.
std::unique_ptr<SlvView> scene() {
    auto v = std::make_unique<SlvView>();
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    for (Addr a = 0xc000; a < 0xc800; ++a) v->ram.set(a, next());
    for (Addr a = 0xc800; a < 0xcbe8; ++a) v->ram.set(a, static_cast<std::uint8_t>(next() & 0x3f));
    for (std::size_t i = 0; i < 1000; ++i) v->colour[i] = next() & 0x0f;
    v->ram.set(fine_scroll_0067, 0x03);
    v->ram.set(backdrop_scroll_0068, 0x2a);  // strip scroll 5, multicolour
    v->ram.set(stage_colour_010a, 0x1c);
    v->ram.set(stage_colour_010b, 0x1d);
    v->start_regs[vic_reg::control_d011] = 0x1b;
    v->start_regs[vic_reg::control2_d016] = 0x08;
    v->start_regs[vic_reg::background_d021] = 0x06;
    v->start_regs[vic_reg::sprite_shared0_d025] = 0x07;
    v->start_regs[vic_reg::sprite_shared1_d026] = 0x08;
    return v;
}

// Sprite n at (x, y) with pointer p (data in the character set's upper half), its first line
// all set and the rest a pattern.
void put_sprite(SlvView& v, int n, int x, int y, std::uint8_t pointer, std::uint8_t colour) {
    auto& r = v.start_regs;
    r[static_cast<std::size_t>(2 * n)] = static_cast<std::uint8_t>(x & 0xff);
    r[static_cast<std::size_t>(2 * n + 1)] = static_cast<std::uint8_t>(y);
    if (x & 0x100) r[0x10] |= static_cast<std::uint8_t>(1 << n);
    r[0x15] |= static_cast<std::uint8_t>(1 << n);
    r[static_cast<std::size_t>(0x27 + n)] = colour;
    v.ram.set(static_cast<Addr>(0xcbf8 + n), pointer);
    for (int i = 0; i < 63; ++i) {
        v.ram.set(static_cast<Addr>(0xc000 + 64 * pointer + i),
                  i < 3 ? 0xff : static_cast<std::uint8_t>(0xf0 | i));
    }
}

// The register files that the spans and registers paths stand for: band 0 (lines 51-66)
// with scroll 7 and colours 10 and 2, the strip (67-89) and the play field (90 on) with the
// stage's scrolls and colours, 38 columns, black border.
std::vector<VicRegisters> band_lines(const SlvView& v) {
    std::vector<VicRegisters> lines(312, v.start_regs);
    const std::uint8_t strip = v.ram.byte(backdrop_scroll_0068);
    for (int line = 0; line < 312; ++line) {
        auto& r = lines[static_cast<std::size_t>(line)];
        r[0x11] = static_cast<std::uint8_t>((r[0x11] & 0xe0) | 0x1b);
        r[0x20] = 0;
        if (line < 67) {
            r[0x16] = 0x17;
            r[0x22] = 10;
            r[0x23] = 2;
        } else {
            r[0x16] =
                line < 90
                    ? static_cast<std::uint8_t>(((strip >> 1) & 7) | ((strip & 0x20) ? 0x10 : 0))
                    : static_cast<std::uint8_t>(0x10 | (v.ram.byte(fine_scroll_0067) & 7));
            r[0x22] = v.ram.byte(stage_colour_010a) & 0x0f;
            r[0x23] = v.ram.byte(stage_colour_010b) & 0x0f;
        }
    }
    return lines;
}

TEST(RenderRaster, WithTheDisplayOffAtLine48OnlyTheBorderShows) {
    auto v = scene();
    put_sprite(*v, 0, 100, 100, 20, 1);
    std::vector<VicRegisters> lines(312, v->start_regs);
    for (auto& r : lines) r[0x20] = 5;
    lines[48][0x11] = 0x0b;
    Framebuffer fb;
    render::render_raster(*v, fb.view(), lines, nullptr, {}, {});
    for (const auto p : fb.pixels) ASSERT_EQ(p, argb(5));
}

TEST(RenderRaster, DrawsCharactersInTheWindowWithTheirColours) {
    auto v = scene();
    v->ram.set(screen_c800, 1);
    v->colour[0] = 5;
    v->ram.set(charset_c000 + 8, 0x80);  // line 0 of code 1: its left pixel
    v->ram.set(screen_c800 + 1, 2);
    v->colour[1] = 0x0a;                  // multicolour cell
    v->ram.set(charset_c000 + 16, 0x1b);  // pairs 00 01 10 11
    std::vector<VicRegisters> lines(312, v->start_regs);
    for (auto& r : lines) {
        r[0x20] = 14;
        r[0x16] = 0x18;  // 40 columns, multicolour
        r[0x22] = 3;
        r[0x23] = 4;
    }
    Framebuffer fb;
    render::render_raster(*v, fb.view(), lines, nullptr, {}, {});
    EXPECT_EQ(pixel(fb, 50, 0), argb(14));  // above the window
    EXPECT_EQ(pixel(fb, 51, -1), argb(14));
    EXPECT_EQ(pixel(fb, 51, 0), argb(5 & 7));  // a cell below 8 in multicolour mode
    EXPECT_EQ(pixel(fb, 51, 1), argb(6));
    EXPECT_EQ(pixel(fb, 51, 8), argb(6));
    EXPECT_EQ(pixel(fb, 51, 10), argb(3));
    EXPECT_EQ(pixel(fb, 51, 12), argb(4));
    EXPECT_EQ(pixel(fb, 51, 14), argb(0x0a & 7));
    EXPECT_EQ(pixel(fb, 251, 0), argb(14));  // below it
}

TEST(RenderRaster, ThirtyEightColumnsClipTheCharactersAndTheSprites) {
    auto v = scene();
    put_sprite(*v, 2, 24, 100, 20, 1);  // window column 0
    put_sprite(*v, 3, 24 + 300, 120, 21, 2);
    v->start_regs[vic_reg::control2_d016] = 0x00;
    std::vector<VicRegisters> lines(312, v->start_regs);
    for (auto& r : lines) r[0x20] = 9;
    Framebuffer fb;
    render::render_raster(*v, fb.view(), lines, nullptr, {}, {});
    EXPECT_EQ(pixel(fb, 101, 6), argb(9));
    EXPECT_EQ(pixel(fb, 101, 7), argb(1));
    EXPECT_EQ(pixel(fb, 121, 310), argb(2));
    EXPECT_EQ(pixel(fb, 121, 311), argb(9));
    EXPECT_EQ(pixel(fb, 60, 6), argb(9));
}

TEST(RenderRaster, SpritesOnlyOnLines51To250AndSpriteZeroOnTop) {
    auto v = scene();
    put_sprite(*v, 1, 100, 80, 20, 1);
    put_sprite(*v, 0, 100, 80, 21, 2);
    put_sprite(*v, 5, 200, 250, 22, 3);  // from line 251 on: not drawn
    auto spans = render::collect_sprite_spans(*v);
    std::vector<VicRegisters> lines(312, v->start_regs);
    Framebuffer fb;
    render::render_raster(*v, fb.view(), lines, &spans, {}, {});
    EXPECT_EQ(pixel(fb, 81, 100 - 24), argb(2));
    for (int line = 251; line < 288; ++line) {
        for (int c = 176; c < 200; ++c) ASSERT_NE(pixel(fb, line, c), argb(3)) << line;
    }

    // Equal numbers keep the list's order: the later span is drawn over the earlier.
    std::vector<SpriteSpan> twice{spans.front(), spans.front()};
    twice[1].colour = 4;
    render::render_raster(*v, fb.view(), lines, &twice, {}, {});
    EXPECT_EQ(pixel(fb, 81, 100 - 24), argb(4));
}

TEST(RenderRaster, ABehindSpriteHidesBehindForegroundAndOffsetsMoveThings) {
    auto v = scene();
    for (Addr a = 0xc800; a < 0xcbe8; ++a) v->ram.set(a, 1);
    for (auto& c : v->colour) c = 5;
    for (int i = 0; i < 8; ++i) v->ram.set(static_cast<Addr>(0xc008 + i), 0xf0);  // left half set
    put_sprite(*v, 4, 24 + 64, 100, 20, 1);
    v->start_regs[vic_reg::sprite_priority_d01b] = 0x10;
    std::vector<VicRegisters> lines(312, v->start_regs);
    Framebuffer fb;
    render::render_raster(*v, fb.view(), lines, nullptr, {}, {});
    EXPECT_EQ(pixel(fb, 101, 64), argb(5));  // foreground wins
    EXPECT_EQ(pixel(fb, 101, 68), argb(1));  // background loses

    render::SpriteOffsets offsets{};
    offsets[4] = {2, 3};
    const render::OverlayOffsets shift{0, 1};
    EXPECT_EQ(pixel(fb, 101, 70), argb(1));  // unmoved, the sprite's first line
    EXPECT_EQ(pixel(fb, 103, 64), argb(5));
    render::render_raster(*v, fb.view(), lines, nullptr, {render::overlay_line_callback, &shift},
                          offsets);
    EXPECT_EQ(pixel(fb, 104, 70), argb(1));  // two right and three down
    EXPECT_NE(pixel(fb, 101, 70), argb(1));
    EXPECT_EQ(pixel(fb, 103, 64), argb(6));  // the characters moved right by one
    EXPECT_EQ(pixel(fb, 103, 65), argb(5));
}

TEST(CollectSpans, OneSpanPerLineAndExpandedRowsTwice) {
    auto v = scene();
    put_sprite(*v, 6, 300, 100, 20, 0x1e);
    v->start_regs[vic_reg::sprite_y_expand_d017] = 0x40;
    v->start_regs[vic_reg::sprite_multicolour_d01c] = 0x40;
    v->start_regs[vic_reg::sprite_x_expand_d01d] = 0x40;
    const auto spans = render::collect_sprite_spans(*v);
    ASSERT_EQ(spans.size(), 42u);
    EXPECT_EQ(spans[0].line, 101);
    EXPECT_EQ(spans[41].line, 142);
    EXPECT_EQ(spans[0].x, 300);
    EXPECT_EQ(spans[0].data, spans[1].data);
    EXPECT_EQ(spans[2].data[0], 0xf3);  // data row 1
    EXPECT_EQ(spans[0].colour, 0x0e);
    EXPECT_EQ(spans[0].multicolour, 1);
    EXPECT_EQ(spans[0].x_expand, 1);
    EXPECT_EQ(spans[0].priority, 0);

    v->start_regs[vic_reg::sprite_y_expand_d017] = 0;
    EXPECT_EQ(render::collect_sprite_spans(*v).size(), 21u);
    v->start_regs[vic_reg::sprite_enable_d015] = 0;
    EXPECT_TRUE(render::collect_sprite_spans(*v).empty());
}

TEST(RenderPaths, SpansAndRegistersDrawWhatTheBandsRegistersWouldOnTheRaster) {
    auto v = scene();
    put_sprite(*v, 0, 60, 90, 20, 1);
    put_sprite(*v, 1, 70, 60, 21, 2);
    put_sprite(*v, 7, 200, 200, 22, 3);
    v->start_regs[vic_reg::sprite_multicolour_d01c] = 0x02;
    v->start_regs[vic_reg::sprite_priority_d01b] = 0x80;
    const auto spans = render::collect_sprite_spans(*v);
    const auto lines = band_lines(*v);

    Framebuffer raster;
    render::render_raster(*v, raster.view(), lines, &spans, {}, {});
    Framebuffer by_spans;
    render::render_spans(*v, by_spans.view(), spans);
    Framebuffer by_registers;
    render::render_registers(*v, by_registers.view());
    EXPECT_EQ(by_spans.pixels, raster.pixels);
    EXPECT_EQ(by_registers.pixels, raster.pixels);

    // The upper strip without bit 5 of $0068 draws its cells in standard mode.
    v->ram.set(backdrop_scroll_0068, 0x0a);
    const auto hires_lines = band_lines(*v);
    render::render_raster(*v, raster.view(), hires_lines, &spans, {}, {});
    render::render_spans(*v, by_spans.view(), spans);
    EXPECT_EQ(by_spans.pixels, raster.pixels);

    const auto written = testkit::write_png(testkit::picture_folder() / "engine_c_render_scene.png",
                                            raster.pixels, 384, 272);
    EXPECT_TRUE(written) << written.error();
}

}  // namespace

namespace {

TEST(TickView, ThePerLineTableIsLeftOutWhenTheChainDrewTheFrameWithoutItsWrites) {
    auto m = slv_kit::fresh_machine();
    m->start_regs[vic_reg::background_d021] = 6;
    m->vic_log = {{100, 0x21, 2}, {70, 0x20, 5}, {30, 0x21, 9}};  // line 30 lies after the wrap
    m->prev_vic_log = {{20, 0x21, 4}};
    m->screen_latch[40 * 3] = 0x41;
    m->top_rows_screen[1] = 0x42;
    for (const bool chain : {false, true}) {
        for (const bool dirty : {false, true}) {
            SCOPED_TRACE(testing::Message() << chain << dirty);
            m->irq_log = chain ? std::vector<IrqEntry>{{251, 0x32dc}} : std::vector<IrqEntry>{};
            m->irq_vic_dirty = dirty;
            const SlvView v = render::tick_view(*m);
            EXPECT_EQ(v.ram.byte(screen_c800 + 40 * 3), 0x41);
            EXPECT_EQ(v.ram.byte(0xc801), 0x42);
            ASSERT_EQ(v.line_registers.has_value(), !chain || dirty);
            if (!v.line_registers) continue;
            const auto& lines = *v.line_registers;
            ASSERT_EQ(lines.size(), 312u);
            EXPECT_EQ(lines[19][0x21], 0);  // the first frame's lines 0-64: zero registers
            EXPECT_EQ(lines[20][0x21], 4);
            EXPECT_EQ(lines[65][0x21], 6);
            EXPECT_EQ(lines[70][0x20], 5);
            EXPECT_EQ(lines[99][0x21], 6);
            EXPECT_EQ(lines[100][0x21], 2);
            EXPECT_EQ(lines[311][0x21], 2);
        }
    }
}

}  // namespace

}  // namespace engine_c
