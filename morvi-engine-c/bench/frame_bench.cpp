// One PAL frame of the scheduler: an in-game chain of four raster interrupts, eight sprites on
// the screen and a main program that burns its time in pieces.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

namespace {

// Links the chain as the edition's routines do: top, top rows, playfield, bottom.
class ChainHost final : public EngineCHost {
public:
    std::uint32_t unported_subroutine(EngineCMachine&, morvi::Addr, std::uint32_t r) override {
        return r;
    }
    void unported_irq(EngineCMachine& m, morvi::Addr vector, const EngineCLayout&) override {
        struct Link {
            morvi::Addr vector;
            std::uint8_t line;
            morvi::Addr next;
        };
        static constexpr Link chain[] = {{0x3488, 66, 0x30a4},
                                         {0x30a4, 90, 0x31f4},
                                         {0x31f4, 251, 0x32dc},
                                         {0x32dc, 65, 0x3488}};
        for (const auto& link : chain) {
            if (link.vector != vector) continue;
            m.vic[0x12] = link.line;
            m.set_ram_word(0xfffe, link.next);
            m.vic[0x21] = static_cast<std::uint8_t>(m.vic[0x21] + 1);
        }
    }
};

}  // namespace

static void BM_frame(benchmark::State& st) {
    auto m = std::make_unique<EngineCMachine>(
        std::move(*EngineCMachine::build(std::vector<std::uint8_t>(0x10000, 0x55))));
    m->vic[0x11] = 0x1b;
    m->vic[0x1a] = 1;
    m->vic[0x12] = 65;
    m->set_ram_word(0xfffe, 0x3488);
    // The in-game interrupt at the chain's bottom runs natively and links back to the top.
    m->set_ram(0x32e8, 65);
    m->set_ram(0x32ed, 0x88);
    m->set_ram(0x32f2, 0x34);
    m->vic[0x15] = 0xff;
    for (int n = 0; n < 8; ++n) {
        m->vic[static_cast<std::size_t>(2 * n)] = static_cast<std::uint8_t>(40 + 24 * n);
        m->vic[static_cast<std::size_t>(2 * n + 1)] = static_cast<std::uint8_t>(80 + 17 * n);
    }
    MainProgram program;
    ChainHost host;
    const EngineCMachine::MainStep step = [](MainProgram& p, EngineCMachine&) { p.burn = 3000; };
    for (auto _ : st) {
        auto result = m->run_frame(program, host, step);
        benchmark::DoNotOptimize(result);
    }
    st.SetItemsProcessed(st.iterations());  // frames per second
}
BENCHMARK(BM_frame);

}  // namespace engine_c
