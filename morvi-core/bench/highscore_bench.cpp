// Speed of the cycle-timed machines: frames of the high-score machine running a program with a
// raster interrupt and the native keyboard scan every frame, and frames of the title machine
// drawing its raster bars with the test game's title program; reported as frames per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "morvi/core/highscore.hpp"
#include "morvi/core/title.hpp"
#include "morvi/extract/mini6502.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/highscore_fixture.hpp"
#include "morvi/testkit/highscore_fixture_labels.hpp"
#include "morvi/testkit/title_picture.hpp"

namespace {

void BM_highscore_frame(benchmark::State& state) {
    auto m = std::make_unique<HighScoreMachine>(HighScoreMachine::make());
    m->mem = testkit::highscore_fixture_image();
    m->mem.set(0x0000, 0x2f);
    m->mem.set(0x0001, 0x37);
    m->vic[0x11] = 0x1b;  // with bad lines
    m->pc = testkit::highscore_fixture_labels::raster_program;
    std::uint64_t lines = 0;
    m->line_callback = [&lines](std::uint32_t, const RasterLineState&) { ++lines; };
    for (auto _ : state) {
        highscore::run_frame(*m);
        benchmark::DoNotOptimize(m->a);
    }
    if (m->error) state.SkipWithError(m->error->c_str());
    state.SetItemsProcessed(state.iterations());  // frames per second
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_highscore_frame);

void BM_title_frame(benchmark::State& state) {
    const auto memory =
        mini6502::run_title_program(testkit::TestGame::title_program(), title::setup_done);
    if (!memory) {
        state.SkipWithError(memory.error().c_str());
        return;
    }
    auto machine = title::build_title_machine(*memory, testkit::expected_title_koala());
    auto& m = *machine;
    std::uint64_t lines = 0;
    m.line_callback = [&lines](std::uint32_t, const RasterLineState&) { ++lines; };
    for (auto _ : state) {
        title::run_frame(m, false);
        benchmark::DoNotOptimize(m.bar_row.data());
    }
    state.SetItemsProcessed(state.iterations());  // frames per second
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_title_frame);

}  // namespace
