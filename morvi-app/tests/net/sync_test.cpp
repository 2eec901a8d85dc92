// Two machines side by side: two sessions over loopback with a relay between them that delays,
// bunches and splits the bytes, each side stuttering, pausing and playing its own inputs, for
// thousands of frames in both modes; every frame's state hash and every 64th frame's whole
// state are compared between the machines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "morvi/app/net.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/store.hpp"
#include "net/games.hpp"
#include "net/loopback.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A number below `n`.
std::uint32_t pick(std::mt19937& rng, std::uint32_t n) {
    return static_cast<std::uint32_t>(rng() % n);
}

enum class Mode : std::uint8_t { SameTime, TakeTurns };

// One direction between the machines. What one machine sends arrives at the other late, in
// bursts and in pieces, but complete and in order; the inputs of a range of messages can be
// altered on the way to show that the check notices.
class RelayDirection {
public:
    RelayDirection(const net::Socket& from, const net::Socket& to, std::uint32_t seed)
        : from_(from), to_(to), rng_(seed) {}

    // From input message `first` on (counted from 0), every input byte is XORed with `mask`.
    void alter_inputs(std::uint64_t first, std::uint8_t mask) {
        alter_first_ = first;
        alter_mask_ = mask;
    }
    std::uint64_t altered() const { return altered_; }

    void pump(std::uint64_t tick) {
        Bytes read;
        for (;;) {
            std::uint8_t buffer[4096];
            const ssize_t got = ::recv(from_.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) break;
            read.insert(read.end(), buffer, buffer + got);
        }
        alter(read);
        // Pieces at random cuts, each released no earlier than the one before it.
        std::size_t at = 0;
        while (at < read.size()) {
            const std::size_t piece = std::min<std::size_t>(read.size() - at, 1 + pick(rng_, 24));
            release_ = std::max(release_, tick + delay());
            held_.push_back(
                {release_, Bytes(read.begin() + static_cast<std::ptrdiff_t>(at),
                                 read.begin() + static_cast<std::ptrdiff_t>(at + piece))});
            at += piece;
        }
        while (!held_.empty() && held_.front().first <= tick) {
            ASSERT_TRUE(loopback::write_all(to_, held_.front().second));
            held_.pop_front();
        }
    }

private:
    // Mostly at once or a tick or two late, sometimes a burst later, now and then a long stall.
    std::uint64_t delay() {
        const std::uint32_t roll = pick(rng_, 1000);
        if (roll < 700) return pick(rng_, 3);
        if (roll < 990) return 3 + pick(rng_, 12);
        return 30 + pick(rng_, 20);
    }

    // Follows the messages through the stream: the kind byte gives each one's length.
    void alter(Bytes& bytes) {
        for (auto& b : bytes) {
            if (left_ == 0) {
                kind_ = b;
                left_ = kind_ == net::message::sync ? 12 : (kind_ == 1 || kind_ == 4) ? 1 : 0;
                continue;
            }
            if (kind_ == net::message::input) {
                if (alter_mask_ != 0 && inputs_ >= alter_first_) {
                    b ^= alter_mask_;
                    ++altered_;
                }
                ++inputs_;
            }
            --left_;
        }
    }

    const net::Socket& from_;
    const net::Socket& to_;
    std::mt19937 rng_;
    std::deque<std::pair<std::uint64_t, Bytes>> held_;
    std::uint64_t release_ = 0;
    std::uint8_t kind_ = 0;
    int left_ = 0;
    std::uint64_t inputs_ = 0;
    std::uint64_t alter_first_ = 0;
    std::uint8_t alter_mask_ = 0;
    std::uint64_t altered_ = 0;
};

// One machine: its session, its games, its player at the controls.
struct Machine {
    NetSession session;
    GameState game;                 // the own game, or the one game of take turns
    std::optional<GameState> copy;  // same time: the other player's game
    std::mt19937 rng;
    int pause_left = 0;
    FrameInput held;

    // A player who runs, jumps and fires, now and then gives up, and presses keys that do not
    // travel (they must not reach the own game either).
    FrameInput next_input() {
        const std::uint32_t roll = pick(rng, 1000);
        if (roll < 40) {
            held = FrameInput{};
            held.right = pick(rng, 4) != 0 ? 1 : 0;
            held.left = held.right ? 0 : 1;
            held.duck = pick(rng, 8) == 0 ? 1 : 0;
        }
        FrameInput input = held;
        input.jump = pick(rng, 6) == 0 ? 1 : 0;
        input.fire = pick(rng, 9) == 0 ? 1 : 0;
        input.item = pick(rng, 200) == 0 ? 1 : 0;
        input.give_up = pick(rng, 1500) == 0 ? 1 : 0;
        input.up = pick(rng, 3) == 0 ? 1 : 0;
        input.start = pick(rng, 50) == 0 ? 1 : 0;
        input.next_stage = pick(rng, 300) == 0 ? 1 : 0;
        input.toggle_god_mode = pick(rng, 300) == 0 ? 1 : 0;
        return input;
    }

    // A pause menu opens now and then for a while.
    bool paused() {
        if (pause_left > 0) return --pause_left > 0;
        if (pick(rng, 800) == 0) pause_left = 10 + static_cast<int>(pick(rng, 90));
        return false;
    }
};

struct SyncReport {
    std::uint64_t hashes_compared = 0;
    std::uint64_t states_compared = 0;
    std::optional<std::uint64_t> first_hash_mismatch;
    std::optional<std::uint64_t> first_state_mismatch;
    std::optional<std::string> end_text[2];
    std::uint64_t frames[2] = {};  // frames each machine stepped of its own or the one game
    int turn_changes = 0;
    std::uint64_t inputs_altered = 0;  // input messages changed on their way
    bool done = false;
};

struct RunSpec {
    Mode mode;
    std::uint8_t wide_k;
    std::uint64_t frames;  // each machine's game, and the copies, reach this many
    std::optional<std::uint64_t> altered_from;  // inputs of machine 0 altered on the way
};

// Both machines through the ready exchange and their ticks until every game has run the
// frames asked for, or a session ends.
SyncReport run_side_by_side(const RunSpec& spec) {
    SyncReport report;
    auto pair0 = loopback::connect_pair();
    auto pair1 = loopback::connect_pair();
    if (!pair0 || !pair1) {
        ADD_FAILURE() << "no loopback connection";
        return report;
    }
    const bool same_time = spec.mode == Mode::SameTime;
    auto s0 = NetSession::start(std::move(pair0->ours), 0, same_time);
    auto s1 = NetSession::start(std::move(pair1->ours), 1, same_time);
    if (!s0 || !s1) {
        ADD_FAILURE() << "sessions did not start";
        return report;
    }
    RelayDirection to1(pair0->peer, pair1->peer, 11);
    RelayDirection to0(pair1->peer, pair0->peer, 12);
    // Left and right swapped and jump turned over: the player goes another way at once.
    if (spec.altered_from) to1.alter_inputs(*spec.altered_from, 0x0b);

    const auto new_game = [&](std::uint8_t player) {
        GameState g = same_time ? net_games::same_time_game(player, spec.wide_k)
                                : net_games::take_turns_game(spec.wide_k);
        g.infinite_lives = true;  // thousands of frames of play on both machines
        return g;
    };
    std::unique_ptr<Machine> m[2];
    for (std::uint8_t p = 0; p < 2; ++p) {
        m[p] = std::make_unique<Machine>(Machine{p == 0 ? std::move(*s0) : std::move(*s1),
                                                 new_game(p), std::nullopt, std::mt19937(100 + p),
                                                 0, FrameInput{}});
        if (same_time) m[p]->copy = new_game(static_cast<std::uint8_t>(p ^ 1));
    }
    std::mt19937 stutter(7);

    // What each machine saw: the hash of every frame of a game, and whole states every 64.
    std::vector<std::uint32_t> hashes[2];
    std::map<std::uint64_t, GameState> states[2];
    // Same time: the other machine's own game against this copy. Take turns: the one game on
    // both, whose snapshots both sides are done with once compared.
    const auto compare = [&](std::uint64_t frame, std::uint32_t hash, const GameState& game,
                             int other) {
        if (frame < hashes[other].size() && hashes[other][frame] != 0) {
            ++report.hashes_compared;
            if (hashes[other][frame] != hash && !report.first_hash_mismatch) {
                report.first_hash_mismatch = frame;
            }
        }
        if (frame % 64 == 0) {
            const auto found = states[other].find(frame);
            if (found != states[other].end()) {
                ++report.states_compared;
                if (!(found->second == game) && !report.first_state_mismatch) {
                    report.first_state_mismatch = frame;
                }
                states[other].erase(states[other].begin(), std::next(found));
                if (!same_time) {
                    auto& own = states[other ^ 1];
                    own.erase(own.begin(), own.upper_bound(frame));
                }
            }
        }
    };
    const auto record = [&](int side, std::uint64_t frame, const GameState& game) {
        const std::uint32_t hash = net::state_hash(game) | 1;  // 0 marks a frame not seen
        if (hashes[side].size() <= frame) hashes[side].resize(frame + 1, 0);
        hashes[side][frame] = hash;
        if (frame % 64 == 0) states[side].emplace(frame, game);
        return hash;
    };

    for (auto& machine : m) machine->session.send_ready();
    // Ticks here follow each other far faster than 50 a second; a tick in which no game moved
    // leaves the receive threads and the relay time to deliver.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    std::uint8_t last_player = m[0]->game.player;
    for (std::uint64_t tick = 0; std::chrono::steady_clock::now() < deadline; ++tick) {
        const auto progress = [&] {
            std::uint64_t sum = 0;
            for (const auto& x : m) sum += x->session.local_frame + x->session.remote_frame;
            return sum;
        };
        const std::uint64_t progress_before = progress();
        for (int side = 0; side < 2; ++side) {
            Machine& x = *m[side];
            // A machine that stutters skips a tick and runs two the next time.
            const std::uint32_t roll = pick(stutter, 100);
            const int runs = roll < 4 ? 0 : roll < 8 ? 2 : 1;
            for (int run = 0; run < runs; ++run) {
                NetSession& s = x.session;
                if (!(s.own_ready && s.other_ready)) {
                    s.poll();
                    continue;
                }
                const FrameInput input = x.next_input();
                const bool paused = x.paused();
                GameState& replayed = same_time ? *x.copy : x.game;
                // A catch-up steps twice in one call: the frame between is stepped here again
                // from the state before it, so that every frame is looked at.
                std::optional<GameState> before;
                std::uint8_t first_input = 0;
                if (s.remote_inputs.size() > 12) {
                    before = replayed;
                    first_input = s.remote_inputs.front();
                }
                const std::uint64_t own_before = s.local_frame, remote_before = s.remote_frame;
                if (same_time) {
                    s.step_same_time(x.game, *x.copy, input, paused);
                    if (s.local_frame != own_before) record(side, s.local_frame, x.game);
                } else {
                    s.step_take_turns(x.game, input, paused);
                }
                const auto seen = [&](std::uint64_t frame, const GameState& game) {
                    if (same_time) {
                        compare(frame, net::state_hash(game) | 1, game, side ^ 1);
                    } else {
                        compare(frame, record(side, frame, game), game, side ^ 1);
                    }
                };
                if (s.remote_frame == remote_before + 2 && before) {
                    before->step(net::unpack_input(first_input));
                    seen(remote_before + 1, *before);
                }
                if (s.remote_frame != remote_before) seen(s.remote_frame, replayed);
                report.frames[side] = same_time ? s.local_frame : s.remote_frame;
                if (!same_time && side == 0 && x.game.player != last_player) {
                    ++report.turn_changes;
                    last_player = x.game.player;
                }
            }
        }
        to1.pump(tick);
        to0.pump(tick);
        if (progress() == progress_before) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }

        report.inputs_altered = to1.altered();
        for (int side = 0; side < 2; ++side) report.end_text[side] = m[side]->session.end_text;
        if (report.end_text[0] || report.end_text[1]) break;
        const auto copies_done = [&] {
            return !same_time || (m[0]->session.remote_frame >= spec.frames &&
                                  m[1]->session.remote_frame >= spec.frames);
        };
        if (report.frames[0] >= spec.frames && report.frames[1] >= spec.frames && copies_done()) {
            report.done = true;
            break;
        }
    }
    return report;
}

struct SyncCase {
    const char* name;
    Mode mode;
    std::uint8_t wide_k;
    bool engine_b;
};

// The active module's engine-B files for the games built in one test, and none after it.
class EngineBFiles {
public:
    explicit EngineBFiles(bool on) {
        if (on) features::set_active_features(std::make_shared<const Features>());
    }
    ~EngineBFiles() { features::set_active_features(nullptr); }
    EngineBFiles(const EngineBFiles&) = delete;
    EngineBFiles& operator=(const EngineBFiles&) = delete;
};

class NetSync : public testing::TestWithParam<SyncCase> {
protected:
    void SetUp() override { testkit::install_game(); }

    static SyncReport run(const RunSpec& spec, bool engine_b) {
        const EngineBFiles files(engine_b);
        return run_side_by_side(spec);
    }
};

TEST_P(NetSync, TenThousandFramesStayInStep) {
    const SyncCase& c = GetParam();
    const auto report = run({c.mode, c.wide_k, 10'000, std::nullopt}, c.engine_b);
    EXPECT_TRUE(report.done) << "frames " << report.frames[0] << " and " << report.frames[1];
    EXPECT_FALSE(report.end_text[0]) << *report.end_text[0];
    EXPECT_FALSE(report.end_text[1]) << *report.end_text[1];
    EXPECT_FALSE(report.first_hash_mismatch) << "frame " << *report.first_hash_mismatch;
    EXPECT_FALSE(report.first_state_mismatch) << "frame " << *report.first_state_mismatch;
    // The check must have had something to look at.
    EXPECT_GT(report.hashes_compared, 9'000u);
    EXPECT_GT(report.states_compared, 100u);
    if (c.mode == Mode::TakeTurns) {
        EXPECT_GE(report.turn_changes, 2);
    }
}

// The inputs of one machine changed on their way from its 101st on: the copy or the shared game
// goes another way, the comparison of hashes ends the session, and the side-by-side check
// shows where.
TEST_P(NetSync, AnAlteredInputIsCaught) {
    const SyncCase& c = GetParam();
    const auto report = run({c.mode, c.wide_k, 3'000, 100}, c.engine_b);
    EXPECT_GT(report.inputs_altered, 0u);
    EXPECT_FALSE(report.done);
    const bool out_of_sync = report.end_text[0] == net::games_out_of_sync ||
                             report.end_text[1] == net::games_out_of_sync;
    EXPECT_TRUE(out_of_sync);
    // Nothing differed before the first altered input was applied.
    ASSERT_TRUE(report.first_hash_mismatch);
    EXPECT_GT(*report.first_hash_mismatch, 100u);
}

const SyncCase sync_cases[] = {
    {"SameTime", Mode::SameTime, 0, false},
    {"TakeTurnsWide", Mode::TakeTurns, 6, false},
    {"SameTimeEngineB", Mode::SameTime, 0, true},
    {"TakeTurnsEngineB", Mode::TakeTurns, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Games, NetSync, testing::ValuesIn(sync_cases),
                         [](const testing::TestParamInfo<SyncCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
