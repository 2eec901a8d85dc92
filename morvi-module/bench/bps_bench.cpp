// Making and applying patches of a whole 64 KB game image: making a module patches the image
// once per input, and the game list applies every installed module's patches on each rebuild.
#include <benchmark/benchmark.h>

#include <random>

#include "morvi/module/bps.hpp"
#include "morvi/module/leak.hpp"
#include "morvi/testkit/game.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The kit's image as a hack changes it: bytes poked here and there, a block moved, a table
// rewritten, code inserted so that the rest shifts.
Bytes hacked(const Bytes& image) {
    Bytes out = image;
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) out[rng() % out.size()] = static_cast<std::uint8_t>(rng());
    std::copy(image.begin() + 0x4000, image.begin() + 0x4800, out.begin() + 0x9000);
    for (std::size_t i = 0x6000; i < 0x6400; ++i) out[i] = static_cast<std::uint8_t>(rng());
    out.insert(out.begin() + 0x2000, 300, 0xea);
    out.resize(image.size());
    return out;
}

Bytes noise(std::size_t n) {
    Bytes out(n);
    std::mt19937 rng(11);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

void BM_create_hack(benchmark::State& st) {
    const Bytes source = testkit::TestGame().image();
    const Bytes target = hacked(source);
    for (auto _ : st) benchmark::DoNotOptimize(bps::create(source, target));
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(target.size()));
}
BENCHMARK(BM_create_hack)->Unit(benchmark::kMillisecond);

// A target that shares nothing with the source: every position examines its candidates.
void BM_create_unrelated(benchmark::State& st) {
    const Bytes source = testkit::TestGame().image();
    const Bytes target = noise(source.size());
    for (auto _ : st) benchmark::DoNotOptimize(bps::create(source, target));
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(target.size()));
}
BENCHMARK(BM_create_unrelated)->Unit(benchmark::kMillisecond);

void BM_apply_hack(benchmark::State& st) {
    const Bytes source = testkit::TestGame().image();
    const Bytes patch = bps::create(source, hacked(source));
    for (auto _ : st) benchmark::DoNotOptimize(bps::apply(source, patch, bps::module_target_cap));
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_apply_hack)->Unit(benchmark::kMicrosecond);

void BM_leak_test_literal_image(benchmark::State& st) {
    const Bytes source = testkit::TestGame().image();
    const Bytes patch = bps::create({}, noise(source.size()));
    for (auto _ : st) benchmark::DoNotOptimize(leak::find_leaks(source, patch));
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_leak_test_literal_image)->Unit(benchmark::kMillisecond);

}  // namespace
