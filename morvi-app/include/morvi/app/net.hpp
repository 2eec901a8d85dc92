// Netplay: the record of a connection in play with its in-game input byte, and the errors of
// hosting and joining with the texts the player sees.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

struct FrameInput;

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

// One network connection in play, owned by the main loop: moved, never copied. The fields are
// the session's state between the connection code (socket, receive thread) and the main loop.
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
};

namespace net {

// Why a session ended, as the player reads it.
inline constexpr std::string_view connection_lost = "CONNECTION LOST";
inline constexpr std::string_view other_player_left = "THE OTHER PLAYER LEFT";
inline constexpr std::string_view games_out_of_sync = "GAMES OUT OF SYNC";

// The input byte of one frame: bit 0 left, 1 right, 2 duck, 3 jump, 4 fire, 5 item, 6 give up;
// bit 7 clear. The other flags never travel.
std::uint8_t pack_input(const FrameInput& input);
// The frame input of a received byte: the seven flags from their bits, every other flag 0; bit
// 7 is ignored.
FrameInput unpack_input(std::uint8_t byte);

// A refused connection is NobodyHosting, a time-out or a call that would block NoAnswer, any
// other error Connect.
NetError error_from_io(std::error_code error);

// The upper-case text the menu shows.
std::string error_text(const NetError& error);

}  // namespace net
