// The wide picture per drawn frame: the frame with its side panels, the side cells matched
// against the map, and the 480 x 272 composition with the status line's groups, apart and
// together.
#include <benchmark/benchmark.h>

#include "busy_view.hpp"
#include "morvi/core/state.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/vic.hpp"
#include "morvi/render/wide.hpp"

namespace {

// The busy view with a status line, side cells and four sprites in the left panel.
ViewSnapshot busy_wide_view() {
    ViewSnapshot s = busy_view(3, 0);
    // A status line of four groups.
    for (const std::size_t c : {1u, 2u, 3u, 10u, 11u, 20u, 21u, 22u, 30u}) s.screen[c] = 0x41;
    for (std::size_t c = 0; c < 80; ++c) {
        if (s.screen[c] != 0x41) s.screen[c] = 0x20;
    }
    WideCells cells;
    cells.valid = true;
    for (std::size_t i = 0; i < cells.cells.size(); ++i) {
        cells.cells[i] = static_cast<std::uint16_t>(0x8000 | (i % 16) << 8 | (i * 11) % 256);
    }
    s.wide = cells;
    for (std::size_t n = 0; n < 8; ++n) {
        s.xy[2 * n] = static_cast<std::uint8_t>(n < 4 ? 240 + 4 * n : 30 * n);
    }
    s.xy[16] = 0x0F;  // four sprites at 496..508: the left panel
    return s;
}

void BM_render_view_with_panels(benchmark::State& st) {
    const ViewSnapshot snapshot = busy_wide_view();
    const RenderView view = RenderView::from_snapshot(snapshot);
    Framebuffer fb;
    WidePanels panels;
    for (auto _ : st) {
        vic::render_view(fb.view(), &panels, view);
        benchmark::DoNotOptimize(panels.left.data());
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_render_view_with_panels);

void BM_compose_picture(benchmark::State& st) {
    const ViewSnapshot snapshot = busy_wide_view();
    Framebuffer fb;
    WidePanels panels;
    vic::render_view(fb.view(), &panels, RenderView::from_snapshot(snapshot));
    WidePicture picture;
    for (auto _ : st) {
        wide::compose_picture(picture, fb.pixels, panels);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    st.counters["pictures"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_compose_picture);

// What a widescreen frame costs the renderer: the frame with its side panels and the 480 x 272
// composition, together.
void BM_wide_picture(benchmark::State& st) {
    const ViewSnapshot snapshot = busy_wide_view();
    const RenderView view = RenderView::from_snapshot(snapshot);
    Framebuffer fb;
    WidePanels panels;
    WidePicture picture;
    for (auto _ : st) {
        vic::render_view(fb.view(), &panels, view);
        wide::compose_picture(picture, fb.pixels, panels);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    st.counters["pictures"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_wide_picture);

// The worst case of the matching: a screen that matches none of the six candidates well.
void BM_side_cells(benchmark::State& st) {
    GameState state;
    state.wide_k = 6;
    state.map_column = 100;
    for (std::size_t i = 0; i < state.current_map.size(); ++i) {
        state.current_map[i] = static_cast<std::uint8_t>(1 + i % 251);
    }
    for (std::size_t l = 200; l < 1000; ++l) state.screen_ram[l] = static_cast<std::uint8_t>(l * 3);
    ColumnHistory history;
    wide::update_history(history, state);
    for (auto _ : st) {
        const WideCells cells = wide::side_cells(state, history);
        benchmark::DoNotOptimize(cells.cells.data());
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_side_cells);

}  // namespace
