// Netplay: one connection in play with its in-game messages, the lockstep stepping of the games
// with the state-hash check, and the errors of hosting and joining with the texts the player
// sees.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "morvi/app/text.hpp"
#include "morvi/base/result.hpp"

struct FrameInput;
struct GameState;
struct Settings;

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
// The sync message's length, the longest of them all.
inline constexpr std::size_t sync_length = 13;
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
    // socket and gives its error; a receive thread that cannot start gives no_receive_thread,
    // with which the handshake thread that asked ends without a result.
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

namespace net {

// The port of the game connection (TCP) and of the search on the local network (UDP).
inline constexpr std::uint16_t NET_PORT = 47064;
// The hello: the magic, the protocol version (little-endian) and the module id (8 bytes in
// text order) of the joining program.
inline constexpr std::array<std::uint8_t, 8> NET_MAGIC{'M', 'O', 'R', 'V', 'I', 'N', 'T', '7'};
inline constexpr std::uint32_t NET_PROTOCOL_VERSION = 0x01767AE9;
inline constexpr std::size_t hello_bytes = 20;

// The search datagram and the host's answer, nothing else in either.
inline constexpr std::string_view search_datagram = "MORVI-SEARCH";
inline constexpr std::string_view offer_datagram = "MORVI-OFFER";
inline constexpr std::size_t datagram_buffer = 32;

// The host's answers: a reject, a module offer, or the two accept bytes (flags 0 to 3 and the
// widescreen byte).
inline constexpr std::uint8_t answer_reject = 0xFF;
inline constexpr std::uint8_t answer_offer = 0xFE;
inline constexpr std::size_t offer_bytes = 45;  // 0xFE, length (BE), module id, SHA-256
inline constexpr std::uint8_t accept_transfer = 0x01;

// Limits of hosting: greetings in progress, greeting threads running, the module offered.
inline constexpr std::size_t max_pending_greetings = 16;
inline constexpr std::uint32_t max_greet_threads = 32;
inline constexpr std::size_t max_module_bytes = 1'048'576;
inline constexpr std::size_t module_piece_bytes = 16'384;
inline constexpr int listen_backlog = 128;
inline constexpr std::chrono::milliseconds hello_time{3000};       // the whole hello, each answer
inline constexpr std::chrono::milliseconds transfer_time{20'000};  // a module offer and transfer

// The greeting threads that are running, in the whole process: each adds itself before it
// starts and takes itself off as its last action, however it ends.
extern std::atomic<std::uint32_t> GREET_THREADS;

// A module id on the wire: the 16 hexadecimal digits of its text as 8 bytes in text order; 0
// for the original game.
using ModuleId = std::array<std::uint8_t, 8>;

// What a handshake gives: a session to play with, or why there is none.
using Handshake = std::variant<NetSession, NetError>;

namespace detail {
struct HandshakeState;
}

// The main thread's end of a greeting or join thread's result channel: one look never waits.
// Letting it go while a session waits in it says goodbye to that session's peer.
class HandshakeReceiver {
public:
    enum class Look : std::uint8_t { Waiting, Ready, Ended };

    HandshakeReceiver() = default;
    explicit HandshakeReceiver(std::shared_ptr<detail::HandshakeState> state);
    HandshakeReceiver(HandshakeReceiver&& other) noexcept;
    HandshakeReceiver& operator=(HandshakeReceiver&& other) noexcept;
    HandshakeReceiver(const HandshakeReceiver&) = delete;
    HandshakeReceiver& operator=(const HandshakeReceiver&) = delete;
    ~HandshakeReceiver();

    // Ready fills `out`; Ended: the thread stopped without a result.
    Look take(std::optional<Handshake>& out);

private:
    void release() noexcept;

    std::shared_ptr<detail::HandshakeState> state_;
};

// The module file a host offers to a program that runs another module; immutable and shared
// with the greeting threads.
struct ModuleOffer {
    std::vector<std::uint8_t> bytes;        // at most max_module_bytes
    std::array<std::uint8_t, 32> digest{};  // SHA-256 of the bytes
};

// A greeting in progress on its thread.
struct PendingGreeting {
    HandshakeReceiver channel;
    Socket duplicate;         // the accepted connection, to cut the greeting short
    main::IpAddress peer_ip;  // without the port

    // Cuts the greeting short: the thread's socket calls fail at once, and a session that it
    // already delivered says goodbye.
    void cancel();
};

}  // namespace net

// The host side of a network game, owned by the main loop while it hosts: it answers searches
// on the local network and greets every program that connects on a thread of its own.
// Releasing it stops hosting and cancels the greetings still in progress.
class NetHost {
public:
    std::vector<net::PendingGreeting> pending;  // oldest first, at most 16
    net::Socket listener;                       // TCP, non-blocking
    std::optional<net::Socket> discovery;       // UDP, non-blocking; none: no search answers
    net::ModuleId module_id{};                  // 0 for the original game
    std::shared_ptr<const net::ModuleOffer> offer;
    bool same_time = false;
    std::uint8_t winner_rule = 0;  // 0 by score, 1 by the furthest stage
    std::uint8_t wide_byte = 0;    // 0xE0 with widescreen, else 0x00

    NetHost() = default;
    NetHost(NetHost&&) noexcept = default;
    NetHost& operator=(NetHost&& other) noexcept;
    NetHost(const NetHost&) = delete;
    NetHost& operator=(const NetHost&) = delete;
    ~NetHost();

    // Listens on all IPv4 addresses of the port (backlog 128) and answers searches on the same
    // UDP port when that one can be opened. The port and address are NET_PORT and any address
    // but for tests, which keep to the loopback network.
    static morvi::Result<NetHost, std::error_code> open(
        bool same_time, std::uint16_t port = net::NET_PORT,
        const main::Ipv4Address& bind_ip = main::Ipv4Address{0, 0, 0, 0});
    // The winner and widescreen bytes from the settings, the running module's id, and the
    // module file offered from the modules folder (none for the original game, or when the file
    // cannot be read or is over 1 MiB). Without a modules folder the offer stays as it was.
    void configure(const Settings& settings, std::string_view module_id_text,
                   const std::optional<std::filesystem::path>& modules_folder);
    // Once per pass of the main loop, never waiting: answers searches, accepts connections and
    // starts their greetings, and gives the first greeting that finished.
    std::optional<net::Handshake> poll();

private:
    void cancel_all() noexcept;
    void accept_one(net::Socket socket, const main::IpAddress& peer);
};

namespace net {

// The greeting thread's work: the hello with its deadline, then the accept answer with a
// session, a reject, or the module offer with its transfer.
struct GreetJob {
    Socket socket;
    ModuleId module_id{};
    std::shared_ptr<const ModuleOffer> offer;
    bool same_time = false;
    std::uint8_t winner_rule = 0;
    std::uint8_t wide_byte = 0;
};
Handshake greet(GreetJob job);

// Reads exactly `count` bytes before the deadline: each read waits at most the time left, in
// whole milliseconds rounded up. A stream that ends early fails as unexpected_end.
std::error_code read_exact_before(const Socket& socket, std::span<std::uint8_t> out,
                                  std::chrono::steady_clock::time_point deadline);

// The 45-byte offer (or 0xFE and 44 zero bytes without one) and, when the other side accepts
// with 0x01 within 20 s, the file in pieces of at most 16 KiB; then one more byte or the end
// of the connection is waited for, so that the other side has the data before it closes.
std::error_code send_module_offer(const Socket& socket, const ModuleId& module_id,
                                  const ModuleOffer* offer);

// The port the system reports for a socket; NET_PORT when it cannot be read.
std::uint16_t local_port(const Socket& socket);

// The errors of netplay's own that have no system error: a stream that ended early, a join
// thread that ended without a result, a session whose receive thread could not start.
enum class NetIoError { unexpected_end = 1, thread_ended = 2, no_receive_thread = 3 };
std::error_code make_error(NetIoError error);

}  // namespace net

namespace net {

// The two places a received module needs: where modules are installed, and the player's game
// data that it patches.
struct ModuleInstallPlace {
    std::filesystem::path modules_folder;
    std::filesystem::path data_folder;
};

// A socket address as a player types it or a search finds it.
struct PeerAddress {
    main::IpAddress ip;
    std::uint16_t port = NET_PORT;

    bool operator==(const PeerAddress&) const = default;
};

// An IPv4 address with an optional ":port", or an IPv6 address bare or in brackets with
// ":port", white space around ignored; no names are looked up. None for anything else and for
// port 0.
std::optional<PeerAddress> parse_address(std::string_view text);

// The standard notation of a socket address: "ip:port", "[ipv6]:port".
std::string address_with_port(const PeerAddress& address);

// Starts the join thread: it connects, says hello and gives a session, or takes the host's
// module and tells the player to pick it, or gives why not. A thread that cannot start is an
// internal error.
HandshakeReceiver start_join(std::string address, std::string own_module_id,
                             std::optional<ModuleInstallPlace> place);
// Never waits: nothing yet, or the join's result; a join thread that ended without one is a
// Connect error, "connection thread ended".
std::optional<Handshake> poll_join(HandshakeReceiver& receiver);

// The join thread's work, run on the calling thread.
Handshake join(std::string_view address, std::string_view own_module_id,
               const std::optional<ModuleInstallPlace>& place);
// After the host's 0xFE: its offer, and with an accept the module file, checked against its
// digest, installed, and compared by id with what the host announced.
Handshake receive_module(const Socket& socket, const std::optional<ModuleInstallPlace>& place);

// The machine's own address on the network it reaches the outside through, or none.
std::optional<main::IpAddress> local_address();

// "morvi-app: could not search for games: {}" on standard error.
void print_search_error(std::error_code error);

}  // namespace net

// The search for hosted games on the local network while JOIN GAME is open: a search
// datagram once a second, and the addresses of the hosts that answer, each once, in the order
// of their first answer.
class LanSearch {
public:
    std::vector<std::string> found;  // "ip:port" texts; never removed
    std::optional<std::chrono::steady_clock::time_point> last_broadcast;
    bool search_failed = false;  // the last search datagram could not be sent

    // A UDP socket on any port, broadcasts allowed, non-blocking. The searches go to the
    // broadcast address on NET_PORT; tests point them at a loopback host instead.
    static morvi::Result<LanSearch, std::error_code> open();
    static morvi::Result<LanSearch, std::error_code> open_towards(const net::PeerAddress& target);

    // Once per pass of the main loop: a search when more than a second has passed since the
    // last, then every answer waiting.
    void poll();

private:
    net::Socket socket_;
    net::PeerAddress target_{main::Ipv4Address{255, 255, 255, 255}, net::NET_PORT};
};
