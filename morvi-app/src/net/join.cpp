// Joining a network game: the typed or found address, the connection with its time-out, the
// hello and the host's answer, and the host's module taken over when the two programs run
// different ones.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#include "detail/one_shot.hpp"
#include "detail/socket_ops.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/net.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/sha256.hpp"

namespace net {
namespace {

// isspace gets an unsigned char, because a negative char value is undefined for it.
constexpr auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// inet_pton needs a NUL-terminated string, hence the copy. Any family other than AF_INET is parsed
// as IPv6.
std::optional<main::IpAddress> parse_ip(std::string_view text, int family) {
    const std::string copy(text);
    if (family == AF_INET) {
        main::Ipv4Address ip{};
        if (::inet_pton(AF_INET, copy.c_str(), ip.data()) != 1) return std::nullopt;
        return ip;
    }
    main::Ipv6Address ip{};
    if (::inet_pton(AF_INET6, copy.c_str(), ip.data()) != 1) return std::nullopt;
    return ip;
}

// 1 to 5 decimal digits up to 65535; 0 is a number here and refused by the caller.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    // "007" gives 7. "65536" passes the length check but fails the range check.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// "[::1]:4000" gives ::1 and port 4000. Without brackets the text is split at the last colon and
// the part before it must be IPv4, so a bare "::1" fails here and is tried again by parse_address.
std::optional<PeerAddress> parse_socket_address(std::string_view text) {
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        const auto ip = parse_ip(text.substr(1, close - 1), AF_INET6);
        const auto port = parse_port(text.substr(close + 2));
        if (!ip || !port) return std::nullopt;
        return PeerAddress{*ip, *port};
    }
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto ip = parse_ip(text.substr(0, colon), AF_INET);
    const auto port = parse_port(text.substr(colon + 1));
    if (!ip || !port) return std::nullopt;
    return PeerAddress{*ip, *port};
}

// The system's form of an address.
socklen_t to_sockaddr(const PeerAddress& address, sockaddr_storage& out) {
    out = {};
    if (const auto* v4 = std::get_if<main::Ipv4Address>(&address.ip)) {
        auto& a = reinterpret_cast<sockaddr_in&>(out);
        a.sin_family = AF_INET;
        a.sin_port = htons(address.port);
        std::memcpy(&a.sin_addr, v4->data(), v4->size());
        return sizeof a;
    }
    const auto& v6 = std::get<main::Ipv6Address>(address.ip);
    auto& a = reinterpret_cast<sockaddr_in6&>(out);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(address.port);
    std::memcpy(&a.sin6_addr, v6.data(), v6.size());
    return sizeof a;
}

// A connection within the time, or its error (a time-out as timed out).
morvi::Result<Socket, std::error_code> connect_within(const PeerAddress& address,
                                                      std::chrono::milliseconds limit) {
    sockaddr_storage to{};
    const socklen_t size = to_sockaddr(address, to);
    // Non-blocking, so connect returns at once and the wait below can be bounded by the limit.
    Socket socket(::socket(to.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.is_open()) return morvi::Unexpected(detail::last_error());
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&to), size) != 0) {
        // An interrupted connect goes on in the background, so it is waited for like one in
        // progress.
        if (errno != EINPROGRESS && errno != EINTR) return morvi::Unexpected(detail::last_error());
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Rounding up stops a remainder under 1 ms from becoming a poll of 0 that returns at
            // once; the loop ends only when none is left.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return morvi::Unexpected(std::make_error_code(std::errc::timed_out));
            }
            pollfd p{socket.fd(), POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return morvi::Unexpected(detail::last_error());
            if (ready > 0) break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return morvi::Unexpected(detail::last_error());
        }
        // SO_ERROR carries the outcome of the connect. A refused one gives ECONNREFUSED, which
        // error_from_io turns into NobodyHosting.
        if (error != 0) return morvi::Unexpected(std::error_code(error, std::system_category()));
    }
    // The handshake below relies on blocking calls bounded by the socket time-outs.
    if (const auto error = detail::set_blocking(socket)) return morvi::Unexpected(error);
    return socket;
}

// The module files of the folder, by name.
std::set<std::string> module_files(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

void join_thread(detail::HandshakeSender sender, std::string address, std::string own_id,
                 std::optional<ModuleInstallPlace> place) {
    auto result = join(address, own_id, place);
    if (detail::ends_without_result(result)) return;
    auto back = sender.send(std::move(result));
    // Nobody waits for the join any more: its session says goodbye to the host.
    if (back) {
        if (auto* session = std::get_if<NetSession>(&*back)) session->close();
    }
}

}  // namespace

std::optional<PeerAddress> parse_address(std::string_view text) {
    text = trim(text);
    auto address = parse_socket_address(text);
    if (!address) {
        if (auto ip = parse_ip(text, AF_INET)) {
            address = PeerAddress{*ip, NET_PORT};
        } else if (auto ip6 = parse_ip(text, AF_INET6)) {
            address = PeerAddress{*ip6, NET_PORT};
        }
    }
    if (!address || address->port == 0) return std::nullopt;
    return address;
}

// IPv6 goes in brackets, the form parse_address reads back.
std::string address_with_port(const PeerAddress& address) {
    const std::string ip = main::address_text(address.ip, "");
    if (std::holds_alternative<main::Ipv6Address>(address.ip)) {
        return "[" + ip + "]:" + std::to_string(address.port);
    }
    return ip + ":" + std::to_string(address.port);
}

Handshake join(std::string_view address_text, std::string_view own_module_id,
               const std::optional<ModuleInstallPlace>& place) {
    const auto address = parse_address(address_text);
    if (!address) return net_error::BadAddress{};
    auto connected = connect_within(*address, hello_time);
    if (!connected) return error_from_io(connected.error());
    const Socket& socket = *connected;
    if (const auto error = detail::set_receive_timeout(socket, hello_time)) {
        return error_from_io(error);
    }
    if (const auto error = detail::set_send_timeout(socket, hello_time)) {
        return error_from_io(error);
    }

    std::array<std::uint8_t, hello_bytes> hello{};
    std::ranges::copy(NET_MAGIC, hello.begin());
    // Little-endian, matching greet's decoding.
    for (std::size_t i = 0; i < 4; ++i) {
        hello[8 + i] = static_cast<std::uint8_t>(NET_PROTOCOL_VERSION >> (8 * i));
    }
    std::ranges::copy(modules::parse_module_id(own_module_id), hello.begin() + 12);
    if (const auto error =
            detail::send_all(socket, hello, std::chrono::steady_clock::now() + hello_time)) {
        return error_from_io(error);
    }

    std::array<std::uint8_t, 1> answer{};
    if (const auto error =
            read_exact_before(socket, answer, std::chrono::steady_clock::now() + hello_time)) {
        return error_from_io(error);
    }
    // The host's accept first byte is same_time plus 2 times winner_rule, so anything from 4 up
    // that is not an offer counts as another version.
    if (answer[0] == answer_offer) return receive_module(socket, place);
    if (answer[0] >= 4) return net_error::OtherVersion{};
    const std::uint8_t flags = answer[0];
    if (const auto error =
            read_exact_before(socket, answer, std::chrono::steady_clock::now() + hello_time)) {
        return error_from_io(error);
    }
    const std::uint8_t wide_byte = answer[0];
    // A wide byte with low bits set comes from an unknown host, so it counts as another version
    // too.
    if ((wide_byte & 0x0F) != 0) return net_error::OtherVersion{};
    auto session = NetSession::start(std::move(*connected), 1, (flags & 1) != 0);
    if (!session) return error_from_io(session.error());
    // Bit 0 of flags was same_time; the bits above it are the winner rule.
    session->winner_rule = static_cast<std::uint8_t>(flags >> 1);
    session->wide_byte = wide_byte;
    return std::move(*session);
}

// The offer is read without its first byte: the length is at 0 to 3 big-endian, the id at 4 to 11
// and the digest at 12 to 43. The data is accepted only when its digest matches and the installed
// module reports the announced id.
Handshake receive_module(const Socket& socket, const std::optional<ModuleInstallPlace>& place) {
    const auto deadline = std::chrono::steady_clock::now() + transfer_time;
    std::array<std::uint8_t, offer_bytes - 1> offer{};
    if (const auto error = read_exact_before(socket, offer, deadline)) return error_from_io(error);
    const std::uint32_t length = static_cast<std::uint32_t>(offer[0]) << 24 |
                                 static_cast<std::uint32_t>(offer[1]) << 16 |
                                 static_cast<std::uint32_t>(offer[2]) << 8 | offer[3];
    // Refused without an answer. The host's read of the answer then ends with the closed
    // connection or its deadline.
    if (length == 0 || length > max_module_bytes || !place) return net_error::OtherModule{};
    const std::array<std::uint8_t, 1> accept{accept_transfer};
    if (const auto error = detail::send_all(socket, accept, deadline)) return error_from_io(error);

    std::vector<std::uint8_t> bytes(length);
    // Any failure while reading the data counts as a rejected module.
    if (read_exact_before(socket, bytes, deadline)) return net_error::ModuleRejected{};
    if (!std::ranges::equal(sha256(bytes), std::span(offer).subspan(12, 32))) {
        return net_error::ModuleRejected{};
    }
    // Listed before installing, so a file that was already there is never removed below.
    const auto before = module_files(place->modules_folder);
    const auto installed =
        modules::install_received(place->modules_folder, bytes, place->data_folder);
    if (!installed) return net_error::ModuleRejected{};
    if (!std::ranges::equal(modules::parse_module_id(installed->id),
                            std::span(offer).subspan(4, 8))) {
        // Not the module the host announced: what the player is told is what happened, so a
        // file that this transfer alone put there goes again.
        if (!before.contains(installed->path.filename().string())) {
            std::error_code ignored;
            std::filesystem::remove(installed->path, ignored);
        }
        return net_error::ModuleRejected{};
    }
    return net_error::ModuleReceived{installed->id};
}

// The thread owns its arguments. A thread that cannot start is reported through internal_error.
HandshakeReceiver start_join(std::string address, std::string own_module_id,
                             std::optional<ModuleInstallPlace> place) {
    auto [sender, receiver] = detail::handshake_channel();
    try {
        std::thread(join_thread, std::move(sender), std::move(address), std::move(own_module_id),
                    std::move(place))
            .detach();
    } catch (const std::system_error& e) {
        morvi::internal_error(std::string("could not start the join thread: ") + e.what());
    }
    return std::move(receiver);
}

// Ended without a value means the thread returned without a result; it is reported as a Connect
// error carrying thread_ended.
std::optional<Handshake> poll_join(HandshakeReceiver& receiver) {
    std::optional<Handshake> result;
    switch (receiver.take(result)) {
        case HandshakeReceiver::Look::Waiting:
            return std::nullopt;
        case HandshakeReceiver::Look::Ready:
            return result;
        case HandshakeReceiver::Look::Ended:
            break;
    }
    return Handshake(net_error::Connect{make_error(NetIoError::thread_ended)});
}

}  // namespace net
