// Instructions per second of the minimal 6502: a copy-and-count loop like an unpacker's, and
// the public functional test image up to its decimal tests.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "morvi/base/fileio.hpp"
#include "morvi/extract/mini6502.hpp"

namespace {

// Copies 32 pages from $4000 to $8000 with (zp),Y pointers and loops forever.
void load_copy_loop(mini6502::Machine& m) {
    constexpr std::uint8_t code[] = {
        0xa9, 0x00, 0x85, 0xfb, 0x85, 0xfd,  // LDA #0; STA $FB; STA $FD
        0xa9, 0x40, 0x85, 0xfc, 0xa9, 0x80,  // LDA #$40; STA $FC; LDA #$80
        0x85, 0xfe, 0xa2, 0x20, 0xa0, 0x00,  // STA $FE; LDX #$20; LDY #0
        0xb1, 0xfb, 0x91, 0xfd, 0xc8, 0xd0,  // loop: LDA ($FB),Y; STA ($FD),Y; INY; BNE loop
        0xf9, 0xe6, 0xfc, 0xe6, 0xfe, 0xca,  // INC $FC; INC $FE; DEX
        0xd0, 0xf2, 0x4c, 0x00, 0x10,        // BNE loop; JMP $1000
    };
    m.cpu.pc = 0x1000;
    for (std::size_t i = 0; i < sizeof code; ++i) {
        m.mem.set(static_cast<morvi::Addr>(0x1000 + i), code[i]);
    }
}

void BM_copy_loop(benchmark::State& state) {
    auto m = std::make_unique<mini6502::Machine>();
    load_copy_loop(*m);
    std::int64_t instructions = 0;
    for (auto _ : state) {
        const auto end = mini6502::run(*m, 0xffff, 1'000'000);
        instructions += static_cast<std::int64_t>(end->instructions);
        benchmark::DoNotOptimize(m->cpu.a);
    }
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_copy_loop);

void BM_functional_test(benchmark::State& state) {
    const auto bytes = morvi::read_file(std::filesystem::path(MORVI_TESTDATA_DIR) / "6502" /
                                        "6502_functional_test.bin");
    if (!bytes || bytes->size() != morvi::Mem64::size) {
        state.SkipWithError("the 6502 functional test image is missing");
        return;
    }
    auto m = std::make_unique<mini6502::Machine>();
    std::int64_t instructions = 0;
    for (auto _ : state) {
        m->mem = morvi::Mem64(*bytes);
        m->cpu = mini6502::Cpu{};
        m->cpu.pc = 0x0400;
        const auto end = mini6502::run(*m, 0x336d, 100'000'000, true);
        instructions += static_cast<std::int64_t>(end->instructions);
    }
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_functional_test)->Unit(benchmark::kMillisecond);

}  // namespace
