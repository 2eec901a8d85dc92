// The network session: its start with the receive thread, the in-game messages and the input
// byte, the per-tick parse with its limits and end texts, the send rule, the goodbye and the
// release.
#include <algorithm>
#include <array>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

#include "detail/chunk_channel.hpp"
#include "detail/socket_ops.hpp"
#include "morvi/app/net.hpp"
#include "morvi/core/state.hpp"

namespace net {
namespace {

// The flags of the input byte, bit 0 first.
constexpr std::uint8_t FrameInput::*input_bits[] = {
    &FrameInput::left, &FrameInput::right, &FrameInput::duck,    &FrameInput::jump,
    &FrameInput::fire, &FrameInput::item,  &FrameInput::give_up,
};

// The length of a message from its kind byte; 0 for a kind that does not exist.
std::size_t message_length(std::uint8_t kind) {
    switch (kind) {
        case message::input:
        case message::pause:
            return 2;
        case message::sync:
            return message::sync_length;
        case message::goodbye:
        case message::ready:
            return 1;
        default:
            return 0;
    }
}

// Blocking reads forwarded as chunks until the peer closes, the socket is shut down or the
// main thread lets the session go.
void receive_loop(Socket socket, std::shared_ptr<detail::ChunkChannel> channel) {
    std::array<std::uint8_t, chunk_bytes> buffer{};
    for (;;) {
        const auto got = detail::receive_some(socket, buffer);
        if (!got || *got == 0) break;
        if (!channel->send(detail::Chunk(buffer.begin(), buffer.begin() + *got))) break;
    }
    socket = Socket();
    channel->close_sender();
}

std::uint64_t read_le(const std::array<std::uint8_t, message::sync_length>& bytes, std::size_t from,
                      std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[from + i];
    return value;
}

}  // namespace

std::uint8_t pack_input(const FrameInput& input) {
    unsigned byte = 0;
    for (unsigned bit = 0; bit < std::size(input_bits); ++bit) {
        if (input.*input_bits[bit] != 0) byte |= 1u << bit;
    }
    return static_cast<std::uint8_t>(byte);
}

FrameInput unpack_input(std::uint8_t byte) {
    FrameInput input;
    for (unsigned bit = 0; bit < std::size(input_bits); ++bit) {
        input.*input_bits[bit] = static_cast<std::uint8_t>((byte >> bit) & 1);
    }
    return input;
}

SessionLink::SessionLink(Socket socket, std::shared_ptr<detail::ChunkChannel> channel)
    : socket_(std::move(socket)), channel_(std::move(channel)) {}

SessionLink::SessionLink(SessionLink&& other) noexcept
    : socket_(std::move(other.socket_)),
      channel_(std::move(other.channel_)),
      shut_down_(std::exchange(other.shut_down_, false)) {}

SessionLink& SessionLink::operator=(SessionLink&& other) noexcept {
    if (this != &other) {
        release();
        socket_ = std::move(other.socket_);
        channel_ = std::move(other.channel_);
        shut_down_ = std::exchange(other.shut_down_, false);
    }
    return *this;
}

SessionLink::~SessionLink() { release(); }

void SessionLink::shut_down() {
    if (!socket_.is_open() || shut_down_) return;
    shut_down_ = true;
    detail::shut_down_both(socket_);
}

void SessionLink::release() noexcept {
    shut_down();
    socket_ = Socket();
    if (channel_) {
        channel_->close_receiver();
        channel_.reset();
    }
    shut_down_ = false;
}

}  // namespace net

morvi::Result<NetSession, std::error_code> NetSession::start(net::Socket socket,
                                                             std::uint8_t player_index,
                                                             bool same_time) {
    namespace d = net::detail;
    // Every input message must go out at once; reads wait as long as it takes; one tick
    // hangs at most for the send time-out on a blocked connection.
    if (const auto error = d::set_no_delay(socket)) return morvi::Unexpected(error);
    if (const auto error = d::set_receive_timeout(socket, {})) return morvi::Unexpected(error);
    if (const auto error = d::set_send_timeout(socket, net::send_timeout)) {
        return morvi::Unexpected(error);
    }
    auto channel = std::make_shared<d::ChunkChannel>();
    auto reader = d::duplicate(socket);
    if (!reader) return morvi::Unexpected(reader.error());
    try {
        std::thread(net::receive_loop, std::move(*reader), channel).detach();
    } catch (const std::system_error&) {
        // Only this connection ends: the socket closes as it goes, and the duplicate went
        // with the thread that did not start.
        return morvi::Unexpected(net::make_error(net::NetIoError::no_receive_thread));
    }
    NetSession session;
    session.player_index = player_index;
    session.same_time = same_time;
    session.link_ = net::SessionLink(std::move(socket), std::move(channel));
    return session;
}

void NetSession::poll() {
    // Whatever arrived, at most 64 chunks a tick.
    bool disconnected = false;
    if (auto* channel = link_.channel()) {
        net::detail::Chunk chunk;
        for (std::size_t n = 0; n < net::channel_chunks; ++n) {
            const auto took = channel->take(chunk);
            if (took == net::detail::Take::Empty) break;
            if (took == net::detail::Take::Disconnected) {
                disconnected = true;
                break;
            }
            incoming.insert(incoming.end(), chunk.begin(), chunk.end());
        }
    }

    // Whole messages from the front; a message still missing bytes waits for the next tick.
    while (!incoming.empty()) {
        const std::uint8_t kind = incoming.front();
        const std::size_t length = net::message_length(kind);
        if (length == 0) {
            end_text = std::string(net::connection_lost);
            return;
        }
        if (incoming.size() < length) break;
        std::array<std::uint8_t, net::message::sync_length> bytes{};
        std::copy_n(incoming.begin(), length, bytes.begin());
        incoming.erase(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(length));
        switch (kind) {
            case net::message::input:
                remote_inputs.push_back(bytes[1]);
                ++inputs_since_step;
                if (remote_inputs.size() > net::max_remote_inputs) {
                    end_text = std::string(net::connection_lost);
                    return;
                }
                break;
            case net::message::sync:
                remote_hashes.push_back({net::read_le(bytes, 1, 8),
                                         static_cast<std::uint32_t>(net::read_le(bytes, 9, 4))});
                if (remote_hashes.size() > net::max_remote_hashes) {
                    end_text = std::string(net::connection_lost);
                    return;
                }
                break;
            case net::message::goodbye:
                other_left = true;
                break;
            case net::message::pause:
                other_paused = bytes[1] != 0;
                break;
            default:
                other_ready = true;
                break;
        }
    }

    // The end waits until the remote inputs that did arrive have been applied.
    const bool send_lost = send_failed_at && std::chrono::steady_clock::now() - *send_failed_at >=
                                                 net::lost_after_send_failure;
    if ((disconnected || send_lost || other_left) && remote_inputs.empty() && !end_text) {
        end_text = std::string(other_left ? net::other_player_left : net::connection_lost);
    }
}

void NetSession::send_bytes(std::span<const std::uint8_t> message) {
    if (send_failed_at || !link_.is_open()) return;
    const auto deadline = std::chrono::steady_clock::now() + net::send_timeout;
    if (net::detail::send_all(link_.socket(), message, deadline)) {
        send_failed_at = std::chrono::steady_clock::now();
    }
}

void NetSession::send_sync(std::uint64_t frame, std::uint32_t hash) {
    std::array<std::uint8_t, net::message::sync_length> bytes{net::message::sync};
    for (std::size_t i = 0; i < 8; ++i) bytes[1 + i] = static_cast<std::uint8_t>(frame >> (8 * i));
    for (std::size_t i = 0; i < 4; ++i) bytes[9 + i] = static_cast<std::uint8_t>(hash >> (8 * i));
    send_bytes(bytes);
}

void NetSession::send_ready() {
    if (end_text || own_ready) return;
    own_ready = true;
    const std::array<std::uint8_t, 1> bytes{net::message::ready};
    send_bytes(bytes);
}

void NetSession::close() {
    closed = true;
    const std::array<std::uint8_t, 1> bytes{net::message::goodbye};
    send_bytes(bytes);
    link_.shut_down();
}
