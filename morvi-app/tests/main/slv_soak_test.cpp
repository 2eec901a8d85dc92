// The test edition played for 100,000 frames from seeded random input that goes through the
// preview loop's own input rules (held keys and controller inputs, typed characters): no frame
// may stop and no internal error may happen, and a copy of the engine stepped beside it with
// the same input stays equal to it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "edition.hpp"
#include "morvi/app/bindings.hpp"
#include "morvi/app/main/slv_loop.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"

namespace {

// One engine as the preview loop runs it.
struct Engine {
    std::unique_ptr<engine_c::EngineCMachine> machine;
    engine_c::MainProgram program;
    engine_c::EngineCDefaultHost host;
};

// What a player can hold: the bound keys of the six actions, the C64 keys of the preview and
// the controller's first buttons.
std::vector<InputId> holdable(const Bindings& bindings) {
    std::vector<InputId> ids;
    for (const auto& slots : bindings.keys) {
        for (const auto& key : slots) {
            if (key) ids.push_back(InputId::key(*key));
        }
    }
    for (const auto& k : main::SLV_KEYS) ids.push_back(InputId::key(k.keycode));
    for (std::uint32_t b = 0; b < 4; ++b) ids.push_back(InputId::of(0, b));
    return ids;
}

TEST(SlvSoak, HundredThousandFramesOfRandomInputNeitherStopNorDivide) {
    constexpr int frames = 100'000;
    constexpr int compare_every = 100;
    const auto image = slv_kit::edition_image();
    Engine a{std::make_unique<engine_c::EngineCMachine>(
                 std::move(*engine_c::EngineCMachine::build(image))),
             {},
             {}};
    a.program = engine_c::MainProgram::begin(*a.machine, std::nullopt);
    Engine b{std::make_unique<engine_c::EngineCMachine>(*a.machine), a.program, {}};

    const Bindings bindings;
    const auto ids = holdable(bindings);
    // Letters, digits, Return and Delete, as the name entry takes them.
    const std::array<std::uint8_t, 8> typeable{'A', 'Z', 'Q', '7', '0', 13, 20, 32};
    std::mt19937 random(0x5eed110u);
    HeldInputs held;
    std::vector<std::uint8_t> typed;
    std::array<int, 32> seen_states{};
    int compared = 0;
    for (int f = 0; f < frames; ++f) {
        // A player's hands: an input now and then changes; a character is seldom typed.
        if (random() % 6 == 0) {
            const InputId id = ids[random() % ids.size()];
            if (held.contains(id)) {
                held.remove(id);
            } else {
                held.insert(id);
            }
        }
        if (random() % 97 == 0) typed.push_back(typeable[random() % typeable.size()]);
        std::vector<std::uint8_t> typed_b = typed;
        main::slv_tick_input(*a.machine, held, bindings, typed);
        main::slv_tick_input(*b.machine, held, bindings, typed_b);
        const auto ra = a.machine->run_frame(a.program, a.host);
        ASSERT_TRUE(ra) << "frame " << f << ": " << ra.error();
        const auto rb = b.machine->run_frame(b.program, b.host);
        ASSERT_TRUE(rb) << "frame " << f << " of the copy: " << rb.error();
        // The loop writes out a handed score block and drops it.
        a.program.scores_out.reset();
        b.program.scores_out.reset();
        ++seen_states[static_cast<std::size_t>(a.program.flow.kind) % seen_states.size()];
        if ((f + 1) % compare_every == 0) {
            ASSERT_TRUE(*a.machine == *b.machine) << "the machines differ after frame " << f;
            ASSERT_TRUE(a.program == b.program) << "the programs differ after frame " << f;
            ++compared;
        }
    }
    EXPECT_EQ(compared, frames / compare_every);
    // The stretch went through play, deaths and the end of games, not one screen.
    for (const engine_c::FlowKind k :
         {engine_c::FlowKind::MainLoop, engine_c::FlowKind::DeathJump, engine_c::FlowKind::GameOver,
          engine_c::FlowKind::Title, engine_c::FlowKind::StageStart}) {
        EXPECT_GT(seen_states[static_cast<std::size_t>(k) % seen_states.size()], 0)
            << "state " << static_cast<int>(k);
    }
}

}  // namespace
