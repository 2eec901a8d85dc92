// The search for hosted games on the local network, and the machine's own address that a
// hosting player tells the other.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "detail/socket_ops.hpp"
#include "morvi/app/errors.hpp"
#include "morvi/app/net.hpp"

namespace net {
namespace {

// LanSearch::poll sends the search datagram again only once more than this has passed since its
// last send, however often poll itself is called.
constexpr std::chrono::seconds search_interval{1};

// The address bytes are copied unchanged and only the port is turned from network to host order; a
// family other than IPv4 or IPv6 yields no peer, and callers then skip that address.
std::optional<PeerAddress> peer_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        main::Ipv4Address ip{};
        std::memcpy(ip.data(), &v4.sin_addr, ip.size());
        return PeerAddress{ip, ntohs(v4.sin_port)};
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        main::Ipv6Address ip{};
        std::memcpy(ip.data(), &v6.sin6_addr, ip.size());
        return PeerAddress{ip, ntohs(v6.sin6_port)};
    }
    return std::nullopt;
}

// A UDP socket on any port of all IPv4 addresses.
morvi::Result<Socket, std::error_code> any_udp_socket() {
    // SOCK_CLOEXEC keeps the descriptor out of any program started through exec.
    Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.is_open()) return morvi::Unexpected(detail::last_error());
    // The zeroed port lets the system choose a free port at bind.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        return morvi::Unexpected(detail::last_error());
    }
    return socket;
}

}  // namespace

// Any failing step gives no address rather than an error, so a machine without a route toward the
// probe simply has no address to tell.
std::optional<main::IpAddress> local_address() {
    auto socket = any_udp_socket();
    if (!socket) return std::nullopt;
    // The documentation range is used by no network: connecting only makes the system pick
    // the route and the local address; nothing is sent.
    sockaddr_in probe{};
    probe.sin_family = AF_INET;
    probe.sin_port = htons(9);
    probe.sin_addr.s_addr = htonl(0xC0000201);  // 192.0.2.1
    if (::connect(socket->fd(), reinterpret_cast<const sockaddr*>(&probe), sizeof probe) != 0) {
        return std::nullopt;
    }
    sockaddr_storage own{};
    socklen_t size = sizeof own;
    if (::getsockname(socket->fd(), reinterpret_cast<sockaddr*>(&own), &size) != 0) {
        return std::nullopt;
    }
    const auto peer = peer_of(own);
    if (!peer) return std::nullopt;
    // Only the address is kept; the port is the one bind chose for this short-lived socket.
    return peer->ip;
}

void print_search_error(std::error_code error) {
    main::print_error_line(fmt::format("could not search for games: {}", error.message()));
}

}  // namespace net

// The search goes to every IPv4 host of the local network on the game's port.
morvi::Result<LanSearch, std::error_code> LanSearch::open() {
    return open_towards({main::Ipv4Address{255, 255, 255, 255}, net::NET_PORT});
}

// The target must hold an IPv4 address, because poll reads it with std::get; SO_BROADCAST lets
// sendto reach a broadcast address, and non-blocking mode lets poll's receive loop return as soon
// as nothing is waiting.
morvi::Result<LanSearch, std::error_code> LanSearch::open_towards(const net::PeerAddress& target) {
    auto socket = net::any_udp_socket();
    if (!socket) return morvi::Unexpected(socket.error());
    const int on = 1;
    if (::setsockopt(socket->fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        return morvi::Unexpected(net::detail::last_error());
    }
    if (const auto error = net::detail::set_non_blocking(*socket)) return morvi::Unexpected(error);
    LanSearch search;
    search.socket_ = std::move(*socket);
    search.target_ = target;
    return search;
}

void LanSearch::poll() {
    const auto now = std::chrono::steady_clock::now();
    // The first call sends at once, since no send has happened yet.
    if (!last_broadcast || now - *last_broadcast > net::search_interval) {
        last_broadcast = now;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(target_.port);
        const auto& ip = std::get<main::Ipv4Address>(target_.ip);
        std::memcpy(&to.sin_addr, ip.data(), ip.size());
        const ssize_t sent =
            ::sendto(socket_.fd(), net::search_datagram.data(), net::search_datagram.size(),
                     MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // Only the latest send decides the flag, and a short send counts as failed.
        search_failed = sent != static_cast<ssize_t>(net::search_datagram.size());
    }
    std::array<char, net::datagram_buffer> buffer{};
    // Drains every waiting datagram; recvfrom returns a negative count once none is left, or on
    // any error, which ends the loop.
    for (;;) {
        sockaddr_storage from{};
        socklen_t size = sizeof from;
        const ssize_t got = ::recvfrom(socket_.fd(), buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0) break;
        if (std::string_view(buffer.data(), static_cast<std::size_t>(got)) != net::offer_datagram) {
            continue;
        }
        const auto peer = net::peer_of(from);
        if (!peer) continue;
        std::string text = net::address_with_port(*peer);
        // Each address with its port is listed once, in the order first seen, so the repeated
        // offers of one host add nothing.
        if (std::ranges::find(found, text) == found.end()) found.push_back(std::move(text));
    }
}
