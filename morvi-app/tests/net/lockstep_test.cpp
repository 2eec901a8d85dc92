// Lockstep play: the jitter buffer's gate, the same-time and take-turns steps with their pause
// messages, inputs and hashes, the comparison of hashes, and the state hash itself.
#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <vector>

#include "morvi/app/net.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/store.hpp"
#include "net/games.hpp"
#include "net/session_fixture.hpp"

namespace {

using session_fixture::connected;
using session_fixture::sent_so_far;
using session_fixture::sync_bytes;
using Bytes = std::vector<std::uint8_t>;

// One tick of the gate: inputs queued and input messages parsed since the last step, and how
// many remote steps the gate allows.
struct GateTick {
    // Length of the remote input queue handed to due_remote_inputs on this tick.
    std::size_t queued;
    // Written into inputs_since_step before the call, as if that many input messages had been
    // parsed. The call must reset it to zero.
    std::uint32_t seen;
    // The number of remote steps due_remote_inputs is expected to return for this tick.
    std::uint32_t due;
};

// Builds runs of identical ticks, such as a stretch of empty ticks, so a case can be written as a
// sum of runs.
std::vector<GateTick> repeat(GateTick tick, std::size_t times) {
    return std::vector<GateTick>(times, tick);
}

// Appends b to a copy of a, so the case lists below can be joined with + without changing the
// parts.
std::vector<GateTick> operator+(std::vector<GateTick> a, const std::vector<GateTick>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each case drives a fresh NetSession through its ticks, checks each tick's due count, then checks
// the final jitter_target and buffering. The expected targets mark the boundaries. Inputs ready at
// once end at 2. After five empty ticks the target ends at 3. A gap of exactly 25 empty ticks in
// play deepens the target, but 26 does not.
TEST(NetJitterBuffer, GateFollowsTheQueue) {
    struct Case {
        const char* name;
        std::vector<GateTick> ticks;
        std::uint32_t target;
        bool buffering;
        // Preset for quiet_frames. When it is nonzero, the case checks that the count is still the
        // same afterwards.
        std::uint32_t start_quiet = 0;
    };
    // One tick that releases a step. Cases start with it so the part under test runs on a session
    // already past its first buffering.
    const std::vector<GateTick> playing{{3, 3, 1}};  // a new session that is under way
    const Case cases[] = {
        {"three queued at the first tick", {{3, 3, 1}}, 2, false},
        {"five empty ticks then two queued",
         repeat({0, 0, 0}, 5) + std::vector<GateTick>{{2, 2, 1}}, 3, false},
        {"empty for 30 ticks, the other player paused",
         repeat({0, 0, 0}, 30) + std::vector<GateTick>{{1, 1, 0}, {2, 1, 1}}, 2, false},
        {"one queued and ten quiet ticks",
         std::vector<GateTick>{{1, 1, 0}} + repeat({1, 0, 0}, 9) + std::vector<GateTick>{{1, 0, 1}},
         2, false},
        {"thirteen queued catch up, twelve do not",
         playing + std::vector<GateTick>{{13, 1, 2}, {12, 1, 1}}, 2, false},
        {"an empty tick in play starts buffering again", playing + repeat({0, 0, 0}, 1), 2, true},
        {"empty for exactly 25 ticks deepens",
         playing + repeat({0, 0, 0}, 25) + std::vector<GateTick>{{2, 2, 1}}, 3, false},
        {"empty for 26 ticks does not",
         playing + repeat({0, 0, 0}, 26) + std::vector<GateTick>{{2, 2, 1}}, 2, false},
        {"short of the target it waits",
         playing + repeat({0, 0, 0}, 3) + std::vector<GateTick>{{1, 1, 0}, {2, 1, 1}}, 3, false},
        {"the depth stops at 8",
         [] {
             // Nine rounds, each an empty tick followed by nine queued inputs. The expected target
             // of 8 shows the depth does not grow past 8.
             std::vector<GateTick> t;
             for (int i = 0; i < 9; ++i) t = t + std::vector<GateTick>{{0, 0, 0}, {9, 9, 1}};
             return t;
         }(),
         8, false},
        {"quiet ticks saturate", {{1, 0, 1}}, 2, false, std::numeric_limits<std::uint32_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetSession s;
        // Only the saturating case sets this. Starting at the uint32 maximum, one more quiet tick
        // must leave the count there instead of wrapping to zero.
        s.quiet_frames = c.start_quiet;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "tick " << i);
            s.inputs_since_step = c.ticks[i].seen;
            // due_remote_inputs reads both the queue length passed in and the preset
            // inputs_since_step.
            EXPECT_EQ(s.due_remote_inputs(c.ticks[i].queued), c.ticks[i].due);
            EXPECT_EQ(s.inputs_since_step, 0u);
        }
        EXPECT_EQ(s.jitter_target, c.target);
        EXPECT_EQ(s.buffering, c.buffering);
        // Any other case starts from zero, and its quiet count is not checked.
        if (c.start_quiet != 0) {
            EXPECT_EQ(s.quiet_frames, c.start_quiet);
        }
    }
}

class NetLockstep : public testing::Test {
protected:
    // Runs before every lockstep test, before the net_games helpers build their states.
    void SetUp() override { testkit::install_game(); }

    // Feeds each byte through net::unpack_input, the path the other player's bytes take. The
    // result is what a game that consumed those inputs must equal. The argument is a copy, so the
    // caller's state is untouched.
    static GameState stepped(GameState game, const Bytes& inputs) {
        for (const std::uint8_t b : inputs) game.step(net::unpack_input(b));
        return game;
    }
};

// The own game takes the input as the other machine sees it: only the seven flags that travel.
TEST_F(NetLockstep, SameTimeSendsEachOwnFrameAndAHashEvery64) {
    auto c = connected();
    ASSERT_TRUE(c);
    NetSession& s = c->session;
    GameState own = net_games::same_time_game(0);
    GameState copy = net_games::same_time_game(1);
    const GameState copy_before = copy;
    GameState reference = own;

    FrameInput input;
    // Five flags are set, yet the expected byte below is 0x02. Only part of a FrameInput survives
    // packing. The jump flag adds 0x08, giving 0x0a on every 16th frame.
    input.right = input.up = input.start = input.next_stage = input.toggle_god_mode = 1;
    Bytes expected;
    for (int frame = 1; frame <= 64; ++frame) {
        input.jump = frame % 16 == 0 ? 1 : 0;
        const std::uint8_t byte = input.jump ? 0x0a : 0x02;
        s.step_same_time(own, copy, input, false);
        // The reference steps on the unpacked byte. Equality with own therefore proves the own
        // game ran on the packed input, not on the raw FrameInput.
        reference.step(net::unpack_input(byte));
        // Each own frame goes out as message 1 followed by the packed byte.
        expected.insert(expected.end(), {1, byte});
    }
    // After frame 64 a sync message follows, carrying frame 64 and the hash of the own game.
    const auto sync = sync_bytes(64, net::state_hash(own));
    expected.insert(expected.end(), sync.begin(), sync.end());

    EXPECT_EQ(sent_so_far(*c), expected);
    EXPECT_EQ(s.local_frame, 64u);
    EXPECT_TRUE(own == reference);
    EXPECT_TRUE(copy == copy_before);  // nothing came from the other player
    // The own hash is sent but not kept. The kept list is filled from the copy, as the next test
    // shows.
    EXPECT_TRUE(s.local_hashes.empty());
    EXPECT_FALSE(s.end_text);
}

// The copy takes two inputs a tick while more than 12 wait, and hashes its 64th frame.
TEST_F(NetLockstep, SameTimeCopyCatchesUpAndHashesItsFrames) {
    // A session without a link. The test only watches the copy and the hashes kept for it.
    NetSession s;
    GameState own = net_games::same_time_game(0);
    GameState copy = net_games::same_time_game(1);
    Bytes inputs;
    for (int i = 0; i < 64; ++i)
        inputs.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0x02 : 0x0a));
    const GameState expected_copy = stepped(copy, inputs);
    // All 64 inputs are queued before the first tick, so catch-up starts with 64 waiting.
    s.remote_inputs.assign(inputs.begin(), inputs.end());

    int ticks = 0;
    // The cap of 100 ticks stops the loop if the copy never reaches frame 64.
    while (s.remote_frame < 64 && ticks < 100) {
        s.step_same_time(own, copy, FrameInput{}, false);
        ++ticks;
    }
    // 52 inputs two at a time while more than 12 wait, then the last 12 one at a time.
    EXPECT_EQ(ticks, 26 + 12);
    EXPECT_TRUE(copy == expected_copy);
    // Exactly one entry, for frame 64, holding the hash of the copy that consumed all 64 inputs.
    ASSERT_EQ(s.local_hashes.size(), 1u);
    EXPECT_EQ(s.local_hashes.front(), (FrameHash{64, net::state_hash(expected_copy)}));
}

// Paused, the own game stands still and says so once; the copy follows the other player on.
TEST_F(NetLockstep, SameTimePauseHoldsTheOwnGameOnly) {
    auto c = connected();
    ASSERT_TRUE(c);
    NetSession& s = c->session;
    // With buffering off, the three queued inputs are released without waiting for the gate to
    // fill.
    s.buffering = false;
    GameState own = net_games::same_time_game(0);
    GameState copy = net_games::same_time_game(1);
    const GameState own_before = own;
    s.remote_inputs.assign({0x02, 0x02, 0x02});
    FrameInput right;
    right.right = 1;

    // Two paused ticks send the pause message 4,1 only once, and the own frame counter stays at 0.
    s.step_same_time(own, copy, right, true);
    s.step_same_time(own, copy, right, true);
    EXPECT_TRUE(own == own_before);
    EXPECT_TRUE(s.own_paused);
    EXPECT_EQ(s.local_frame, 0u);
    // The copy still advanced one input per tick while the own game was paused.
    EXPECT_EQ(s.remote_frame, 2u);
    EXPECT_EQ(sent_so_far(*c), (Bytes{4, 1}));

    // Unpausing sends 4,0 and then, in the same tick, the frame's own input 1,0x02.
    s.step_same_time(own, copy, right, false);
    EXPECT_FALSE(s.own_paused);
    EXPECT_EQ(sent_so_far(*c), (Bytes{4, 0, 1, 0x02}));
    EXPECT_EQ(s.local_frame, 1u);
}

// A finished own game has nothing to hold: pausing clears an earlier pause or says nothing.
TEST_F(NetLockstep, SameTimePauseOfAFinishedGame) {
    struct Case {
        bool was_paused;
        Bytes sent;
    };
    // A pause of a finished game sends nothing. An earlier pause is cleared with 4,0.
    const Case cases[] = {{false, {}}, {true, {4, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.was_paused ? "was paused" : "was not paused");
        auto link = connected();
        ASSERT_TRUE(link);
        NetSession& s = link->session;
        s.own_paused = c.was_paused;
        GameState own = net_games::same_time_game(0);
        // game_over set, so neither the paused nor the unpaused tick may step it.
        own.game_over = true;
        GameState copy = net_games::same_time_game(1);
        const GameState own_before = own;
        s.step_same_time(own, copy, FrameInput{}, true);
        s.step_same_time(own, copy, FrameInput{}, false);  // not stepped either: it is over
        EXPECT_FALSE(s.own_paused);
        EXPECT_TRUE(own == own_before);
        EXPECT_EQ(sent_so_far(*link), c.sent);
    }
}

// An ended session only polls: no game moves, nothing is sent.
TEST_F(NetLockstep, AnEndedSessionStepsNothing) {
    auto c = connected();
    ASSERT_TRUE(c);
    NetSession& s = c->session;
    // Any end_text marks the session as ended. Here it is the out-of-sync text.
    s.end_text = std::string(net::games_out_of_sync);
    // The 20 queued inputs must still be queued afterwards, so an ended session takes nothing from
    // the queue.
    s.remote_inputs.assign(20, 0x02);
    GameState own = net_games::same_time_game(0);
    GameState copy = net_games::same_time_game(1);
    GameState game = net_games::take_turns_game();
    const GameState own_before = own, copy_before = copy, game_before = game;
    s.step_same_time(own, copy, FrameInput{}, false);
    s.step_take_turns(game, FrameInput{}, false);
    EXPECT_TRUE(own == own_before && copy == copy_before && game == game_before);
    EXPECT_EQ(s.remote_inputs.size(), 20u);
    EXPECT_EQ(sent_so_far(*c), Bytes{});
}

// The one frame of a two-player game after which the other player's turn begins, and the byte
// that led there (giving up costs the life).
struct TurnChange {
    // The state one step before the turn passes from player 0.
    GameState before;
    std::uint8_t byte;
};

// Steps copies of a take-turns game with the give-up byte until a step changes the player, then
// returns the state before that step. After 5000 frames without a change it records a failure and
// returns the last state.
TurnChange frame_before_turn_change() {
    constexpr std::uint8_t give_up = 0x40;
    GameState game = net_games::take_turns_game();
    for (int frame = 0; frame < 5000; ++frame) {
        // Stepping a copy keeps game at the state before the change once it is found.
        GameState next = game;
        next.step(net::unpack_input(give_up));
        if (next.player != game.player) return {game, give_up};
        game = std::move(next);
    }
    ADD_FAILURE() << "the turn never changed";
    return {game, give_up};
}

// Thirteen inputs queued in the other player's turn: two steps, unless the first one hands the
// turn over.
TEST_F(NetLockstep, TakeTurnsCatchUpStopsAtTheTurnChange) {
    const TurnChange change = frame_before_turn_change();
    ASSERT_EQ(change.before.player, 0);
    struct Case {
        const char* name;
        GameState game;
        std::uint64_t steps;
    };
    // From the state before the change, the first catch-up step hands the turn over, so only 1 of
    // the 13 inputs is taken. A fresh game takes 2.
    const Case cases[] = {{"turn changes", change.before, 1},
                          {"turn stays", net_games::take_turns_game(), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetSession s;
        // Player index 1 makes player 0's turn the other player's turn. Thirteen queued inputs is
        // more than 12, so catch-up would take two.
        s.player_index = 1;
        s.buffering = false;
        s.remote_inputs.assign(13, change.byte);
        GameState game = c.game;
        s.step_take_turns(game, FrameInput{}, false);
        EXPECT_EQ(s.remote_frame, c.steps);
        EXPECT_EQ(s.remote_inputs.size(), 13 - c.steps);
    }
}

// In the own turn the other player's queued inputs come first, even while paused; a pause in
// the other player's turn does not hold the game and is not sent.
TEST_F(NetLockstep, TakeTurnsPauseAndQueuedInputs) {
    struct Case {
        const char* name;
        std::uint8_t player_index;  // the game's active player is 0
        std::size_t queued;
        bool paused;
        std::uint64_t frames;  // frames of the game stepped
        Bytes sent;
        bool own_paused;
        bool was_paused = false;
    };
    // Traces: in the own turn with 2 queued and paused, one queued input is stepped and 4,1 is
    // still sent. In the other's turn, a pause steps a queued input and sends nothing. With an
    // earlier pause and the other's turn, 4,0 clears it.
    const Case cases[] = {
        {"own turn, queue first while paused", 0, 2, true, 1, {4, 1}, true},
        {"own turn, queue first", 0, 2, false, 1, {}, false},
        {"own turn, own input", 0, 0, false, 1, {1, 0x02}, false},
        {"own turn, paused with nothing queued", 0, 0, true, 0, {4, 1}, true},
        {"other's turn, paused", 1, 3, true, 1, {}, false},
        {"other's turn, nothing queued", 1, 0, false, 0, {}, false},
        {"the turn passed during the pause", 1, 3, true, 1, {4, 0}, false, true},
    };
    FrameInput right;
    right.right = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = connected(AF_INET, c.player_index, false);
        ASSERT_TRUE(link);
        NetSession& s = link->session;
        s.buffering = false;
        s.own_paused = c.was_paused;
        // Queued bytes are 0x08, unlike the own input right, so either can drive the game.
        s.remote_inputs.assign(c.queued, 0x08);
        GameState game = net_games::take_turns_game();
        const GameState before = game;
        s.step_take_turns(game, right, c.paused);
        EXPECT_EQ(s.remote_frame, c.frames);
        // The queue shrinks by the frames stepped, but never below empty.
        EXPECT_EQ(s.remote_inputs.size(), c.queued - std::min<std::size_t>(c.queued, c.frames));
        // The game counts as unchanged exactly when no frame was stepped.
        EXPECT_EQ(game == before, c.frames == 0);
        EXPECT_EQ(s.own_paused, c.own_paused);
        EXPECT_EQ(sent_so_far(*link), c.sent);
    }
}

// Every frame of the one game counts, whoever drove it; the 64th is hashed, kept and sent.
TEST_F(NetLockstep, TakeTurnsHashesEvery64thFrameOfTheGame) {
    auto c = connected(AF_INET, 0, false);
    ASSERT_TRUE(c);
    NetSession& s = c->session;
    GameState game = net_games::take_turns_game();
    Bytes expected;
    for (int frame = 0; frame < 64; ++frame) {
        // Four inputs queued at frame 20 drive the next four frames. Own input is sent only on
        // ticks that start with an empty queue.
        if (frame == 20) s.remote_inputs.assign(4, 0x02);  // left over from the other's turn
        const bool own = s.remote_inputs.empty();
        s.step_take_turns(game, FrameInput{}, false);
        // An empty FrameInput packs to 0x00, so each own frame sends 1,0x00.
        if (own) expected.insert(expected.end(), {1, 0x00});
    }
    // remote_frame counts every frame of the one game, including the ones the own input drove.
    EXPECT_EQ(s.remote_frame, 64u);
    const std::uint32_t hash = net::state_hash(game);
    ASSERT_EQ(s.local_hashes.size(), 1u);
    EXPECT_EQ(s.local_hashes.front(), (FrameHash{64, hash}));
    const auto sync = sync_bytes(64, hash);
    expected.insert(expected.end(), sync.begin(), sync.end());
    EXPECT_EQ(sent_so_far(*c), expected);
}

TEST(NetSyncCheck, HashesOfEqualFramesAreCompared) {
    struct Case {
        const char* name;
        std::vector<FrameHash> local, remote;
        bool out_of_sync;
        std::vector<FrameHash> local_left, remote_left;
    };
    // Traces: a received 64 with no own partner is dropped, then both 128s match and are removed.
    // In the third case the own 64 is dropped and the received 128 waits. With nothing received,
    // own entries stay to be compared later. Equal frames with different hashes end the session.
    const Case cases[] = {
        {"an older received entry is dropped", {{128, 7}}, {{64, 1}, {128, 7}}, false, {}, {}},
        {"a difference ends it, the rest is still compared",
         {{64, 1}, {128, 7}},
         {{64, 2}, {128, 7}},
         true,
         {},
         {}},
        {"an older own entry is dropped", {{64, 1}}, {{128, 7}}, false, {}, {{128, 7}}},
        {"nothing to compare with", {{64, 1}, {128, 2}}, {}, false, {{64, 1}, {128, 2}}, {}},
        {"equal frames, other hashes", {{128, 7}}, {{128, 8}}, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetSession s;
        s.local_hashes.assign(c.local.begin(), c.local.end());
        s.remote_hashes.assign(c.remote.begin(), c.remote.end());
        s.compare_hashes();
        // The end text is compared with games_out_of_sync, the text set when hashes differ.
        EXPECT_EQ(s.end_text == net::games_out_of_sync, c.out_of_sync);
        EXPECT_EQ(std::vector<FrameHash>(s.local_hashes.begin(), s.local_hashes.end()),
                  c.local_left);
        EXPECT_EQ(std::vector<FrameHash>(s.remote_hashes.begin(), s.remote_hashes.end()),
                  c.remote_left);
    }
}

// 32-bit FNV-1a: start from the offset basis, then for each byte XOR it in and multiply by the FNV
// prime. uint32 arithmetic wraps modulo 2^32.
std::uint32_t fnv1a(const Bytes& bytes) {
    std::uint32_t h = 0x811C9DC5;
    for (const std::uint8_t v : bytes) h = (h ^ v) * 0x01000193u;
    return h;
}

// Pins the test's own reference to fixed values before it serves as the oracle for state_hash.
TEST(NetStateHash, TheTestsOwnFnvMatchesKnownValues) {
    EXPECT_EQ(fnv1a({}), 0x811c9dc5u);
    EXPECT_EQ(fnv1a({'a'}), 0xe40c292cu);
    EXPECT_EQ(fnv1a({'f', 'o', 'o', 'b', 'a', 'r'}), 0xbf9cf968u);
}

// Zeroes every field the hash tests compare. engine_b is reset and wide_k is 0, so the state has
// no wide or engine-B part.
GameState zero_state() {
    GameState g;
    g.screen_ram.fill(0);
    g.color_ram.fill(0);
    g.score_bcd.fill(0);
    g.player_save.fill(0);
    g.en.col.fill(0);
    g.en.vic_frame.xy.fill(0);
    g.player = g.lives_c64 = g.scroll_fine = 0;
    g.stage = 0;
    g.wide_k = 0;
    g.engine_b.reset();
    return g;
}

TEST(NetStateHash, AZeroStateHashesAs2200ZeroBytes) {
    // A state whose read fields are all zero must hash like a fixed-length run of zero bytes.
    EXPECT_EQ(net::state_hash(zero_state()), fnv1a(Bytes(2200, 0)));
}

// A wide engine-B state, byte by byte in the order both machines read it.
TEST(NetStateHash, ReadsTheFieldsInTheirOrder) {
    GameState g = zero_state();
    for (std::size_t i = 0; i < 1000; ++i) {
        g.screen_ram[i] = static_cast<std::uint8_t>(i * 7);
        g.color_ram[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }
    g.score_bcd = {0x12, 0x34, 0x56};
    for (std::size_t i = 0; i < 16; ++i) g.player_save[i] = static_cast<std::uint8_t>(0x80 + i);
    for (std::size_t i = 0; i < 160; ++i) g.en.col[i] = static_cast<std::uint8_t>(i * 3);
    for (std::size_t i = 0; i < 17; ++i) g.en.vic_frame.xy[i] = static_cast<std::uint8_t>(200 - i);
    g.player = 1;
    g.lives_c64 = 3;
    g.scroll_fine = 5;
    g.stage = 0x1234;
    g.wide_k = 6;
    g.wide_left = {std::array<std::uint8_t, 20>{1, 2, 3}, std::array<std::uint8_t, 20>{4}};
    g.wide_left_colour = {std::array<std::uint8_t, 20>{9, 8}};
    g.wide_right = {{10, 11, 12, 13}, {14, 15, 16, 17}};
    g.engine_b.emplace();
    for (std::size_t i = 0; i < 256; ++i)
        g.engine_b->sprites.m[i] = static_cast<std::uint8_t>(255 - i);
    g.engine_b->spawn_next = 0x1122334455667788;

    // The expected stream is built field by field in the order state_hash must read them.
    Bytes bytes(g.screen_ram.begin(), g.screen_ram.end());
    bytes.insert(bytes.end(), g.color_ram.begin(), g.color_ram.end());
    bytes.insert(bytes.end(), g.score_bcd.begin(), g.score_bcd.end());
    bytes.insert(bytes.end(), g.player_save.begin(), g.player_save.end());
    bytes.insert(bytes.end(), g.en.col.begin(), g.en.col.end());
    bytes.insert(bytes.end(), g.en.vic_frame.xy.begin(), g.en.vic_frame.xy.end());
    // player, lives, fine scroll, the low byte of stage 0x1234 (0x34), then wide_k.
    bytes.insert(bytes.end(), {1, 3, 5, 0x34, 6});
    for (const auto& e : g.wide_left) bytes.insert(bytes.end(), e.begin(), e.end());
    for (const auto& e : g.wide_left_colour) bytes.insert(bytes.end(), e.begin(), e.end());
    for (const auto& e : g.wide_right) bytes.insert(bytes.end(), e.begin(), e.end());
    // For the engine-B part, the object table appears a second time with each byte XORed with
    // 0xa5.
    for (const std::uint8_t v : g.en.col) bytes.push_back(static_cast<std::uint8_t>(v ^ 0xa5));
    bytes.insert(bytes.end(), g.engine_b->sprites.m.begin(), g.engine_b->sprites.m.end());
    // The low four bytes of spawn_next 0x1122334455667788, least significant first.
    bytes.insert(bytes.end(), {0x88, 0x77, 0x66, 0x55});

    EXPECT_EQ(net::state_hash(g), fnv1a(bytes));
}

// What takes part and what does not: a change of one byte, on a wide engine-B state and on a
// plain one.
TEST(NetStateHash, OnlyTheSynchronisedFieldsCount) {
    struct Case {
        const char* name;
        void (*change)(GameState&);
        bool counts_plain, counts_wide;
    };
    const Case cases[] = {
        {"screen", [](GameState& g) { g.screen_ram[999] ^= 1; }, true, true},
        {"colour", [](GameState& g) { g.color_ram[0] ^= 1; }, true, true},
        {"score", [](GameState& g) { g.score_bcd[2] ^= 1; }, true, true},
        {"saved player", [](GameState& g) { g.player_save[15] ^= 1; }, true, true},
        {"object table", [](GameState& g) { g.en.col[159] ^= 1; }, true, true},
        {"sprite positions", [](GameState& g) { g.en.vic_frame.xy[16] ^= 1; }, true, true},
        {"player", [](GameState& g) { g.player ^= 1; }, true, true},
        {"lives", [](GameState& g) { g.lives_c64 ^= 1; }, true, true},
        {"fine scroll", [](GameState& g) { g.scroll_fine ^= 1; }, true, true},
        {"stage", [](GameState& g) { g.stage ^= 1; }, true, true},
        {"stage above its low byte", [](GameState& g) { g.stage += 256; }, false, false},
        {"wide left", [](GameState& g) { g.wide_left[0][19] ^= 1; }, false, true},
        {"wide left colour", [](GameState& g) { g.wide_left_colour[0][0] ^= 1; }, false, true},
        {"wide right", [](GameState& g) { g.wide_right[0][3] ^= 1; }, false, true},
        {"wide stage column", [](GameState& g) { g.wide_stage[0] ^= 1; }, false, false},
        {"engine-B sprites",
         [](GameState& g) {
             // The change is guarded by engine_b, so on the plain state it changes nothing. That
             // is why counts_plain is false.
             if (g.engine_b) g.engine_b->sprites.m[255] ^= 1;
         },
         false, true},
        {"engine-B spawn position",
         [](GameState& g) {
             if (g.engine_b) g.engine_b->spawn_next ^= 1;
         },
         false, true},
        {"engine-B spawn position above 32 bits",
         [](GameState& g) {
             // Bit 32 lies outside the four bytes of spawn_next that are hashed.
             if (g.engine_b) g.engine_b->spawn_next ^= std::uint64_t{1} << 32;
         },
         false, false},
        {"engine-B colours",
         [](GameState& g) {
             if (g.engine_b) g.engine_b->colours[0] ^= 1;
         },
         false, false},
        {"timer", [](GameState& g) { g.time += 1; }, false, false},
        {"sprite pointers", [](GameState& g) { g.en.vic_frame.ptr[0] ^= 1; }, false, false},
    };
    // The plain state gets one row of each wide vector, so the wide cases have a byte to flip even
    // where the row must not count.
    GameState plain = zero_state();
    plain.wide_left.assign(1, {});
    plain.wide_left_colour.assign(1, {});
    plain.wide_right.assign(1, {});
    // The wide state is the plain one plus wide_k 6 and an engine-B part, so the two differ only
    // in what makes a state wide.
    GameState wide = plain;
    wide.wide_k = 6;
    wide.engine_b.emplace();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool is_wide : {false, true}) {
            const GameState& base = is_wide ? wide : plain;
            GameState changed = base;
            c.change(changed);
            // A change counts when it alters the hash. That must hold exactly where the case says
            // the field counts for this kind of state.
            EXPECT_EQ(net::state_hash(changed) != net::state_hash(base),
                      is_wide ? c.counts_wide : c.counts_plain)
                << (is_wide ? "wide engine-B state" : "plain state");
        }
    }
}

}  // namespace
