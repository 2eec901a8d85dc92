// The worker's end of a handshake's result channel: at most one result goes from a greeting
// or join thread to the main thread. Letting the end go without a send tells the main thread
// that no result comes; a result that nobody listens for any more comes back to the worker.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "morvi/app/net.hpp"

namespace net::detail {

struct HandshakeState {
    std::mutex mutex;
    std::optional<Handshake> value;
    bool sender_gone = false;
    bool receiver_gone = false;
};

class HandshakeSender {
public:
    explicit HandshakeSender(std::shared_ptr<HandshakeState> state) : state_(std::move(state)) {}
    HandshakeSender(HandshakeSender&&) noexcept = default;
    HandshakeSender& operator=(HandshakeSender&&) = delete;
    HandshakeSender(const HandshakeSender&) = delete;
    HandshakeSender& operator=(const HandshakeSender&) = delete;
    ~HandshakeSender() {
        if (!state_) return;
        const std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
    }

    // Hands the result over; gives it back when nobody listens any more.
    std::optional<Handshake> send(Handshake result) {
        const std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
        if (state_->receiver_gone) return std::optional<Handshake>(std::move(result));
        state_->value.emplace(std::move(result));
        return std::nullopt;
    }

private:
    std::shared_ptr<HandshakeState> state_;
};

// A new channel's two ends.
std::pair<HandshakeSender, HandshakeReceiver> handshake_channel();

// True for a handshake whose session could not start its receive thread. Its thread ends
// without a result: the host drops the greeting, the joining side reads a thread that ended.
bool ends_without_result(const Handshake& result);

}  // namespace net::detail
