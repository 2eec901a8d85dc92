// The whole work of one 50 Hz tick of the running game on one core: the game's step in play
// on the test game in widescreen, the wide picture (side cells, the frame with its side
// panels, the 480 x 272 composition) and 20 ms of sound from both chips (the game's SID
// registers on the music chip, the busy three-voice stream on the effects chip). It reports
// the share of the 20 ms frame that a tick takes (aim: under 1 %).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "morvi/audio/chip.hpp"
#include "morvi/core/state.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/vic.hpp"
#include "morvi/render/wide.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/sid_stream.hpp"
#include "morvi/testkit/store.hpp"

namespace {

constexpr std::uint32_t frame_cycles = 19656;  // one PAL frame: 20 ms of sound

// The walk of frame n: right all the time, a jump held for 12 frames of every 64.
FrameInput walk(std::uint64_t n) {
    FrameInput in;
    in.right = 1;
    in.jump = n % 64 < 12 ? 1 : 0;
    return in;
}

void run(SidChip& chip, std::vector<std::int16_t>& out) {
    std::uint32_t cycles = frame_cycles;
    while (cycles > 0) cycles = chip.clock(cycles, out).cycles_left;
}

void BM_whole_tick(benchmark::State& state) {
    testkit::install_game(testkit::TestGame());
    auto start = GameState::new_at_stage(1);
    start.wide_k = 6;
    start.step(FrameInput{});  // past the set-up frame
    auto s = start;
    ColumnHistory history;
    Framebuffer fb;
    WidePanels panels;
    WidePicture picture;
    auto music = chip::create_chip(SidSetup{});
    auto effects = chip::create_chip(SidSetup{});
    const auto stream = testkit::busy_sid_stream(3000);
    std::vector<std::int16_t> out(882);  // a tick's samples at 44.1 kHz
    std::uint64_t n = 0;
    for (auto _ : state) {
        s.step(walk(n));
        wide::update_history(history, s);
        const WideCells cells = wide::side_cells(s, history);
        RenderView view = RenderView::from_state(s);
        view.wide = &cells;
        vic::render_view(fb.view(), &panels, view);
        wide::compose_picture(picture, fb.pixels, panels);
        for (std::uint8_t r = 0; r < 25; ++r) music->write(r, s.sound.sid[r]);
        for (const auto& w : stream[n % stream.size()]) effects->write(w.reg, w.value);
        run(*music, out);
        run(*effects, out);
        benchmark::DoNotOptimize(picture.pixels.data());
        ++n;
        // Back to the start when play stops (a death, the stage's end) or after a stretch.
        if (!s.in_normal_play() || n % 2000 == 0) {
            state.PauseTiming();
            s = start;
            history = ColumnHistory{};
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());  // ticks per second
    // Seconds per tick over the 20 ms of a frame, in per cent.
    state.counters["frame_share_pct"] = benchmark::Counter(
        1.0 / 5000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_whole_tick)->MeasureProcessCPUTime();

}  // namespace
