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

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::deque<T> queue;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

// What one poll found: a message, nothing yet, or nothing ever again (the sender is gone and
// everything it sent has been taken).
enum class PollState : std::uint8_t { Ready, Waiting, Closed };

template <class T>
struct Polled {
    PollState state = PollState::Waiting;
    std::optional<T> value;  // set when Ready
};

// The sending end; dropping it closes the channel once its messages are taken.
template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { close(); }

    // False when the receiving end is gone; the message is then dropped.
    bool send(T message) {
        const std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone) return false;
        state_->queue.push_back(std::move(message));
        return true;
    }

private:
    void close() {
        if (!state_) return;
        const std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

// The receiving end; dropping it makes later sends fail.
template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Never blocks longer than the other side's send.
    Polled<T> poll() {
        const std::lock_guard lock(state_->mutex);
        if (!state_->queue.empty()) {
            Polled<T> out{PollState::Ready, std::move(state_->queue.front())};
            state_->queue.pop_front();
            return out;
        }
        return {state_->sender_gone ? PollState::Closed : PollState::Waiting, std::nullopt};
    }

private:
    void close() {
        if (!state_) return;
        const std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

// An unbounded channel.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace morvi
