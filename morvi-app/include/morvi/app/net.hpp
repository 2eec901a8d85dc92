// Netplay: one connection in play with its in-game messages, the lockstep stepping of the games
// with the state-hash check, and the errors of hosting and joining with the texts the player
// sees.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "morvi/base/result.hpp"

struct FrameInput;
struct GameState;

namespace net_error {
struct NobodyHosting {
    bool operator==(const NobodyHosting&) const = default;
};
struct NoAnswer {
    bool operator==(const NoAnswer&) const = default;
};
struct BadAddress {
    bool operator==(const BadAddress&) const = default;
};
struct OtherVersion {
    bool operator==(const OtherVersion&) const = default;
};
struct OtherModule {
    bool operator==(const OtherModule&) const = default;
};
struct ModuleReceived {
    std::string id;  // the installed module's id; the text does not show it
    bool operator==(const ModuleReceived&) const = default;
};
struct ModuleRejected {
    bool operator==(const ModuleRejected&) const = default;
};
struct Connect {
    std::error_code error;  // any I/O error that has no variant of its own
    bool operator==(const Connect&) const = default;
};
}  // namespace net_error

// Every way hosting or joining can fail.
using NetError =
    std::variant<net_error::NobodyHosting, net_error::NoAnswer, net_error::BadAddress,
                 net_error::OtherVersion, net_error::OtherModule, net_error::ModuleReceived,
                 net_error::ModuleRejected, net_error::Connect>;

// A state hash of one frame, computed here or received in a sync message.
struct FrameHash {
    std::uint64_t frame = 0;
    std::uint32_t hash = 0;

    bool operator==(const FrameHash&) const = default;
};

namespace net {

namespace detail {
struct ChunkChannel;
}

// An open socket handle, closed when its owner lets it go.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) noexcept : fd_(fd) {}
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    int fd() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The connection under a session: its socket and the receiving end of the receive thread's
// channel. Letting it go shuts the socket down unless the goodbye already did, so that the
// receive thread's blocking read on its own handle ends too.
class SessionLink {
public:
    SessionLink() = default;
    SessionLink(Socket socket, std::shared_ptr<detail::ChunkChannel> channel);
    SessionLink(SessionLink&& other) noexcept;
    SessionLink& operator=(SessionLink&& other) noexcept;
    SessionLink(const SessionLink&) = delete;
    SessionLink& operator=(const SessionLink&) = delete;
    ~SessionLink();

    bool is_open() const { return socket_.is_open(); }
    const Socket& socket() const { return socket_; }
    detail::ChunkChannel* channel() const { return channel_.get(); }
    // Both directions, once; errors do not matter here.
    void shut_down();

private:
    void release() noexcept;

    Socket socket_;
    std::shared_ptr<detail::ChunkChannel> channel_;
    bool shut_down_ = false;
};

// Why a session ended, as the player reads it.
inline constexpr std::string_view connection_lost = "CONNECTION LOST";
inline constexpr std::string_view other_player_left = "THE OTHER PLAYER LEFT";
inline constexpr std::string_view games_out_of_sync = "GAMES OUT OF SYNC";

// The in-game message kinds; the first byte of a message gives its length.
namespace message {
inline constexpr std::uint8_t input = 1;    // 2 bytes: the input byte of one frame
inline constexpr std::uint8_t sync = 2;     // 13 bytes: frame (64 bits), hash (32 bits), LE
inline constexpr std::uint8_t goodbye = 3;  // 1 byte
inline constexpr std::uint8_t pause = 4;    // 2 bytes: not 0 while the sender stands in a menu
inline constexpr std::uint8_t ready = 5;    // 1 byte
}  // namespace message

// Channel and queue limits of a session; a peer beyond them is treated as lost.
inline constexpr std::size_t channel_chunks = 64;  // chunks waiting between the threads
inline constexpr std::size_t chunk_bytes = 1024;   // largest chunk one read forwards
inline constexpr std::size_t max_remote_inputs = 1'000'000;
inline constexpr std::size_t max_remote_hashes = 15'633;
inline constexpr std::chrono::milliseconds send_timeout{1000};
inline constexpr std::chrono::milliseconds lost_after_send_failure{500};

}  // namespace net

// One network connection in play, owned by the main loop: moved, never copied, and released
// once. The fields are the session's state between the connection and the main loop. A record
// built without `start` has no connection: nothing arrives and nothing is sent.
struct NetSession {
    std::deque<std::uint8_t> incoming;       // received bytes not yet parsed into messages
    std::deque<std::uint8_t> remote_inputs;  // input bytes received and not yet applied
    std::deque<FrameHash> local_hashes;      // computed here, not yet compared
    std::deque<FrameHash> remote_hashes;     // received, not yet compared
    std::optional<std::chrono::steady_clock::time_point> send_failed_at;  // first failed send
    std::uint32_t jitter_target = 2;      // jitter-buffer depth, 2 to 8
    std::uint32_t quiet_frames = 0;       // ticks in a row without an input message
    std::uint32_t wait_frames = 0;        // ticks with an empty input queue while buffering
    bool buffering = true;                // the remote inputs are being buffered up
    std::uint32_t inputs_since_step = 0;  // input messages parsed since the last step
    std::uint64_t remote_frame = 0;       // frames stepped with remote inputs
    std::uint64_t local_frame = 0;        // frames of the own game stepped in same-time mode
    std::optional<std::string> end_text;  // why the session ended; then no more game work
    bool same_time = false;               // same-time mode, else take turns
    std::uint8_t winner_rule = 0;         // 0 by score, 1 by the furthest stage
    bool other_left = false;              // a goodbye message arrived
    bool own_paused = false;              // the pause state last sent
    bool other_paused = false;            // the pause state last received
    bool closed = false;                  // the goodbye has been sent
    bool own_ready = false;               // the ready message has been sent
    bool other_ready = false;             // a ready message arrived
    std::uint8_t player_index = 0;        // 0 on the host, 1 on the joining side
    std::uint8_t wide_byte = 0;           // the host's widescreen byte, 0x00 or 0xE0

    NetSession() = default;
    NetSession(NetSession&&) = default;
    NetSession& operator=(NetSession&&) = default;
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    // A session over a connected socket: no-delay on, blocking reads, sends bounded by the
    // send time-out, and a receive thread on a duplicate handle. A failed set-up closes the
    // socket and gives its error; a thread that cannot start is an internal error.
    static morvi::Result<NetSession, std::error_code> start(net::Socket socket,
                                                            std::uint8_t player_index,
                                                            bool same_time);

    // The per-tick receive step: takes the chunks that arrived, parses whole messages and
    // sets the end text when the connection is gone and the remote inputs are used up.
    void poll();
    // Writes a message unless a send has failed before; a failure is noted, not reported.
    void send_bytes(std::span<const std::uint8_t> message);
    void send_sync(std::uint64_t frame, std::uint32_t hash);
    // The one place that says this player is ready, once.
    void send_ready();
    // The goodbye (unless a send failed) and the shutdown of both directions.
    void close();

    // How many remote steps may run now with `queued` inputs waiting: the jitter buffer's gate.
    std::uint32_t due_remote_inputs(std::size_t queued);
    // One tick of a same-time game: the own game with the local input, the copy of the other
    // player's game with the received ones.
    void step_same_time(GameState& own, GameState& copy, const FrameInput& input, bool paused);
    // One tick of a take-turns game: whoever's player is active drives the one game.
    void step_take_turns(GameState& game, const FrameInput& input, bool paused);
    // Compares the hashes of equal frame numbers; a difference ends the session.
    void compare_hashes();

private:
    std::uint32_t gate_remote_inputs(std::size_t queued, std::uint32_t inputs_seen);
    void send_pause(bool paused);
    void own_step(GameState& game, const FrameInput& input);
    void remote_step(GameState& game);
    void take_turns_hash(const GameState& game);

    net::SessionLink link_;
};

namespace net {

// The input byte of one frame: bit 0 left, 1 right, 2 duck, 3 jump, 4 fire, 5 item, 6 give up;
// bit 7 clear. The other flags never travel.
std::uint8_t pack_input(const FrameInput& input);
// The frame input of a received byte: the seven flags from their bits, every other flag 0; bit
// 7 is ignored.
FrameInput unpack_input(std::uint8_t byte);

// The 32-bit FNV-1a hash of the part of a game that both machines must agree on.
std::uint32_t state_hash(const GameState& game);

// A refused connection is NobodyHosting, a time-out or a call that would block NoAnswer, any
// other error Connect.
NetError error_from_io(std::error_code error);

// The upper-case text the menu shows.
std::string error_text(const NetError& error);

}  // namespace net
