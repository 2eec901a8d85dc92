// One whole edition frame of the test edition in play: the main program's pass of the play
// loop, the raster chain with the in-game interrupt, the view of the tick and its picture.
// Items are frames; the edition runs at 50 of them a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "edition.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/render.hpp"

namespace engine_c {

namespace {

struct Game {
    EngineCMachine machine;
    MainProgram program;
};

// The test edition from its start to the first frame of play, fire pressed at the prompts.
std::unique_ptr<Game> game_in_play() {
    auto g = std::make_unique<Game>(
        Game{std::move(*EngineCMachine::build(slv_kit::play_image())), MainProgram{}});
    g->program = MainProgram::begin(g->machine, std::nullopt);
    EngineCDefaultHost host;
    for (int f = 0; f < 2000 && g->program.flow.kind != FlowKind::MainLoop; ++f) {
        g->machine.joystick = f % 50 == 10 ? 0xef : 0xff;
        if (!g->machine.run_frame(g->program, host)) break;
    }
    return g;
}

}  // namespace

static void BM_edition_frame(benchmark::State& st) {
    const auto start = game_in_play();
    if (start->program.flow.kind != FlowKind::MainLoop) {
        st.SkipWithError("the test edition did not reach play");
        return;
    }
    auto g = std::make_unique<Game>(*start);
    EngineCDefaultHost host;
    std::vector<std::uint32_t> picture(render::picture_width * render::picture_height);
    int frames = 0;
    for (auto _ : st) {
        // Back to the start of play before the player's time runs out.
        if (++frames % 200 == 0) {
            st.PauseTiming();
            *g = *start;
            st.ResumeTiming();
        }
        g->machine.joystick = frames % 16 < 8 ? 0xf7 : 0xfe;  // right, then up
        auto result = g->machine.run_frame(g->program, host);
        const SlvView view = render::tick_view(g->machine);
        render::draw_tick(view, picture);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(picture.data());
    }
    st.SetItemsProcessed(st.iterations());  // frames per second
}
BENCHMARK(BM_edition_frame)->Unit(benchmark::kMicrosecond);

}  // namespace engine_c
