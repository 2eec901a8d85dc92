// A whole game of the test edition through the main program, the scheduler and the interrupt
// ports: intro, title, a stage lost life by life until the game is over, a long name entry,
// the stored high scores and the way back to the title; and a copy stepped beside its
// original.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/flow_addr.hpp"
#include "edition.hpp"
#include "edition_input.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

using namespace flow_addr;

namespace {

using namespace slv_kit::input;
constexpr std::uint8_t return_key = 13;

struct EditionGame {
    std::unique_ptr<EngineCMachine> m =
        std::make_unique<EngineCMachine>(std::move(*EngineCMachine::build(slv_kit::play_image())));
    MainProgram p = MainProgram::begin(*m, std::nullopt);
    EngineCDefaultHost host;
    std::vector<FlowKind> states;  // each change of state, subroutine states left out
    int frame = 0;

    // One frame with the joystick as given; the states it passed are noted.
    bool step(std::uint8_t joystick) {
        m->joystick = joystick;
        const auto result = m->run_frame(p, host);
        ++frame;
        const FlowKind k = p.flow.kind;
        const bool sub = k == FlowKind::ScreenReset || k == FlowKind::Swap ||
                         k == FlowKind::SwapEnd || k == FlowKind::Level ||
                         k == FlowKind::PowerSprites || k == FlowKind::DeathJump;
        if (!sub && (states.empty() || states.back() != k)) states.push_back(k);
        EXPECT_TRUE(result) << "frame " << frame << ": " << result.error();
        return result.has_value();
    }
    // Fire pressed for one frame in every 50, as a player pressing at the prompts.
    std::uint8_t prompts() const { return frame % 50 == 10 ? fire : released; }
    bool run_until(FlowKind kind, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (p.flow.kind == kind) return true;
            if (!step(prompts())) return false;
        }
        return p.flow.kind == kind;
    }
};

int count(const std::vector<FlowKind>& states, FlowKind kind) {
    int n = 0;
    for (const auto k : states) n += k == kind ? 1 : 0;
    return n;
}

TEST(EditionRun, AGameFromTheIntroToTheHighScoresAndBackToTheTitle) {
    EditionGame run;
    const std::vector<std::uint8_t> image = slv_kit::play_image();
    ASSERT_TRUE(run.run_until(FlowKind::Entry, 4000));
    // Intro, title, the new game, then six lives lost: the five of the title and the last.
    EXPECT_EQ(run.states[0], FlowKind::Intro);
    EXPECT_EQ(run.states[1], FlowKind::Title);
    EXPECT_EQ(count(run.states, FlowKind::DeathDelayed), 6);
    EXPECT_EQ(count(run.states, FlowKind::DeathLife), 6);
    EXPECT_EQ(count(run.states, FlowKind::MainLoop), 6);
    EXPECT_EQ(run.states.back(), FlowKind::Entry);
    EXPECT_EQ(run.states[run.states.size() - 2], FlowKind::GameOver);
    EXPECT_EQ(run.m->ram(0x1d10), 0xad);  // the intro is not shown again
    EXPECT_EQ(run.m->ram(lives_00fb), 0x99);
    EXPECT_FALSE(run.p.scores_out);

    // A long name entry with the stick moved round and round stays in the entry.
    constexpr std::uint8_t moves[] = {0xfe, 0xff, 0xfd, 0xff, 0xf7, 0xff, 0xfb, 0xff};
    for (int i = 0; i < 2500; ++i) {
        ASSERT_TRUE(run.step(moves[(i / 3) % 8]));
        ASSERT_EQ(run.p.flow.kind, FlowKind::Entry);
        ASSERT_LE(run.m->ram(entry_cursor_0048), 10);
    }
    for (const std::uint8_t c : {std::uint8_t{'Z'}, return_key}) run.m->byte_queue.push_back(c);
    for (int i = 0; i < 200 && !(run.p.flow == flow_at(FlowKind::GameOver, 7)); ++i) {
        ASSERT_TRUE(run.step(released));
    }
    ASSERT_EQ(run.p.flow, flow_at(FlowKind::GameOver, 7));
    EXPECT_FALSE(run.p.scores_out);

    // Up keeps the table: the block is handed out, then the title comes back.
    ASSERT_TRUE(run.step(up));
    ASSERT_TRUE(run.p.scores_out);
    const auto& out = *run.p.scores_out;
    ASSERT_EQ(out.size(), 150u);
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(out[static_cast<std::size_t>(i)],
                  run.m->ram(static_cast<morvi::Addr>(score_block_5192 + i)));
    }
    EXPECT_FALSE(std::equal(out.begin(), out.end(), image.begin() + 0x5192));
    run.p.scores_out.reset();
    ASSERT_TRUE(run.run_until(FlowKind::Title, 200));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(run.step(released));
    EXPECT_EQ(run.p.flow, flow_at(FlowKind::Title, 9));
    EXPECT_EQ(count(run.states, FlowKind::Intro), 1);
}

// A player who types in play (the action keys type their letters too) and then a name: the
// name holds only what was typed in the entry, and RETURN ends it.
TEST(EditionRun, KeysTypedInPlayDoNotReachTheNameEntry) {
    EditionGame run;
    for (int i = 0; i < 4000 && run.p.flow.kind != FlowKind::Entry; ++i) {
        if (i % 20 == 0) {
            run.m->byte_queue.insert(run.m->byte_queue.end(), {'X', ' ', 'D'});
        }
        ASSERT_TRUE(run.step(run.prompts()));
    }
    ASSERT_EQ(run.p.flow.kind, FlowKind::Entry);
    run.m->byte_queue.insert(run.m->byte_queue.end(), {'A', 'B', return_key});
    for (int i = 0; i < 200 && !(run.p.flow == flow_at(FlowKind::GameOver, 7)); ++i) {
        ASSERT_TRUE(run.step(released));
    }
    ASSERT_EQ(run.p.flow, flow_at(FlowKind::GameOver, 7));
    // The name went into a table: entry bytes 6-18 are the cells from $CBD6 on, the entry
    // line's space and then the name's places, the first typed character in the first.
    const auto holds_name = [&run](morvi::Addr table) {
        for (int e = 0; e < 5; ++e) {
            const auto entry = static_cast<morvi::Addr>(table + 25 * e);
            const auto at = [&](int i) { return run.m->ram(static_cast<morvi::Addr>(entry + i)); };
            if (at(6) == 0x20 && at(7) == 1 && at(8) == 2 && at(9) == 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(holds_name(0x5192) || holds_name(0x523e));
    EXPECT_TRUE(run.m->byte_queue.empty());
}

TEST(EditionRun, ASavedGameWithBothPlayersOutStopsAFrameAtTheFirstLostLife) {
    EditionGame run;
    run.p = MainProgram::begin(*run.m, slv_kit::scores_with_both_players_out());
    std::optional<std::string> stopped;
    for (int i = 0; i < 4000 && !stopped; ++i) {
        run.m->joystick = run.prompts();
        if (auto r = run.m->run_frame(run.p, run.host); !r) stopped = r.error();
        ++run.frame;
    }
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->starts_with("a player switch with both players out")) << *stopped;
    EXPECT_EQ(run.m->ram(saved_flag_5210), 0);  // the saved game was taken up
}

TEST(EditionRun, ACopyOfTheEngineSteppedBesideItsOriginalStaysEqual) {
    EditionGame run;
    ASSERT_TRUE(run.run_until(FlowKind::MainLoop, 1000));
    auto copy_m = std::make_unique<EngineCMachine>(*run.m);
    MainProgram copy_p = run.p;
    EngineCDefaultHost copy_host;
    for (int i = 0; i < 400; ++i) {
        const std::uint8_t j = run.prompts();
        ASSERT_TRUE(run.step(j));
        copy_m->joystick = j;
        ASSERT_TRUE(copy_m->run_frame(copy_p, copy_host));
        ASSERT_TRUE(*copy_m == *run.m) << "frame " << i;
        ASSERT_TRUE(copy_p == run.p) << "frame " << i;
    }
    // The stretch covered a death, not only play.
    EXPECT_GE(count(run.states, FlowKind::DeathLife), 1);
}

}  // namespace

}  // namespace engine_c
