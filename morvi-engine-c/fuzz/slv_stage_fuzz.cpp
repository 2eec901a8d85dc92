// Fuzzes the stage data a game reads: the test edition with one stage record of the input (its
// fields, name, map and spawn list), played from the stage start for a few hundred frames. The
// input is the stage number the game is at, a count n, n joystick bytes (each held for eight
// frames, then the prompts' fire) and the record, which every ordinary and special stage's
// pointer names. Everything else is the test edition as its writer makes it. A stage the
// edition cannot play may end the preview with its failure text; it must not end the program.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "edition.hpp"
#include "edition_game.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"

namespace slv_stage_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using morvi::Addr;

constexpr int frames = 400;
constexpr int hold = 8;  // frames each joystick byte of the input is held
constexpr std::uint8_t released = 0xff;
constexpr std::uint8_t fire = 0xef;
constexpr std::uint8_t right = 0xf7;
constexpr std::uint8_t up_right = 0xf6;

// Where the edition points at its stage records: ordinary stages by number from $8FBC, the
// special stages (100 on) from $8FB0. Memory from $9000 to the edition's data area is free
// for the record.
constexpr Addr ordinary_records = 0x8fbc;
constexpr int ordinary_count = 14;
constexpr Addr special_records = 0x8fb0;
constexpr int special_count = 6;
constexpr Addr record_at = 0x9000;
constexpr std::size_t record_room = 0x600;
constexpr Addr stage_number = 0x00fc;

struct Start {
    engine_c::EngineCMachine machine;
    engine_c::MainProgram program;
};

// The test edition from its power-on to the first frame of a game's stage start, before the
// stage's record is read: fire at the title's prompts.
const Start& stage_start() {
    static const Start start = [] {
        auto built = engine_c::EngineCMachine::build(slv_kit::edition_image());
        if (!built) std::abort();
        Start s{std::move(*built), engine_c::MainProgram{}};
        s.program = engine_c::MainProgram::begin(s.machine, std::nullopt);
        engine_c::EngineCDefaultHost host;
        for (int frame = 0; s.program.flow.kind != engine_c::FlowKind::StageStart; ++frame) {
            if (frame == 3000) std::abort();
            s.machine.joystick = frame % 50 == 10 ? fire : released;
            if (!s.machine.run_frame(s.program, host)) std::abort();
        }
        return s;
    }();
    return start;
}

Bytes input(std::uint8_t stage, const Bytes& joystick, const Bytes& record) {
    Bytes b{stage, static_cast<std::uint8_t>(joystick.size())};
    b.insert(b.end(), joystick.begin(), joystick.end());
    b.insert(b.end(), record.begin(), record.end());
    return b;
}

}  // namespace

// Each of the generator's stages with the prompts alone, and with a run to the right that
// jumps and fires; a special stage's number on stage 1's record.
std::vector<Bytes> seeds() {
    const auto& game = slv_kit::test_game();
    Bytes run;
    for (int i = 0; i < frames / hold; ++i)
        run.push_back(i % 4 == 3 ? up_right : i % 4 == 1 ? fire : right);
    std::vector<Bytes> out;
    for (const auto& stage : game.stages) {
        const auto record = slv_kit::stage_record(game, stage);
        const auto number = static_cast<std::uint8_t>(stage.number);
        out.push_back(input(number, {}, record));
        out.push_back(input(number, run, record));
    }
    out.push_back(input(100, run, slv_kit::stage_record(game, game.stages.front())));
    return out;
}

void one(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) return;
    const std::size_t joystick_count = std::min<std::size_t>(bytes[1], bytes.size() - 2);
    const auto joystick = bytes.subspan(2, joystick_count);
    auto record = bytes.subspan(2 + joystick_count);
    record = record.first(std::min(record.size(), record_room));

    const auto machine = std::make_unique<engine_c::EngineCMachine>(stage_start().machine);
    engine_c::MainProgram program = stage_start().program;
    machine->set_ram(stage_number, bytes[0]);
    for (std::size_t i = 0; i < record.size(); ++i)
        machine->set_ram(static_cast<Addr>(record_at + i), record[i]);
    for (int t = 0; t < ordinary_count; ++t)
        machine->set_ram_word(static_cast<Addr>(ordinary_records + 2 * t), record_at);
    for (int t = 0; t < special_count; ++t)
        machine->set_ram_word(static_cast<Addr>(special_records + 2 * t), record_at);

    engine_c::EngineCDefaultHost host;
    for (int frame = 0; frame < frames; ++frame) {
        const auto k = static_cast<std::size_t>(frame / hold);
        machine->joystick = k < joystick.size() ? joystick[k] : frame % 50 == 10 ? fire : released;
        if (!machine->run_frame(program, host)) break;
    }
}

}  // namespace slv_stage_fuzz
