// A one-way channel from a worker thread to the thread that owns it: the worker sends, the
// owner polls once per frame without blocking, and either side may go away first.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace morvi {

// What one poll found: a message, nothing yet, or nothing ever again (the sender is gone and
// everything it sent has been taken).
enum class PollState : std::uint8_t { Ready, Waiting, Closed };

template <class T>
struct Polled {
    PollState state = PollState::Waiting;
    std::optional<T> value;  // set when Ready
};

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::deque<T> queue;
    bool sender_gone = false;
    bool receiver_gone = false;
};

// What both ends share: the state, and marking their side gone when they are dropped.
template <class T, bool ChannelState<T>::*gone>
class ChannelEnd {
public:
    explicit ChannelEnd(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
    ChannelEnd(ChannelEnd&&) noexcept = default;
    ChannelEnd& operator=(ChannelEnd&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ChannelEnd(const ChannelEnd&) = delete;
    ChannelEnd& operator=(const ChannelEnd&) = delete;
    ~ChannelEnd() { close(); }

protected:
    std::shared_ptr<ChannelState<T>> state_;

private:
    void close() {
        if (!state_) return;
        const std::lock_guard lock(state_->mutex);
        (*state_).*gone = true;
    }
};
}  // namespace detail

// The sending end; dropping it closes the channel once its messages are taken.
template <class T>
class Sender : public detail::ChannelEnd<T, &detail::ChannelState<T>::sender_gone> {
public:
    using detail::ChannelEnd<T, &detail::ChannelState<T>::sender_gone>::ChannelEnd;

    // False when the receiving end is gone; the message is then dropped.
    bool send(T message) {
        const std::lock_guard lock(this->state_->mutex);
        if (this->state_->receiver_gone) return false;
        this->state_->queue.push_back(std::move(message));
        return true;
    }
};

// The receiving end; dropping it makes later sends fail.
template <class T>
class Receiver : public detail::ChannelEnd<T, &detail::ChannelState<T>::receiver_gone> {
public:
    using detail::ChannelEnd<T, &detail::ChannelState<T>::receiver_gone>::ChannelEnd;

    // Never blocks longer than the other side's send.
    Polled<T> poll() {
        const std::lock_guard lock(this->state_->mutex);
        auto& state = *this->state_;
        if (!state.queue.empty()) {
            Polled<T> out{PollState::Ready, std::move(state.queue.front())};
            state.queue.pop_front();
            return out;
        }
        return {state.sender_gone ? PollState::Closed : PollState::Waiting, std::nullopt};
    }
};

// An unbounded channel.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace morvi
