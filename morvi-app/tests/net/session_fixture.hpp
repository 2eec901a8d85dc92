// A session started over a fresh loopback connection whose peer the test plays, and what the
// session sent, read up to a marker message.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "morvi/app/net.hpp"
#include "net/loopback.hpp"

namespace session_fixture {

struct Connected {
    NetSession session;
    net::Socket peer;
};

inline std::optional<Connected> connected(int family = AF_INET, std::uint8_t player_index = 0,
                                          bool same_time = true) {
    auto pair = loopback::connect_pair(family);
    if (!pair) return std::nullopt;
    auto session = NetSession::start(std::move(pair->ours), player_index, same_time);
    if (!session) {
        ADD_FAILURE() << "start: " << session.error().message();
        return std::nullopt;
    }
    return Connected{std::move(*session), std::move(pair->peer)};
}

inline std::array<std::uint8_t, net::message::sync_length> sync_bytes(std::uint64_t frame,
                                                                      std::uint32_t hash) {
    std::array<std::uint8_t, net::message::sync_length> bytes{2};
    for (std::size_t i = 0; i < 8; ++i) bytes[1 + i] = static_cast<std::uint8_t>(frame >> (8 * i));
    for (std::size_t i = 0; i < 4; ++i) bytes[9 + i] = static_cast<std::uint8_t>(hash >> (8 * i));
    return bytes;
}

// Everything the session has sent since the last call: a marker sync goes out after it, and
// the peer reads up to the marker.
inline std::vector<std::uint8_t> sent_so_far(Connected& c) {
    constexpr std::uint64_t marker_frame = 0xfeedfacecafebeef;
    constexpr std::uint32_t marker_hash = 0x5a5a5a5a;
    c.session.send_sync(marker_frame, marker_hash);
    const auto marker = sync_bytes(marker_frame, marker_hash);
    std::vector<std::uint8_t> out;
    for (int reads = 0; reads < 10'000; ++reads) {
        if (out.size() >= marker.size() &&
            std::equal(marker.begin(), marker.end(), out.end() - marker.size())) {
            out.erase(out.end() - static_cast<std::ptrdiff_t>(marker.size()), out.end());
            return out;
        }
        const auto more = loopback::read_bytes(c.peer, 1);
        if (more.empty()) break;
        out.insert(out.end(), more.begin(), more.end());
    }
    ADD_FAILURE() << "the marker did not arrive";
    return out;
}

}  // namespace session_fixture
