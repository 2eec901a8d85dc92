// The network session over loopback TCP: its start, the in-game messages however the bytes
// arrive, the queue limits, the end texts, the send rule after a failure, the goodbye and the
// release; and the input byte of a frame.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <thread>
#include <vector>

#include "morvi/app/net.hpp"
#include "morvi/core/state.hpp"
#include "net/loopback.hpp"
#include "net/session_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using loopback::poll_until;
using session_fixture::connected;
using session_fixture::sync_bytes;

std::vector<std::uint8_t> inputs_of(const NetSession& s) {
    return {s.remote_inputs.begin(), s.remote_inputs.end()};
}

// Only seven flags travel; the receiver never sees the other six, whatever the sender held.
TEST(NetInput, SevenFlagsTravelInOneByte) {
    FrameInput all;
    for (auto* flag : {&all.left, &all.right, &all.up, &all.duck, &all.jump, &all.fire, &all.item,
                       &all.start, &all.give_up, &all.next_stage, &all.previous_stage,
                       &all.toggle_god_mode, &all.toggle_infinite_lives}) {
        *flag = 1;
    }
    EXPECT_EQ(net::pack_input(all), 0x7f);
    EXPECT_EQ(net::pack_input(FrameInput{}), 0x00);

    FrameInput jump_right;
    jump_right.right = 1;
    jump_right.jump = 1;
    EXPECT_EQ(net::pack_input(jump_right), 0x0a);
    EXPECT_EQ(net::unpack_input(0x0a), jump_right);
    EXPECT_EQ(net::unpack_input(0x8a), jump_right);  // bit 7 is ignored

    FrameInput travelled = all;
    travelled.up = travelled.start = travelled.next_stage = travelled.previous_stage = 0;
    travelled.toggle_god_mode = travelled.toggle_infinite_lives = 0;
    EXPECT_EQ(net::unpack_input(net::pack_input(all)), travelled);
    FrameInput give_up;
    give_up.give_up = 1;
    EXPECT_EQ(net::unpack_input(0x40), give_up);
}

// The set-up needs a TCP socket: a local stream pair refuses no-delay, and the start then
// closes what it was given.
TEST(NetSession, AFailedSetUpClosesTheSocketAndGivesItsError) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    net::Socket ours(fds[0]);
    const net::Socket other(fds[1]);

    const auto session = NetSession::start(std::move(ours), 1, false);
    ASSERT_FALSE(session.has_value());
    EXPECT_TRUE(session.error());
    EXPECT_TRUE(loopback::sees_end(other, 1000ms));
}

// Every kind in one stream, several per write, over both loopback families.
TEST(NetSession, ParsesEveryKindOfMessageInOrder) {
    for (const int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "127.0.0.1" : "[::1]");
        auto c = connected(family);
        if (!c) {
            if (family == AF_INET6) continue;  // a machine without IPv6 loopback
            FAIL() << "no loopback connection";
        }
        NetSession& s = c->session;
        EXPECT_EQ(s.player_index, 0);
        EXPECT_TRUE(s.same_time);

        const auto sync = sync_bytes(0x0102030405060708, 0xdeadbeef);
        std::vector<std::uint8_t> stream{1, 0x11, 4, 2, 5};
        stream.insert(stream.end(), sync.begin(), sync.end());
        stream.insert(stream.end(), {1, 0x22, 1, 0x33});
        ASSERT_TRUE(loopback::write_all(c->peer, stream));
        ASSERT_TRUE(poll_until(s, [&] { return s.remote_inputs.size() == 3; }));

        EXPECT_EQ(inputs_of(s), (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
        EXPECT_EQ(s.inputs_since_step, 3u);
        EXPECT_TRUE(s.other_paused);  // any byte but 0 is a pause
        EXPECT_TRUE(s.other_ready);
        ASSERT_EQ(s.remote_hashes.size(), 1u);
        EXPECT_EQ(s.remote_hashes.front(), (FrameHash{0x0102030405060708, 0xdeadbeef}));
        EXPECT_FALSE(s.end_text);

        ASSERT_TRUE(loopback::write_all(c->peer, {4, 0}));
        ASSERT_TRUE(poll_until(s, [&] { return !s.other_paused; }));
        EXPECT_FALSE(s.end_text);
    }
}

// A sync message that trickles in one byte per chunk counts only once its 13th byte is there.
TEST(NetSession, ASplitSyncIsParsedWhenItsLastByteArrives) {
    auto c = connected();
    ASSERT_TRUE(c);
    NetSession& s = c->session;
    const auto sync = sync_bytes(64, 0x12345678);
    for (std::size_t i = 0; i < sync.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "byte " << i);
        EXPECT_TRUE(s.remote_hashes.empty());
        ASSERT_TRUE(loopback::write_all(c->peer, {sync[i]}));
        if (i + 1 < sync.size()) {
            ASSERT_TRUE(poll_until(s, [&] { return s.incoming.size() == i + 1; }));
        }
    }
    ASSERT_TRUE(poll_until(s, [&] { return !s.remote_hashes.empty(); }));
    EXPECT_EQ(s.remote_hashes.front(), (FrameHash{64, 0x12345678}));
    EXPECT_TRUE(s.incoming.empty());
    EXPECT_FALSE(s.end_text);
}

// A kind that does not exist ends the session at once, whatever follows it and whatever end
// text was set before.
TEST(NetSession, AnUnknownKindEndsTheSessionAtOnce) {
    struct Case {
        std::uint8_t kind;
        std::optional<std::string> earlier_end;
    };
    const Case cases[] = {{0, std::nullopt},
                          {6, std::nullopt},
                          {255, std::nullopt},
                          {0, std::string(net::other_player_left)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int{c.kind});
        auto link = connected();
        ASSERT_TRUE(link);
        NetSession& s = link->session;
        s.end_text = c.earlier_end;
        ASSERT_TRUE(loopback::write_all(link->peer, {1, 0x01, c.kind, 1, 0x02, 5}));
        ASSERT_TRUE(poll_until(s, [&] { return s.end_text == net::connection_lost; }));
        EXPECT_EQ(inputs_of(s), std::vector<std::uint8_t>{0x01});
        EXPECT_FALSE(s.other_ready);
    }
}

// The queues of unapplied inputs and uncompared hashes hold exactly their limit; one more
// message means the peer is not playing by the rules.
TEST(NetSession, QueueLimitsEndTheSessionOneMessagePastThem) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> message;
        std::size_t limit;
        bool hashes;  // the queue that fills: received hashes, else inputs
    };
    const auto sync = sync_bytes(64, 1);
    const Case cases[] = {
        {"inputs", {1, 0x2a}, net::max_remote_inputs, false},
        {"hashes", {sync.begin(), sync.end()}, net::max_remote_hashes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = connected();
        ASSERT_TRUE(link);
        NetSession& s = link->session;
        const auto queued = [&] {
            return c.hashes ? s.remote_hashes.size() : s.remote_inputs.size();
        };
        std::vector<std::uint8_t> stream;
        stream.reserve(c.message.size() * c.limit);
        for (std::size_t i = 0; i < c.limit; ++i) {
            stream.insert(stream.end(), c.message.begin(), c.message.end());
        }
        // The session pushes back while it is not polled, so the peer writes from a thread.
        std::thread writer([&] { loopback::write_all(link->peer, stream); });
        const bool all = poll_until(
            s, [&] { return queued() == c.limit; }, 60s);
        writer.join();
        ASSERT_TRUE(all);
        EXPECT_FALSE(s.end_text);

        ASSERT_TRUE(loopback::write_all(link->peer, c.message));
        ASSERT_TRUE(poll_until(s, [&] { return s.end_text.has_value(); }));
        EXPECT_EQ(s.end_text, net::connection_lost);
        EXPECT_EQ(queued(), c.limit + 1);
    }
}

// Unpolled, the receive thread holds at most 64 chunks and then stops reading, so the peer's
// writes stall; a poll takes at most those 64 chunks, and nothing is lost or reordered.
TEST(NetSession, AnUnpolledSessionPushesBackAndLosesNothing) {
    auto pair = loopback::connect_pair();
    ASSERT_TRUE(pair);
    // Socket buffers of a fixed size, so that what the connection itself holds stays known.
    const int buffer = 64 * 1024;
    ASSERT_EQ(::setsockopt(pair->ours.fd(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer), 0);
    ASSERT_EQ(::setsockopt(pair->peer.fd(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer), 0);
    auto started = NetSession::start(std::move(pair->ours), 0, true);
    ASSERT_TRUE(started);
    NetSession& s = *started;
    const net::Socket& peer = pair->peer;

    constexpr std::size_t count = 900'000;
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 0; i < count; ++i) {
        stream.insert(stream.end(), {1, static_cast<std::uint8_t>(i % 127)});
    }
    // Write without waiting until nothing more goes for 200 ms.
    std::size_t written = 0;
    auto last_progress = std::chrono::steady_clock::now();
    while (written < stream.size() && std::chrono::steady_clock::now() - last_progress < 200ms) {
        const ssize_t sent = ::send(peer.fd(), stream.data() + written, stream.size() - written,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            written += static_cast<std::size_t>(sent);
            last_progress = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    const std::size_t held = net::channel_chunks * net::chunk_bytes;
    EXPECT_LT(written, held + 512 * 1024) << "the receive thread kept reading";
    s.poll();
    EXPECT_LE(2 * s.remote_inputs.size() + s.incoming.size(), held);

    std::thread writer([&] { loopback::write_all(peer, std::span(stream).subspan(written)); });
    const bool all = poll_until(
        s, [&] { return s.remote_inputs.size() == count; }, 30s);
    writer.join();
    ASSERT_TRUE(all);
    for (std::size_t i = 0; i < count; ++i) {
        if (s.remote_inputs[i] != i % 127) FAIL() << "input " << i << " changed";
    }
}

// Both ways a peer goes: the end text waits until the inputs that did arrive are applied.
TEST(NetSession, TheEndWaitsForTheQueuedInputs) {
    struct Case {
        bool goodbye;
        std::string_view end;
    };
    const Case cases[] = {{true, net::other_player_left}, {false, net::connection_lost}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goodbye ? "goodbye" : "closed");
        auto link = connected();
        ASSERT_TRUE(link);
        NetSession& s = link->session;
        std::vector<std::uint8_t> stream{1, 1, 1, 2, 1, 3, 1, 4, 1, 5};
        if (c.goodbye) stream.push_back(3);
        ASSERT_TRUE(loopback::write_all(link->peer, stream));
        link->peer = net::Socket();
        ASSERT_TRUE(poll_until(s, [&] { return s.remote_inputs.size() == 5; }));
        if (c.goodbye) {
            ASSERT_TRUE(poll_until(s, [&] { return s.other_left; }));
        }
        while (!s.remote_inputs.empty()) {
            s.remote_inputs.pop_front();  // as a step applies them
            s.poll();
            if (!s.remote_inputs.empty()) {
                EXPECT_FALSE(s.end_text) << s.remote_inputs.size() << " still queued";
            }
        }
        ASSERT_TRUE(poll_until(s, [&] { return s.end_text.has_value(); }));
        EXPECT_EQ(s.end_text, c.end);
    }
}

// Half a second after the first failed send the session counts as lost, unless inputs are
// still queued.
TEST(NetSession, AFailedSendEndsTheSessionHalfASecondLater) {
    struct Case {
        std::chrono::milliseconds ago;
        std::size_t queued;
        bool ends;
    };
    const Case cases[] = {{0ms, 0, false},
                          {300ms, 0, false},
                          {500ms, 0, true},
                          {2000ms, 0, true},
                          {2000ms, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ago.count() << " ms, " << c.queued << " queued");
        NetSession s;
        s.send_failed_at = std::chrono::steady_clock::now() - c.ago;
        s.remote_inputs.assign(c.queued, 0);
        s.poll();
        EXPECT_EQ(s.end_text.has_value(), c.ends);
        if (c.ends) {
            EXPECT_EQ(s.end_text, net::connection_lost);
        }
    }
}

// A connection that takes nothing: the send that hits the send time-out fails, the later ones
// are not even tried, the session is lost half a second later, and the goodbye is not
// attempted while the shutdown still happens.
TEST(NetSession, AfterAFailedSendNothingIsWrittenAgain) {
    auto pair = loopback::connect_pair();
    ASSERT_TRUE(pair);
    const int small = 4096;
    ASSERT_EQ(::setsockopt(pair->ours.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    ASSERT_EQ(::setsockopt(pair->peer.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    auto started = NetSession::start(std::move(pair->ours), 1, false);
    ASSERT_TRUE(started);
    NetSession& s = *started;

    // Syncs whose bytes are all 2 fill the connection; no input (1) or goodbye (3) byte may
    // follow them.
    const auto start = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    while (!s.send_failed_at && std::chrono::steady_clock::now() - start < 20s) {
        s.send_sync(0x0202020202020202, 0x02020202);
        ++sent;
    }
    ASSERT_TRUE(s.send_failed_at) << sent << " syncs went out without a failure";
    const auto failed_at = *s.send_failed_at;

    const auto later = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
        const std::array<std::uint8_t, 2> input{1, 0x7f};
        s.send_bytes(input);
        s.send_sync(0x0202020202020202, 0x02020202);
        s.send_ready();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - later, 500ms) << "a send waited again";
    EXPECT_EQ(*s.send_failed_at, failed_at);
    s.poll();
    EXPECT_FALSE(s.end_text);

    std::this_thread::sleep_until(failed_at + net::lost_after_send_failure);
    s.poll();
    EXPECT_EQ(s.end_text, net::connection_lost);

    s.close();
    EXPECT_TRUE(s.closed);
    const int large = 1 << 20;
    ASSERT_EQ(::setsockopt(pair->peer.fd(), SOL_SOCKET, SO_RCVBUF, &large, sizeof large), 0);
    const auto received = loopback::read_to_end(pair->peer);
    ASSERT_TRUE(received) << "the goodbye did not shut the connection down";
    EXPECT_GT(received->size(), 0u);
    for (std::size_t i = 0; i < received->size(); ++i) {
        if ((*received)[i] != 2) FAIL() << "byte " << i << " is " << int{(*received)[i]};
    }
}

// The ready message goes out once, and not at all after the end.
TEST(NetSession, ReadyIsSaidOnceAndNotAfterTheEnd) {
    auto c = connected();
    ASSERT_TRUE(c);
    NetSession& s = c->session;
    s.send_ready();
    s.send_ready();
    EXPECT_TRUE(s.own_ready);
    s.send_sync(7, 9);  // a marker: everything before it was sent
    const auto sync = sync_bytes(7, 9);
    std::vector<std::uint8_t> expected{5};
    expected.insert(expected.end(), sync.begin(), sync.end());
    EXPECT_EQ(loopback::read_bytes(c->peer, expected.size()), expected);

    auto ended = connected();
    ASSERT_TRUE(ended);
    ended->session.end_text = std::string(net::connection_lost);
    ended->session.send_ready();
    EXPECT_FALSE(ended->session.own_ready);
    ended->session.send_sync(7, 9);
    EXPECT_EQ(loopback::read_bytes(ended->peer, sync.size()),
              std::vector<std::uint8_t>(sync.begin(), sync.end()));
}

// Two sessions back to back: one that says goodbye and one that is just let go.
TEST(NetSession, TheOtherSideSeesAGoodbyeOrALostConnection) {
    struct Case {
        bool close_first;
        std::string_view end;
    };
    const Case cases[] = {{true, net::other_player_left}, {false, net::connection_lost}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.close_first ? "closed" : "released");
        auto pair = loopback::connect_pair();
        ASSERT_TRUE(pair);
        auto host = NetSession::start(std::move(pair->peer), 0, true);
        auto joined = NetSession::start(std::move(pair->ours), 1, true);
        ASSERT_TRUE(host && joined);
        std::optional<NetSession> leaving(std::move(*host));
        if (c.close_first) leaving->close();
        leaving.reset();

        NetSession& stays = *joined;
        ASSERT_TRUE(poll_until(stays, [&] { return stays.end_text.has_value(); }));
        EXPECT_EQ(stays.end_text, c.end);
    }
}

// A moved session keeps its connection; the record it came from has none left to release.
TEST(NetSession, AMovedSessionKeepsItsConnection) {
    auto c = connected();
    ASSERT_TRUE(c);
    NetSession moved = std::move(c->session);
    c->session = NetSession();  // releases nothing: the connection went with the move
    ASSERT_TRUE(loopback::write_all(c->peer, {1, 9}));
    ASSERT_TRUE(poll_until(moved, [&] { return moved.remote_inputs.size() == 1; }));
    moved.send_ready();
    EXPECT_EQ(loopback::read_bytes(c->peer, 1), std::vector<std::uint8_t>{5});
}

}  // namespace
