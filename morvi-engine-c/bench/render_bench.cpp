// One edition frame drawn: the raster renderer with a register file per line and eight
// sprites' spans, the spans and registers paths through the shared VIC renderer, and the
// blended picture between two ticks. Items are frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "morvi/engine_c/game.hpp"
#include "morvi/engine_c/render.hpp"
#include "morvi/render/framebuffer.hpp"

namespace engine_c {

namespace {

// A full screen of multicolour and standard cells, eight sprites, display on.
std::unique_ptr<SlvView> bench_view(int moved) {
    auto v = std::make_unique<SlvView>();
    // Filler bytes (i * 29 + 7, wrapped to a byte) for the 0x800 bytes from $C000 on.
    for (int i = 0; i < 0x800; ++i)
        v->ram.set(static_cast<morvi::Addr>(0xc000 + i), static_cast<std::uint8_t>(i * 29 + 7));
    // Each cell's code and colour are shifted by moved, so views with different moved differ in
    // each cell. The & 0x7f keeps codes below 0x80, and & 0x0f keeps colours in 0 to 15.
    for (int i = 0; i < 1000; ++i) {
        v->ram.set(static_cast<morvi::Addr>(0xc800 + i),
                   static_cast<std::uint8_t>(((i + moved) * 7) & 0x7f));
        v->colour[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i + moved) & 0x0f);
    }
    auto& r = v->start_regs;
    r[0x11] = 0x1b;
    r[0x16] = 0x18;
    r[0x15] = 0xff;
    r[0x1c] = 0x0f;
    r[0x1b] = 0x30;
    // Sprite n stands at x = 40 + 24n + moved and y = 80 + 17n. Its register at 0x27 + n gets n +
    // 1, and its byte at $CBF8 + n gets 16 + n.
    for (int n = 0; n < 8; ++n) {
        r[static_cast<std::size_t>(2 * n)] = static_cast<std::uint8_t>(40 + 24 * n + moved);
        r[static_cast<std::size_t>(2 * n + 1)] = static_cast<std::uint8_t>(80 + 17 * n);
        r[static_cast<std::size_t>(0x27 + n)] = static_cast<std::uint8_t>(n + 1);
        v->ram.set(static_cast<morvi::Addr>(0xcbf8 + n), static_cast<std::uint8_t>(16 + n));
    }
    return v;
}

}  // namespace

// All 312 lines share one register file, and the spans are collected before the loop, so only the
// drawing is timed.
static void BM_render_raster(benchmark::State& st) {
    const auto v = bench_view(0);
    const std::vector<VicRegisters> lines(312, v->start_regs);
    const auto spans = render::collect_sprite_spans(*v);
    Framebuffer fb;
    for (auto _ : st) {
        render::render_raster(*v, fb.view(), lines, &spans, {}, {});
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_render_raster);

// Uses the same pre-collected spans on the same view, so its time compares directly with the
// raster path.
static void BM_render_spans(benchmark::State& st) {
    const auto v = bench_view(0);
    const auto spans = render::collect_sprite_spans(*v);
    Framebuffer fb;
    for (auto _ : st) {
        render::render_spans(*v, fb.view(), spans);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_render_spans);

// Draws from the view's own registers alone, with no spans or per-line files.
static void BM_render_registers(benchmark::State& st) {
    const auto v = bench_view(0);
    Framebuffer fb;
    for (auto _ : st) {
        render::render_registers(*v, fb.view());
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_render_registers);

// The two views differ by moved 0 and 2 in codes, colours and sprite x. The 0.5 weight blends them
// halfway between the ticks.
static void BM_draw_blended(benchmark::State& st) {
    const auto previous = bench_view(0);
    const auto current = bench_view(2);
    Framebuffer fb;
    for (auto _ : st) {
        game::draw_blended(*previous, *current, 0.5, fb.view());
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_draw_blended);

}  // namespace engine_c
