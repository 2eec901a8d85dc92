// The receive thread's channel to the main thread: byte chunks in arrival order, at most 64
// waiting. A full channel blocks the receive thread, which then stops reading the socket, so
// that the peer is slowed down by the connection itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "morvi/app/net.hpp"

namespace net::detail {

using Chunk = std::vector<std::uint8_t>;

// What one look at the channel found.
enum class Take : std::uint8_t { Taken, Empty, Disconnected };

struct ChunkChannel {
    std::mutex mutex;
    std::condition_variable space;
    std::deque<Chunk> chunks;
    bool sender_gone = false;
    bool receiver_gone = false;

    // Waits while the channel is full; false when the receiving end is gone.
    bool send(Chunk chunk) {
        std::unique_lock lock(mutex);
        space.wait(lock, [this] { return receiver_gone || chunks.size() < channel_chunks; });
        if (receiver_gone) return false;
        chunks.push_back(std::move(chunk));
        return true;
    }

    // Never waits. Disconnected only once everything sent has been taken.
    Take take(Chunk& out) {
        std::unique_lock lock(mutex);
        if (chunks.empty()) return sender_gone ? Take::Disconnected : Take::Empty;
        out = std::move(chunks.front());
        chunks.pop_front();
        lock.unlock();
        space.notify_one();
        return Take::Taken;
    }

    void close_sender() {
        const std::lock_guard lock(mutex);
        sender_gone = true;
    }

    // Wakes a sender that waits for room, whose send then fails.
    void close_receiver() {
        {
            const std::lock_guard lock(mutex);
            receiver_gone = true;
            chunks.clear();
        }
        space.notify_all();
    }
};

}  // namespace net::detail
