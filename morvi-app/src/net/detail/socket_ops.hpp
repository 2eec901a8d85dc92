// The socket calls of netplay on one handle each: options, whole writes, reads and shutdown.
// Interrupted calls are retried; a peer that has gone never raises a signal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include "morvi/app/net.hpp"
#include "morvi/base/result.hpp"

namespace net::detail {

// The error of the last failed system call.
std::error_code last_error();

std::error_code set_no_delay(const Socket& socket);
std::error_code set_blocking(const Socket& socket);
std::error_code set_non_blocking(const Socket& socket);
// A time-out of 0 means none: the calls wait as long as it takes.
std::error_code set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout);
std::error_code set_send_timeout(const Socket& socket, std::chrono::milliseconds timeout);

// A second handle on the same connection, not inherited by child processes.
morvi::Result<Socket, std::error_code> duplicate(const Socket& socket);

// Writes every byte or fails. The socket's send time-out ends a blocked write as would-block;
// a write that the time-out cut short after some bytes fails as well once the deadline has
// passed, so that one message never waits longer than that.
std::error_code send_all(const Socket& socket, std::span<const std::uint8_t> bytes,
                         std::chrono::steady_clock::time_point deadline);

// Reads what has arrived, at most the buffer's size; 0 when the peer closed or the socket was
// shut down.
morvi::Result<std::size_t, std::error_code> receive_some(const Socket& socket,
                                                         std::span<std::uint8_t> buffer);

// Both directions; errors (a socket that is already shut down) do not matter.
void shut_down_both(const Socket& socket);

}  // namespace net::detail
