// Menu drawing rates: dimming a whole game picture behind the pause menu, and a full hint bar
// with key caps and controller glyphs, both redrawn every presented frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "morvi/app/hints.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/render/framebuffer.hpp"

namespace {

void BM_dim_picture(benchmark::State& st) {
    Framebuffer fb;
    for (std::size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = C64_PALETTE[i % 16];
    for (auto _ : st) {
        menu_draw::dim_picture(fb.view());
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    // Pixels per second.
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(fb.pixels.size()));
}
BENCHMARK(BM_dim_picture);

void BM_hint_bar(benchmark::State& st) {
    Framebuffer fb;
    const hints::Device pad{true, ControllerFamily::PlayStation};
    const std::vector<HintItem> items{hints::pick_hint(pad), hints::select_hint(pad, "SELECT"),
                                      hints::favorite_hint(pad), hints::back_hint(pad),
                                      hints::text_hint("CTRL+V", "PASTE")};
    for (auto _ : st) {
        hints::draw_hint_bar(fb.view(), hints::full_frame, items, "V0.6.1");
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    // Bars per second.
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_hint_bar);

}  // namespace
