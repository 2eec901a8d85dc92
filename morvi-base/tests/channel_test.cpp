// The worker-to-owner channel: messages in order, and either end going away first.
#include "morvi/base/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

TEST(Channel, DeliversInOrderAndClosesOnlyWhenDrained) {
    auto [sender, receiver] = morvi::make_channel<std::string>();
    EXPECT_EQ(receiver.poll().state, morvi::PollState::Waiting);
    {
        auto worker_end = std::move(sender);
        std::thread worker([&worker_end] {
            EXPECT_TRUE(worker_end.send("first"));
            EXPECT_TRUE(worker_end.send("second"));
        });
        worker.join();
    }
    // The sender is gone, but what it sent is still taken before the channel reads closed.
    auto a = receiver.poll();
    ASSERT_EQ(a.state, morvi::PollState::Ready);
    EXPECT_EQ(*a.value, "first");
    EXPECT_EQ(*receiver.poll().value, "second");
    EXPECT_EQ(receiver.poll().state, morvi::PollState::Closed);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [sender, receiver] = morvi::make_channel<int>();
    EXPECT_TRUE(sender.send(1));
    // Replacing the receiving end drops the old one, as a screen does with a finished job.
    receiver = morvi::make_channel<int>().second;
    EXPECT_FALSE(sender.send(2));
}
