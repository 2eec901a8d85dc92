// Fuzzes the module runner: a program file booted on the modelled C64 under a small cycle
// budget, as module making boots a hack. The first input byte picks the way: 0 the program
// alone, 1 with the test game's disk in the drive for its LOAD and OPEN calls; the rest is the
// program file, load address first.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "morvi/extract/d64.hpp"
#include "morvi/module/runner.hpp"
#include "morvi/testkit/game.hpp"

namespace runner_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t cycle_budget = 1'000'000;

}  // namespace

// The test game's own program files, each alone and with its disk.
std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    for (const auto& file : testkit::game_disk_files()) {
        for (std::uint8_t way = 0; way < 2; ++way) {
            Bytes seed{way};
            seed.insert(seed.end(), file.bytes.begin(), file.bytes.end());
            out.push_back(std::move(seed));
        }
    }
    return out;
}

void one(std::span<const std::uint8_t> bytes) {
    static const DiskImage disk = [] {
        auto map = d64::read_d64(testkit::game_d64());
        if (!map) std::abort();
        return DiskImage{DiskKind::D64, std::move(*map)};
    }();
    if (bytes.empty()) return;
    BootOptions options;
    options.max_cycles = cycle_budget;
    const auto result =
        runner::run(bytes[0] % 2 == 0 ? nullptr : &disk, bytes.subspan(1), "fuzz", options);
    if (result && result->ram.size() != 0x10000) std::abort();
}

}  // namespace runner_fuzz
