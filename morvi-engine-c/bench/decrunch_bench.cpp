// The program loader: unpacking the test edition's program, and the whole load from its disk.
#include <benchmark/benchmark.h>

#include "edition.hpp"
#include "morvi/engine_c/decrunch.hpp"

namespace engine_c {

static void BM_unpack_program(benchmark::State& st) {
    const auto& file = slv_kit::edition_program();
    for (auto _ : st) {
        auto state = decrunch::unpack_program(file);
        benchmark::DoNotOptimize(state);
    }
    st.SetItemsProcessed(st.iterations());  // programs per second
    st.SetBytesProcessed(st.iterations() * (slv_kit::edition_top - slv_kit::edition_bottom));
}
BENCHMARK(BM_unpack_program);

static void BM_load_from_d64(benchmark::State& st) {
    const auto disk = slv_kit::disk_d64({slv_kit::short_program(), slv_kit::edition_program()});
    for (auto _ : st) {
        auto image = decrunch::load_slv_program(disk);
        benchmark::DoNotOptimize(image);
    }
    st.SetItemsProcessed(st.iterations());  // loads per second, digest included
}
BENCHMARK(BM_load_from_d64);

}  // namespace engine_c
