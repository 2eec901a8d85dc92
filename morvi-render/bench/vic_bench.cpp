// Game frames as the main loop draws them: a busy view with multicolour characters on every
// cell and all eight sprites in multicolour, some behind the foreground.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "busy_view.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/vic.hpp"

namespace {

// Builds the RenderView once, outside the loop, so only render_view is timed; no panels are
// passed.
void BM_render_view(benchmark::State& st) {
    const ViewSnapshot snapshot = busy_view(3, 0);
    const RenderView view = RenderView::from_snapshot(snapshot);
    Framebuffer fb;
    for (auto _ : st) {
        vic::render_view(fb.view(), nullptr, view);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_render_view);

// Renders, each iteration, a point 0.6 of the way between two busy views: scroll 1 and 7, sprites
// shifted by 0 and 6.
void BM_render_interpolated(benchmark::State& st) {
    const ViewSnapshot older = busy_view(1, 0);
    const ViewSnapshot newer = busy_view(7, 6);
    const RenderView o = RenderView::from_snapshot(older);
    const RenderView n = RenderView::from_snapshot(newer);
    Framebuffer fb;
    for (auto _ : st) {
        vic::render_interpolated(fb.view(), nullptr, o, n, 0.6);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_render_interpolated);

// Times from_view alone, turning the prepared view back into a full snapshot. DoNotOptimize on its
// sprite memory keeps the copy from being dropped.
void BM_snapshot(benchmark::State& st) {
    const ViewSnapshot source = busy_view(3, 0);
    const RenderView view = RenderView::from_snapshot(source);
    for (auto _ : st) {
        ViewSnapshot copy = ViewSnapshot::from_view(view);
        benchmark::DoNotOptimize(copy.sprite_mem.data());
    }
    st.counters["snapshots"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_snapshot);

}  // namespace
