// Text drawing as the menus use it: a full screen of 40 x 25 characters per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "morvi/render/framebuffer.hpp"

// Draws the same line on 25 rows, eight pixels apart from y 36 to 228, at x 32. substr(0, 40) cuts
// by bytes, not by characters.
static void BM_draw_text_full_screen(benchmark::State& st) {
    Framebuffer fb;
    const std::string line = "HIGH SCORES 0123456789 \xE2\x94\x80\xE2\x94\x80 press jump or fire!";
    for (auto _ : st) {
        for (std::int64_t row = 0; row < 25; ++row) {
            framebuffer::draw_text(fb.view(), 32, 36 + 8 * row, line.substr(0, 40), 0xFFFFFFFF);
        }
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    // A rate counter: iterations per second, at one full screen of text each.
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_draw_text_full_screen);

static void BM_fill_rect_full_frame(benchmark::State& st) {
    Framebuffer fb;
    for (auto _ : st) {
        // One call covers the whole 384 × 272 frame.
        framebuffer::fill_rect(fb.view(), 0, 0, 384, 272, 0xFF2E2C9B);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_fill_rect_full_frame);
