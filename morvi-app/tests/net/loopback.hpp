// Two ends of one TCP connection on the loopback address for the network tests: the end a
// session takes and the peer that a test drives by hand, with bounded waits throughout.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "morvi/app/net.hpp"

namespace loopback {

using namespace std::chrono_literals;

struct Pair {
    net::Socket ours;  // goes into the session
    net::Socket peer;  // the other program, played by the test
};

// A connected pair over 127.0.0.1 or [::1]; none where the family has no loopback here.
inline std::optional<Pair> connect_pair(int family = AF_INET) {
    net::Socket listener(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.is_open()) return std::nullopt;
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        size = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof v4;
    }
    auto* any = reinterpret_cast<sockaddr*>(&address);
    if (::bind(listener.fd(), any, size) != 0 || ::listen(listener.fd(), 1) != 0 ||
        ::getsockname(listener.fd(), any, &size) != 0) {
        return std::nullopt;
    }
    net::Socket ours(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!ours.is_open() || ::connect(ours.fd(), any, size) != 0) return std::nullopt;
    net::Socket peer(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.is_open()) return std::nullopt;
    return Pair{std::move(ours), std::move(peer)};
}

inline bool write_all(const net::Socket& socket, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
}

inline bool write_all(const net::Socket& socket, std::initializer_list<std::uint8_t> bytes) {
    return write_all(socket, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

// Up to `count` bytes, waiting at most `limit` for them; fewer when the peer closed.
inline std::vector<std::uint8_t> read_bytes(const net::Socket& socket, std::size_t count,
                                            std::chrono::milliseconds limit = 5000ms) {
    std::vector<std::uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{socket.fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        std::uint8_t buffer[4096];
        const ssize_t got =
            ::recv(socket.fd(), buffer, std::min(sizeof buffer, count - out.size()), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}

// Everything up to the end of the stream, or none when the end does not come within `limit`.
inline std::optional<std::vector<std::uint8_t>> read_to_end(
    const net::Socket& socket, std::chrono::milliseconds limit = 5000ms) {
    std::vector<std::uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{socket.fd(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        std::uint8_t buffer[4096];
        const ssize_t got = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return out;
        out.insert(out.end(), buffer, buffer + got);
    }
    return std::nullopt;
}

// True when the other end has closed or shut its side down within `limit`: a read finds the
// end of the stream (bytes still waiting are read and dropped).
inline bool sees_end(const net::Socket& socket, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{socket.fd(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        std::uint8_t buffer[4096];
        const ssize_t got = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (got == 0) return true;
        if (got < 0 && errno != EINTR) return true;
    }
    return false;
}

// While it lives no new thread of the process can start: the stack that a thread takes by
// default is made larger than the address space. Threads started before run on.
class ThreadsCannotStart {
public:
    ThreadsCannotStart() {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 47);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ThreadsCannotStart(const ThreadsCannotStart&) = delete;
    ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;
    ~ThreadsCannotStart() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }

    // True when a thread indeed cannot start.
    static bool holds() {
        try {
            std::thread([] {}).join();
            return false;
        } catch (const std::system_error&) {
            return true;
        }
    }

private:
    pthread_attr_t saved_{};
};

// Polls the session until `done` holds or the limit passes; false on the limit.
template <class Done>
bool poll_until(NetSession& session, Done done, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        session.poll();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

}  // namespace loopback
