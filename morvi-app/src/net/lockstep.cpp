// Lockstep play: both machines step every game with the same inputs, the remote ones through a
// small adaptive jitter buffer, and compare state hashes of equal frame numbers.
#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "morvi/app/net.hpp"
#include "morvi/core/state.hpp"

namespace {

constexpr std::uint64_t hash_interval = 64;     // frames between state hashes
constexpr std::uint32_t max_jitter_target = 8;  // deepest jitter buffer
constexpr std::uint32_t quiet_limit = 10;       // quiet ticks that end the wait for the target
constexpr std::uint32_t max_raising_wait = 25;  // longest empty wait that deepens the buffer
constexpr std::size_t catch_up_above = 12;      // queued inputs beyond which two steps run

std::uint32_t saturating_increment(std::uint32_t value) {
    return value == std::numeric_limits<std::uint32_t>::max() ? value : value + 1;
}

}  // namespace

std::uint32_t NetSession::due_remote_inputs(std::size_t queued) {
    return gate_remote_inputs(queued, std::exchange(inputs_since_step, 0));
}

std::uint32_t NetSession::gate_remote_inputs(std::size_t queued, std::uint32_t inputs_seen) {
    quiet_frames = inputs_seen != 0 ? 0 : saturating_increment(quiet_frames);
    if (queued == 0) {
        // A short empty wait means the target was too shallow; a long one is a paused peer.
        if (buffering) {
            wait_frames = saturating_increment(wait_frames);
        } else {
            buffering = true;
            wait_frames = 1;
        }
        return 0;
    }
    if (buffering) {
        if (queued < jitter_target && quiet_frames < quiet_limit) return 0;
        buffering = false;
        if (queued >= jitter_target && wait_frames >= 1 && wait_frames <= max_raising_wait) {
            jitter_target = std::min(jitter_target + 1, max_jitter_target);
        }
        wait_frames = 0;
    }
    return queued > catch_up_above ? 2 : 1;
}

void NetSession::send_pause(bool paused) {
    const std::array<std::uint8_t, 2> bytes{net::message::pause,
                                            paused ? std::uint8_t{1} : std::uint8_t{0}};
    send_bytes(bytes);
}

void NetSession::own_step(GameState& game, const FrameInput& input) {
    // The own game takes the input as the other machine will see it.
    const std::uint8_t byte = net::pack_input(input);
    const std::array<std::uint8_t, 2> bytes{net::message::input, byte};
    send_bytes(bytes);
    game.step(net::unpack_input(byte));
}

void NetSession::remote_step(GameState& game) {
    const std::uint8_t byte = remote_inputs.front();
    remote_inputs.pop_front();
    game.step(net::unpack_input(byte));
}

void NetSession::step_same_time(GameState& own, GameState& copy, const FrameInput& input,
                                bool paused) {
    poll();
    if (end_text) return;

    if (paused) {
        // A finished game has nothing to hold still.
        const bool holding = !own.game_over;
        if (holding != own_paused) {
            own_paused = holding;
            send_pause(holding);
        }
    } else {
        if (own_paused) {
            own_paused = false;
            send_pause(false);
        }
        if (!own.game_over) {
            own_step(own, input);
            ++local_frame;
            if (local_frame % hash_interval == 0) send_sync(local_frame, net::state_hash(own));
        }
    }

    // The copy follows the other player, paused here or not.
    const std::uint32_t due = due_remote_inputs(remote_inputs.size());
    for (std::uint32_t n = 0; n < due && !remote_inputs.empty(); ++n) {
        remote_step(copy);
        ++remote_frame;
        if (remote_frame % hash_interval == 0) {
            local_hashes.push_back({remote_frame, net::state_hash(copy)});
        }
    }

    compare_hashes();
}

void NetSession::take_turns_hash(const GameState& game) {
    // Every frame of the one game counts, whoever drove it.
    ++remote_frame;
    if (remote_frame % hash_interval != 0) return;
    const std::uint32_t hash = net::state_hash(game);
    local_hashes.push_back({remote_frame, hash});
    send_sync(remote_frame, hash);
}

void NetSession::step_take_turns(GameState& game, const FrameInput& input, bool paused) {
    poll();
    if (end_text) return;
    const auto my_turn = [&] { return game.player == player_index; };

    // Only a pause in the own turn holds the game.
    if (paused) {
        if (my_turn() != own_paused) {
            own_paused = my_turn();
            send_pause(own_paused);
        }
    } else if (own_paused) {
        own_paused = false;
        send_pause(false);
    }

    const std::uint32_t seen = std::exchange(inputs_since_step, 0);
    const std::size_t queued = remote_inputs.size();
    if (my_turn()) {
        // The other player's last inputs come first, paused or not.
        if (queued != 0) {
            remote_step(game);
            take_turns_hash(game);
        } else if (!paused) {
            own_step(game, input);
            take_turns_hash(game);
        }
    } else if (gate_remote_inputs(queued, seen) >= 1) {
        remote_step(game);
        take_turns_hash(game);
        if (queued > catch_up_above && !my_turn() && !remote_inputs.empty()) {
            remote_step(game);
            take_turns_hash(game);
        }
    }

    compare_hashes();
}

void NetSession::compare_hashes() {
    while (!local_hashes.empty() && !remote_hashes.empty()) {
        const FrameHash local = local_hashes.front();
        const FrameHash remote = remote_hashes.front();
        if (local.frame == remote.frame && local.hash != remote.hash) {
            end_text = std::string(net::games_out_of_sync);
        }
        // Equal frames leave together; an entry without a partner is dropped unmatched.
        if (local.frame <= remote.frame) local_hashes.pop_front();
        if (remote.frame <= local.frame) remote_hashes.pop_front();
    }
}
