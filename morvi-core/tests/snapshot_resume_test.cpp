// Continuing a saved game: the states that play leaves pass the checks, and a state whose lists,
// counters or main-line step were changed by hand is either refused or runs on without a fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/snapshot.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

// The largest 64-bit value, written into counters, indexes and step positions as the farthest
// value from anything play leaves there.
constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();
constexpr int frames_after_continue = 300;

// A player who walks right, jumps now and then, fires and uses the item key.
FrameInput scripted(std::uint64_t n) {
    FrameInput in;
    // Input repeats in cycles of the frame number. Frames 0 to 199 of each 256 hold right, 220 to
    // 255 hold left, and 200 to 219 hold neither. Jump is held for the first 12 of each 64, fire
    // for 3 of each 90, and item only when n % 150 is 7. For n = 7 this gives right, jump and item
    // together.
    in.right = n % 256 < 200 ? 1 : 0;
    in.left = n % 256 >= 220 ? 1 : 0;
    in.jump = n % 64 < 12 ? 1 : 0;
    in.fire = n % 90 < 3 ? 1 : 0;
    in.item = n % 150 == 7 ? 1 : 0;
    return in;
}

// The test game's first stage, started as a new game starts it.
GameState new_game() {
    // The test game is installed on every call before the stage is built, so each test starts from
    // the same game.
    testkit::install_game(testkit::TestGame());
    return GameState::new_at_stage(1);
}

// The state as a continue gives it back: written, read and checked like a saved game's body.
morvi::Result<GameState> continued(const GameState& s) {
    // Follows the continue path in order: write, read the body back, then the run checks and the
    // image-table checks. The first step that fails ends it with that step's error, so a passing
    // result is a state that went through all four.
    const auto text = snapshot::write_game_state(s);
    if (!text) return morvi::fail(text.error());
    auto back = snapshot::read_game_state_body(*text);
    // A read error is already a Result of the state's type and is returned unchanged.
    if (!back) return back;
    if (auto ok = snapshot::check_runnable(*back); !ok) return morvi::fail(ok.error());
    if (auto ok = snapshot::check_image_tables(*back); !ok) return morvi::fail(ok.error());
    return back;
}

// Every 15th frame of 900 (frames 0, 15, ..., 885, sixty in all) sends the current state through
// the continue path. The check comes before the step, so frame 0 checks the fresh stage start, and
// the first failure stops the test.
TEST(ContinueChecks, EveryStateOfPlayPasses) {
    auto s = new_game();
    for (std::uint64_t n = 0; n < 900; ++n) {
        if (n % 15 == 0) {
            SCOPED_TRACE(testing::Message() << "frame " << n);
            const auto back = continued(s);
            ASSERT_TRUE(back) << back.error();
        }
        s.step(scripted(n));
    }
}

using CraftChange = std::function<void(GameState&)>;

// One hand-made change: `what` names it in the failure trace, and `change` edits a copy of a
// played state.
struct Crafted {
    const char* what;
    CraftChange change;
};

// Timings filled with the edges of their types, with largest values, zeros and small numbers mixed
// into the step lists, for the cases that put them into the running or queued timings.
StageTiming odd_timing() {
    StageTiming t;
    t.post_fire = max64;
    t.banner_steps = {max64, 0, max64};
    t.tile_progress = {max64, 0, 7, max64};
    t.setup_wait = max64;
    t.clear_after = max64;
    t.vars_after = max64;
    t.banner_gap = 3;
    t.banner_cut = max64;
    t.header_cut = max64;
    t.restart_swap = 2;
    t.banner_lost = 255;
    t.sound_extra = std::numeric_limits<std::int32_t>::min();
    t.text_after = max64;
    t.text_cut = max64;
    t.end_after_copy = 255;
    t.clear_cut = 255;
    t.text_music_cut = std::numeric_limits<std::uint32_t>::max();
    t.death_late = std::numeric_limits<std::uint32_t>::max();
    t.death_step_late = 255;
    t.irq_off_frames = 5;
    return t;
}

// Values that no run leaves in these fields, each at a step where the engine reads it.
const std::vector<Crafted>& crafted_states() {
    using namespace main_line;
    // Built once on the first call and returned by reference, so both base frames of the test
    // below share these cases.
    static const std::vector<Crafted> cases = {
        // The timings of the running stage start and the queued ones.
        {"stage timing", [](GameState& s) { s.timing = odd_timing(); }},
        {"restart from post-fire with odd timing",
         [](GameState& s) {
             s.timing = odd_timing();
             // The odd timing meets a restart that begins at its post-fire step.
             s.main = Restart{restart_phase::PostFire{0}};
         }},
        {"queued restart timings",
         [](GameState& s) {
             // Three queued restart timings plus the default one, with the main line at the end of
             // a death.
             s.restart_timing.assign(3, odd_timing());
             s.default_restart_timing = odd_timing();
             s.main = DeathEnd{};
         }},
        {"banner past its steps",
         [](GameState& s) {
             // Both banner values at max64, beyond any banner step list.
             s.main = Restart{restart_phase::Banner{max64, max64}};
         }},
        {"banner at its last step",
         [](GameState& s) {
             s.timing.banner_steps = {1, 2};
             s.main = Restart{restart_phase::Banner{1, 0}};
         }},
        {"banner steps done",
         [](GameState& s) {
             s.banner_steps_done = max64;
             s.main = Restart{restart_phase::Gap{0}};
         }},
        {"set-up past its drawing",
         [](GameState& s) {
             s.timing.tile_progress = {5, 9000, max64};
             s.tile_half = max64;
             s.main = Restart{restart_phase::Setup{max64}};
         }},
        {"set-up drawing",
         [](GameState& s) {
             s.timing.tile_progress = {1, 1, 2000, 1};
             s.tile_half = 0;
             s.main = Restart{restart_phase::Setup{2}};
         }},
        {"gap and swap", [](GameState& s) { s.main = Restart{restart_phase::Swap{1}}; }},
        {"sync", [](GameState& s) { s.main = Restart{restart_phase::Sync{}}; }},
        // The death.
        {"death arc index",
         [](GameState& s) {
             s.main = DeathArc{death_arc_phase::Rise{}, max64, false};
         }},
        {"death arc falling",
         [](GameState& s) {
             s.main = DeathArc{death_arc_phase::Fall{}, max64, true};
         }},
        {"death arc drop",
         [](GameState& s) {
             s.main = DeathArc{death_arc_phase::Drop{}, 7, false};
         }},
        {"death wait",
         [](GameState& s) {
             s.main = DeathArc{death_arc_phase::Wait{std::numeric_limits<std::uint32_t>::max()}, 0,
                               false};
         }},
        {"death late",
         [](GameState& s) {
             s.timing.death_late = 0;
             s.main = DeathLate{};
         }},
        {"death kind",
         [](GameState& s) {
             s.death_kind_157f = 255;
             s.lives_c64 = 255;
             s.main = DeathEnd{};
         }},
        // The time-out and the ending.
        {"time-out steps",
         [](GameState& s) {
             // Two time-out timings with empty step lists, while the phase carries a pair at
             // max64.
             s.timeout_timing.assign(2, TimeoutTiming{{}});
             s.main = Timeout{std::pair<std::uint64_t, std::uint64_t>{max64, max64}};
         }},
        {"time-out entry",
         [](GameState& s) {
             s.timeout_timing.assign(1, TimeoutTiming{{max64, 0, max64}});
             s.main = Timeout{std::nullopt};
         }},
        {"ending",
         [](GameState& s) {
             s.main = Ending{std::pair<std::uint64_t, std::uint64_t>{max64, max64}};
         }},
        {"ending entry", [](GameState& s) { s.main = Ending{std::nullopt}; }},
        // The warp.
        {"warp banner",
         [](GameState& s) {
             s.warp_timing.assign(1, WarpTiming{0, 0, {max64, 3}});
             s.main = Warp{warp_phase::Banner{max64, max64}};
         }},
        {"warp wait",
         [](GameState& s) {
             s.warp_timing.assign(1, WarpTiming{0, 0, {}});
             s.warp_stage_id = 255;
             s.main = Warp{warp_phase::Wait{0}};
         }},
        {"warp to banner", [](GameState& s) { s.main = Warp{warp_phase::ToBanner{max64}}; }},
        // The stage exit.
        {"exit count",
         [](GameState& s) {
             ExitTiming e;
             // The bonus budget and carry sit at opposite 32-bit edges, with the accumulator at
             // the 32-bit maximum and no banner steps.
             e.bonus_budget = std::numeric_limits<std::int32_t>::min();
             e.bonus_carry = std::numeric_limits<std::int32_t>::max();
             e.banner_steps = {};
             s.exit_timing.assign(1, e);
             s.exit_acc = std::numeric_limits<std::int32_t>::max();
             s.exit_sub = 255;
             s.main = StageExit{exit_phase::Count{max64}};
         }},
        {"exit cleared",
         [](GameState& s) {
             ExitTiming e;
             e.bonus_budget = std::numeric_limits<std::int32_t>::max();
             s.exit_timing.assign(1, e);
             s.exit_acc = std::numeric_limits<std::int32_t>::min();
             s.main = StageExit{exit_phase::Cleared{}};
         }},
        {"exit banner",
         [](GameState& s) {
             s.main = StageExit{exit_phase::Banner{max64, max64}};
         }},
        {"exit final", [](GameState& s) { s.main = StageExit{exit_phase::Final{max64}}; }},
        {"exit bonus", [](GameState& s) { s.main = StageExit{exit_phase::Bonus{}}; }},
        // The bonus room.
        {"bonus swap chain",
         [](GameState& s) {
             BonusTiming b;
             b.swap = {{max64, 255}, {3, 255}};
             b.ret_swap = {{max64, 255}};
             s.bonus_timing.assign(1, b);
             s.swap_state = {max64, 255, 255, 255};
             s.main = Bonus{bonus_phase::Swap{max64}};
         }},
        {"bonus swap part way",
         [](GameState& s) {
             BonusTiming b;
             // The swap position 399 sits one below the first entry's 400, and the later entries
             // at 401 and max64 follow it.
             b.swap = {{400, 255}, {401, 7}, {max64, 255}};
             s.bonus_timing.assign(1, b);
             s.swap_state = {399, 255, 255, 255};
             s.main = Bonus{bonus_phase::Swap{0}};
         }},
        {"bonus swap back",
         [](GameState& s) {
             BonusTiming b;
             b.ret_swap = {{0, 255}, {max64, 0}};
             s.bonus_timing.assign(1, b);
             s.swap_state = {0, 3, 255, 255};
             s.main = Bonus{bonus_phase::Swap{1, true}};
         }},
        {"bonus syncs", [](GameState& s) { s.main = Bonus{bonus_phase::FinSync{}}; }},
        {"bonus phases", [](GameState& s) { s.main = Bonus{bonus_phase::Decomp{max64}}; }},
        {"bonus return", [](GameState& s) { s.main = Bonus{bonus_phase::DecompBack{max64}}; }},
        {"bonus fin", [](GameState& s) { s.main = Bonus{bonus_phase::Fin{max64}}; }},
        {"bonus rise", [](GameState& s) { s.main = Bonus{bonus_phase::Rise{}}; }},
        {"bonus prep", [](GameState& s) { s.main = Bonus{bonus_phase::Prep{}}; }},
        {"bonus slot wait", [](GameState& s) { s.main = Bonus{bonus_phase::SlotWait{}}; }},
        // The sprite swap.
        {"sprite swap past its plan",
         [](GameState& s) {
             // The position max64 with an empty plan of steps.
             s.main = SpriteSwap{max64, SpriteSwapTiming{{}, 0xff}};
         }},
        {"sprite swap targets",
         [](GameState& s) {
             s.swap_iters = max64;
             s.main = SpriteSwap{0, SpriteSwapTiming{{0, max64, 6000, 1}, 0xaa}};
         }},
        {"sprite swap progress",
         [](GameState& s) {
             s.swap_iters = 9000;
             // Leaves the main line as the base state had it and only sets the swap counters,
             // timings and a pending redraw.
             s.swap_timing.assign(2, SpriteSwapTiming{{0, 1, 2}, std::nullopt});
             s.redraw_pending = 1;
         }},
        // Counters of the frame.
        {"interrupt frames off", [](GameState& s) { s.irq_off_left = max64; }},
        {"screen copy budgets",
         [](GameState& s) {
             // The largest 16-bit value for both scroll splits, with no copy done yet and a column
             // scroll pending.
             s.scroll_split = 65535;
             s.scroll_split_tiles = 65535;
             s.scroll_copy_done = 0;
             s.column_scroll_pending = true;
         }},
        {"deferred stores",
         [](GameState& s) {
             s.store_budget = max64;
             // Three deferred stores at max64 beside a store budget at max64.
             s.store_log = std::vector<DeferredStore>(3, DeferredStore{true, max64, 1});
         }},
        {"sound requests",
         [](GameState& s) {
             // Four sound requests with the largest byte and 64-bit values, beside deferred music
             // and a track number of 255.
             s.sound_requests.assign(4, MusicRequest{255, max64});
             s.music_deferred = 255;
             s.music_track_1527 = 255;
         }},
        {"main-line gap", [](GameState& s) { s.main_gap = 255; }},
        {"spawn variant", [](GameState& s) { s.spawn_variant = 255; }},
        {"player save",
         [](GameState& s) {
             s.player_save.fill(255);
             s.two_players = true;
         }},
        // The widescreen side columns.
        {"side columns",
         [](GameState& s) {
             s.wide_k = 255;
             // The left store holds three rows while its colour store is empty and the right side
             // has four, so the side lists disagree in length.
             s.wide_left.assign(3, std::array<std::uint8_t, 20>{});
             s.wide_left_colour.clear();
             s.wide_right.assign(4, std::array<std::uint8_t, 4>{255, 255, 255, 255});
         }},
        {"side columns without store",
         [](GameState& s) {
             s.wide_k = 12;
             s.wide_left.clear();
             // The reverse case: no left store but fifty colour rows, with a width of 12.
             s.wide_left_colour.assign(50, std::array<std::uint8_t, 20>{});
         }},
    };
    return cases;
}

// The frames of play after which the changes are tried: the first stage start, and play.
constexpr int base_frames[] = {2, 400};

// For each base frame, the game is replayed from a new start and every crafted change goes onto a
// copy. A state that the continue path refuses counts as passing; one it accepts must run 300
// frames without an exception.
TEST(ContinueChecks, CraftedStatesAreRefusedOrRunOnSafely) {
    for (const int at : base_frames) {
        auto base = new_game();
        for (int n = 0; n < at; ++n) base.step(scripted(static_cast<std::uint64_t>(n)));
        for (const auto& c : crafted_states()) {
            SCOPED_TRACE(testing::Message() << c.what << " after frame " << at);
            // A fresh copy for each case, so changes never pile up on the base.
            GameState s = base;
            c.change(s);
            auto back = continued(s);
            if (!back) continue;
            EXPECT_NO_THROW({
                for (int n = 0; n < frames_after_continue; ++n) {
                    // Input restarts at frame 0 of the script, not where the base's play stopped.
                    back->step(scripted(static_cast<std::uint64_t>(n)));
                }
            });
        }
    }
}

using json = nlohmann::ordered_json;

// The numbers that a crafted file would try first: the edges of each integer width.
constexpr std::int64_t edge_values[] = {0,     1,   2,    7,          8,          127,
                                        128,   255, 256,  1600,       5120,       65535,
                                        65536, -1,  -128, 2147483647, 4294967295, -2147483648};

// Changes one value somewhere inside `value`: a number to an edge or a random one, a flag
// flipped, or a list emptied, shortened or lengthened.
void mutate(json& value, std::mt19937_64& random) {
    // Descends from the root: at each non-empty object or array it goes into a random child three
    // times out of four. The change may therefore land on a nested leaf or on a whole list.
    // Strings, nulls and objects where it stops are left unchanged.
    json* at = &value;
    while (at->is_structured() && !at->empty() && random() % 4 != 0) {
        auto it = at->begin();
        std::advance(it, static_cast<long>(random() % at->size()));
        at = &*it;
    }
    if (at->is_number()) {
        // One time in eight the largest 64-bit value, one in eight a number below 4096, otherwise
        // one of the edge values.
        const auto pick = random() % 8;
        if (pick == 0) {
            *at = max64;
        } else if (pick == 1) {
            *at = random() % 4096;
        } else {
            *at = edge_values[random() % std::size(edge_values)];
        }
    } else if (at->is_boolean()) {
        *at = !at->get<bool>();
    } else if (at->is_array()) {
        // A third of the time the list is emptied, a third of the time it loses its last element,
        // and otherwise its last element is added three more times. An empty list stays as it is.
        const auto pick = random() % 3;
        if (pick == 0) {
            at->clear();
        } else if (pick == 1 && !at->empty()) {
            at->erase(at->size() - 1);
        } else if (!at->empty()) {
            // The last element is copied first, because back() returns a reference that push_back
            // may leave dangling when the array grows.
            const json last = at->back();
            for (int i = 0; i < 3; ++i) at->push_back(last);
        }
    }
}

// Saved states with a few values changed at random, each read, checked and, when it passes,
// run on: none may end in an internal error (a memory fault would end the whole test).
TEST(ContinueChecks, RandomlyChangedStatesAreRefusedOrRunOnSafely) {
    // 240 changed states, each run for 120 frames if it passes the checks.
    constexpr int mutants = 240;
    constexpr int frames = 120;
    std::vector<json> bases;
    auto game = new_game();
    for (std::uint64_t n = 0; n < 700; ++n) {
        // Saves at frames 1, 176, 351 and 526, giving four base trees in object form.
        if (n % 175 == 1) bases.push_back(json::parse(*snapshot::write_game_state(game)));
        game.step(scripted(n));
    }
    // A fixed seed, so every run builds the same mutants.
    std::mt19937_64 random(59);
    for (int m = 0; m < mutants; ++m) {
        // Mutant m starts from base m % 4, so the four bases take turns.
        json tree = bases[static_cast<std::size_t>(m) % bases.size()];
        std::string changed;
        // Changes one to three top-level fields, chosen with repeats allowed; their keys are kept
        // for the trace.
        for (auto count = 1 + random() % 3; count > 0; --count) {
            auto field = tree.begin();
            std::advance(field, static_cast<long>(random() % tree.size()));
            changed += field.key() + " ";
            mutate(field.value(), random);
        }
        auto state = snapshot::read_game_state_body(tree.dump());
        // A state refused by the reader or by either check is skipped, as the continue path would
        // refuse it.
        if (!state || !snapshot::check_runnable(*state) || !snapshot::check_image_tables(*state)) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "mutant " << m << ": " << changed);
        EXPECT_NO_THROW({
            for (int n = 0; n < frames; ++n) state->step(scripted(static_cast<std::uint64_t>(n)));
        });
    }
}

}  // namespace
