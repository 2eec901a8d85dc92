// Socket handles and the few calls netplay makes on them, on POSIX sockets.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "detail/socket_ops.hpp"

namespace net {

// The source is left at -1, so its destructor closes nothing and each descriptor keeps exactly one
// owner.
Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        // The held descriptor is closed before the other is taken; moving onto itself changes
        // nothing.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}

namespace detail {
namespace {

std::error_code set_option(const Socket& socket, int level, int name, const void* value,
                           socklen_t size) {
    if (::setsockopt(socket.fd(), level, name, value, size) != 0) return last_error();
    return {};
}

// Splits milliseconds into whole seconds and microseconds, e.g. 1500 ms gives 1 s and 500000 µs; a
// zero time-out means a call waits without limit.
std::error_code set_timeout(const Socket& socket, int name, std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return set_option(socket, SOL_SOCKET, name, &tv, sizeof tv);
}

}  // namespace

// Must be called straight after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }

std::error_code set_no_delay(const Socket& socket) {
    const int on = 1;
    return set_option(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

namespace {

std::error_code set_flag(const Socket& socket, bool non_blocking) {
    const int flags = ::fcntl(socket.fd(), F_GETFL);
    if (flags < 0) return last_error();
    const int wanted = non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    // F_SETFL is skipped when the flag already has the wanted value.
    if (wanted != flags && ::fcntl(socket.fd(), F_SETFL, wanted) != 0) return last_error();
    return {};
}

}  // namespace

std::error_code set_blocking(const Socket& socket) { return set_flag(socket, false); }

std::error_code set_non_blocking(const Socket& socket) { return set_flag(socket, true); }

std::error_code set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout) {
    return set_timeout(socket, SO_RCVTIMEO, timeout);
}

std::error_code set_send_timeout(const Socket& socket, std::chrono::milliseconds timeout) {
    return set_timeout(socket, SO_SNDTIMEO, timeout);
}

morvi::Result<Socket, std::error_code> duplicate(const Socket& socket) {
    // The copy refers to the same socket under its own descriptor and is closed on exec.
    const int fd = ::fcntl(socket.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return morvi::Unexpected(last_error());
    return Socket(fd);
}

// Partial sends continue from where they stopped and EINTR is retried; the deadline is checked
// only between partial sends, so a single blocked send lasts until the socket's send time-out. An
// empty error code means every byte went out.
std::error_code send_all(const Socket& socket, std::span<const std::uint8_t> bytes,
                         std::chrono::steady_clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
        if (!bytes.empty() && std::chrono::steady_clock::now() >= deadline) {
            return std::make_error_code(std::errc::operation_would_block);
        }
    }
    return {};
}

// A result of zero means the peer closed; a receive time-out comes back as an error.
morvi::Result<std::size_t, std::error_code> receive_some(const Socket& socket,
                                                         std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t got = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return morvi::Unexpected(last_error());
    }
}

// The result is ignored; shutdown acts on the socket itself, so its duplicate descriptors are
// affected too.
void shut_down_both(const Socket& socket) { ::shutdown(socket.fd(), SHUT_RDWR); }

}  // namespace detail
}  // namespace net
