// Fuzzes the edition's stored high scores: cslv_scores.bin read as the preview reads it, then
// handed to the test edition, which copies the block into its memory at the title, and 600
// frames played with fire pressed at the prompts. A block the edition cannot play with may end
// the preview with its failure text; it must not end the program.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "edition.hpp"
#include "morvi/app/main/slv_loop.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/testkit/fuzz_scratch.hpp"

namespace slv_scores_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int frames = 600;
constexpr std::uint8_t released = 0xff;
constexpr std::uint8_t fire = 0xef;
constexpr std::size_t table_address = 0x5192;  // the edition's table in its memory

}  // namespace

// The test edition's own table as it would store it, a damaged one whose saved game has both
// players out, and one with every byte changed.
std::vector<Bytes> seeds() {
    const auto& image = slv_kit::play_image();
    const auto table = std::span(image).subspan(table_address, slv_scores_size);
    Bytes inverted(table.begin(), table.end());
    for (auto& b : inverted) b = static_cast<std::uint8_t>(b ^ 0xff);
    return {Bytes(table.begin(), table.end()), slv_kit::scores_with_both_players_out(), inverted};
}

void one(std::span<const std::uint8_t> bytes) {
    static const testkit::FuzzScratch scratch("slv_scores_fuzz");
    const auto path = scratch.write("cslv_scores.bin", bytes);
    std::optional<std::vector<std::uint8_t>> scores;
    if (const auto stored = main::read_slv_scores(path))
        scores.emplace(stored->begin(), stored->end());
    if (!scores && bytes.size() == slv_scores_size) std::abort();

    auto built = engine_c::EngineCMachine::build(slv_kit::play_image());
    if (!built) std::abort();
    const auto machine = std::make_unique<engine_c::EngineCMachine>(std::move(*built));
    engine_c::MainProgram program = engine_c::MainProgram::begin(*machine, std::move(scores));
    engine_c::EngineCDefaultHost host;
    for (int frame = 0; frame < frames; ++frame) {
        machine->joystick = frame % 50 == 10 ? fire : released;
        if (!machine->run_frame(program, host)) break;
    }
}

}  // namespace slv_scores_fuzz
