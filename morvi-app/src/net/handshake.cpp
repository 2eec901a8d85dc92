// The result channel of the greeting and join threads, and netplay's own I/O errors.
#include <string>

#include "detail/one_shot.hpp"
#include "morvi/app/net.hpp"

namespace net {
namespace {

// Gives NetIoError codes their texts. A code that the switch does not list gets the closing
// fallback text.
class NetCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "net"; }
    std::string message(int code) const override {
        switch (static_cast<NetIoError>(code)) {
            case NetIoError::unexpected_end:
                return "the connection ended before the message was complete";
            case NetIoError::thread_ended:
                return "connection thread ended";
            case NetIoError::no_receive_thread:
                return "the receive thread could not start";
        }
        return "unknown network error";
    }
};

}  // namespace

// The category is one function-local static, so every code made here refers to the same object.
// That lets == in ends_without_result match both the value and the category.
std::error_code make_error(NetIoError error) {
    static const NetCategory category;
    return {static_cast<int>(error), category};
}

namespace detail {

// True only for a Connect error that carries no_receive_thread. The greeting and join threads then
// return without sending anything.
bool ends_without_result(const Handshake& result) {
    const auto* error = std::get_if<NetError>(&result);
    const auto* connect = error ? std::get_if<net_error::Connect>(error) : nullptr;
    return connect && connect->error == make_error(NetIoError::no_receive_thread);
}

}  // namespace detail

HandshakeReceiver::HandshakeReceiver(std::shared_ptr<detail::HandshakeState> state)
    : state_(std::move(state)) {}

HandshakeReceiver::HandshakeReceiver(HandshakeReceiver&& other) noexcept
    : state_(std::move(other.state_)) {}

// The old state is released first, so a session still waiting in it says goodbye before this
// receiver takes the other's channel.
HandshakeReceiver& HandshakeReceiver::operator=(HandshakeReceiver&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

HandshakeReceiver::~HandshakeReceiver() { release(); }

// The delivered value is moved out and cleared, so a later call sees Waiting or Ended, never the
// same value twice. A moved-from receiver has no state and reports Ended.
HandshakeReceiver::Look HandshakeReceiver::take(std::optional<Handshake>& out) {
    if (!state_) return Look::Ended;
    const std::lock_guard lock(state_->mutex);
    if (state_->value) {
        out.emplace(std::move(*state_->value));
        state_->value.reset();
        return Look::Ready;
    }
    return state_->sender_gone ? Look::Ended : Look::Waiting;
}

// The receiver is marked gone, and any undelivered value is taken, under the lock. The session is
// closed only after the lock is released.
void HandshakeReceiver::release() noexcept {
    if (!state_) return;
    std::optional<Handshake> delivered;
    {
        const std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        delivered = std::move(state_->value);
        state_->value.reset();
    }
    state_.reset();
    // A session nobody will play says goodbye to its peer.
    if (delivered) {
        if (auto* session = std::get_if<NetSession>(&*delivered)) session->close();
    }
}

namespace detail {

std::pair<HandshakeSender, HandshakeReceiver> handshake_channel() {
    auto state = std::make_shared<HandshakeState>();
    return {HandshakeSender(state), HandshakeReceiver(state)};
}

}  // namespace detail
}  // namespace net
