// Disk-image reading rates: G64 tracks (sync search and GCR) and D64 sectors in image bytes per
// second, and a whole directory with its files, on a full test disk.
#include <benchmark/benchmark.h>

#include "morvi/base/bytes.hpp"
#include "morvi/extract/d64.hpp"
#include "morvi/extract/g64.hpp"
#include "morvi/testkit/disk_writer.hpp"

namespace {

// Twenty files of 8 KB: most of the disk's sectors hold data.
std::vector<testkit::DiskFile> full_disk() {
    std::vector<testkit::DiskFile> files;
    for (int f = 0; f < 20; ++f) {
        std::vector<std::uint8_t> bytes(8000);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = morvi::wrap8(static_cast<int>(i) * 17 + f);
        }
        files.push_back({"FILE " + std::to_string(f), 0x82, bytes});
    }
    return files;
}

void BM_read_g64(benchmark::State& state) {
    const auto image = testkit::write_g64(full_disk());
    for (auto _ : state) benchmark::DoNotOptimize(g64::read_g64(image));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_read_g64);

void BM_read_d64(benchmark::State& state) {
    const auto image = testkit::write_d64(full_disk());
    for (auto _ : state) benchmark::DoNotOptimize(d64::read_d64(image));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_read_d64);

// Files per second: the directory and every file through its chain.
void BM_read_all_files(benchmark::State& state) {
    const auto map = d64::read_d64(testkit::write_d64(full_disk())).value();
    std::int64_t files = 0;
    for (auto _ : state) {
        const auto entries = d64::read_directory(map).value();
        for (const auto& e : entries) benchmark::DoNotOptimize(d64::read_file(map, e));
        files += static_cast<std::int64_t>(entries.size());
    }
    state.counters["files"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_read_all_files);

}  // namespace
