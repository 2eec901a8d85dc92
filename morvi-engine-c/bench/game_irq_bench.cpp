// The in-game interrupt with four walking objects, the spawner, the class loop, contacts, the
// shot and the player's frames: the game logic of one frame.
#include <benchmark/benchmark.h>

#include "morvi/engine_c/frame.hpp"
#include "morvi/engine_c/machine.hpp"
#include "play_rig.hpp"

namespace engine_c {

namespace {

class NoPorts final : public EngineCHost {
public:
    std::uint32_t unported_subroutine(EngineCMachine&, morvi::Addr, std::uint32_t r) override {
        return r;
    }
    void unported_irq(EngineCMachine&, morvi::Addr, const EngineCLayout&) override {}
};

}  // namespace

static void BM_game_irq(benchmark::State& st) {
    slv_kit::PlayRig r;
    r.set(0x0070, 100);
    r.set(0x0078, 120);
    r.set(0x0015, 0xff);
    r.set(0x0019, 1);
    r.set(0x7b19, 51);
    r.set(0x7b36, 21);
    r.set(0x007a, 0xf0);
    for (int n = 4; n < 8; ++n) {
        r.set_slot(0x0222, n, 0x80);  // harmless walkers that turn at edges
        r.set_slot(0x024a, n, 1);
        r.set_slot(0x0240, n, 1);
        r.set_slot(0x0070, n, static_cast<std::uint8_t>(40 * n));
        r.set_slot(0x0078, n, 150);
    }
    for (int c = 0; c < 40; ++c) r.set_cell(24, c, 1);
    r.set_attribute(1, 0x01);
    r.set(0x2ae9, 0xc0);
    NoPorts host;
    for (auto _ : st) {
        frame::game_irq(*r.m, host);
        benchmark::DoNotOptimize(r.m->vic);
    }
    st.SetItemsProcessed(st.iterations());  // interrupts per second
}
BENCHMARK(BM_game_irq);

}  // namespace engine_c
