// Hosting over loopback on a port of the test's own: the search answers, the hello with its
// deadline and answers, the module offer and its transfer, the replacement of a program that
// connects again, the limit of greetings in progress and a flood of connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "morvi/app/net.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/base/sha256.hpp"
#include "net/loopback.hpp"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A loopback address 127.0.x.y, so that clients count as different peers.
std::uint32_t loop_ip(std::uint8_t x, std::uint8_t y) {
    return (127u << 24) | (static_cast<std::uint32_t>(x) << 8) | y;
}

sockaddr_in address_of(std::uint32_t ip, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

// A TCP connection to the host from the given loopback address.
net::Socket connect_from(std::uint32_t from_ip, std::uint16_t port) {
    net::Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto local = address_of(from_ip, 0);
    const auto remote = address_of(loop_ip(0, 1), port);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        ADD_FAILURE() << "connect from 127.x failed: " << std::strerror(errno);
        return {};
    }
    return s;
}

Bytes hello(std::uint32_t version = net::NET_PROTOCOL_VERSION, net::ModuleId id = {}) {
    Bytes out(net::NET_MAGIC.begin(), net::NET_MAGIC.end());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
    out.insert(out.end(), id.begin(), id.end());
    return out;
}

constexpr net::ModuleId some_module{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};

// Nothing arrives within the time (the other side neither wrote nor closed).
bool silent_for(const net::Socket& s, std::chrono::milliseconds limit) {
    pollfd p{s.fd(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 0;
}

// Something waits to be read (data, the end, or a connection to accept).
bool readable(const net::Socket& s) { return !silent_for(s, 0ms); }

// Checks `done` every millisecond until it holds or the limit passes; whether it held.
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

class NetHostTest : public ::testing::Test {
protected:
    // A host on a free port of the test's own, with its search socket on the same port.
    NetHost open_host(bool same_time) {
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 50; ++attempt) {
            const auto port = static_cast<std::uint16_t>(20000 + random() % 30000);
            auto host = NetHost::open(same_time, port, main::Ipv4Address{127, 0, 0, 1});
            if (host && host->discovery) {
                port_ = port;
                return std::move(*host);
            }
        }
        ADD_FAILURE() << "no free port for the host";
        return {};
    }

    // Polls the host, which gives no result meanwhile, until `done` holds or the limit passes;
    // whether it held. The host is not polled again once it holds.
    template <class Done>
    bool poll_until(NetHost& host, Done done, std::chrono::milliseconds limit = 5000ms) {
        return wait_until(
            [&] {
                EXPECT_FALSE(host.poll().has_value());
                return done();
            },
            limit);
    }

    // Polls until a greeting finishes or the limit passes.
    std::optional<net::Handshake> poll_result(NetHost& host,
                                              std::chrono::milliseconds limit = 5000ms) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto result = host.poll()) return result;
            std::this_thread::sleep_for(2ms);
        }
        return std::nullopt;
    }

    void TearDown() override {
        // Every greeting thread has ended before the next test counts them.
        EXPECT_TRUE(wait_until([] { return net::GREET_THREADS.load() == 0; }, 10s));
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path modules_folder() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("morvi-host-test-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        return folder_;
    }

    std::uint16_t port_ = 0;
    std::filesystem::path folder_;
};

// A search of exactly 12 bytes is answered from the game's port; a longer one is not.
TEST_F(NetHostTest, AnswersOnlyTheExactSearchDatagram) {
    NetHost host = open_host(true);
    ASSERT_TRUE(host.discovery);
    net::Socket udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const auto local = address_of(loop_ip(0, 1), 0);
    ASSERT_EQ(::bind(udp.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    const auto to = address_of(loop_ip(0, 1), port_);

    struct Case {
        std::string datagram;
        bool answered;
    };
    for (const Case& c :
         {Case{"MORVI-SEARCH!", false}, Case{"MORVI-SEARC", false}, Case{"MORVI-SEARCH", true}}) {
        SCOPED_TRACE(c.datagram);
        ASSERT_EQ(::sendto(udp.fd(), c.datagram.data(), c.datagram.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(c.datagram.size()));
        // The host answers from its polls: it is polled all the while an answer could come.
        const auto answer_waits = [&] { return readable(udp); };
        if (!c.answered) {
            EXPECT_FALSE(poll_until(host, answer_waits, 200ms));
            continue;
        }
        ASSERT_TRUE(poll_until(host, answer_waits, 2000ms));
        char buffer[64];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = ::recvfrom(udp.fd(), buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &size);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
                  "MORVI-OFFER");
        EXPECT_EQ(ntohs(from.sin_port), port_);
    }
}

// The accept answer carries the mode, the winner rule and the widescreen byte of the settings,
// and the session the host delivers has them too.
TEST_F(NetHostTest, AcceptAnswerFollowsModeAndSettings) {
    struct Case {
        bool same_time;
        Widescreen widescreen;
        WinnerRule winner;
        Bytes answer;
    };
    for (const Case& c : {Case{true, Widescreen::On, WinnerRule::Score, {1, 0xE0}},
                          Case{false, Widescreen::Off, WinnerRule::Furthest, {2, 0x00}}}) {
        SCOPED_TRACE(c.same_time ? "same time" : "take turns");
        NetHost host = open_host(c.same_time);
        Settings settings;
        settings.widescreen = c.widescreen;
        settings.winner = c.winner;
        host.configure(settings, "", std::nullopt);

        const net::Socket client = connect_from(loop_ip(0, 2), port_);
        ASSERT_TRUE(loopback::write_all(client, hello()));
        auto result = poll_result(host);
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(std::holds_alternative<NetSession>(*result));
        EXPECT_EQ(loopback::read_bytes(client, 2), c.answer);
        const NetSession& session = std::get<NetSession>(*result);
        EXPECT_EQ(session.player_index, 0);
        EXPECT_EQ(session.same_time, c.same_time);
        EXPECT_EQ(session.winner_rule, static_cast<std::uint8_t>(c.winner));
        EXPECT_EQ(session.wide_byte, c.answer[1]);
        EXPECT_TRUE(host.pending.empty());
    }
}

// Another magic is refused after its 8 bytes; another version only after the whole hello.
TEST_F(NetHostTest, RefusesAnotherProgramOrVersion) {
    NetHost host = open_host(true);
    host.configure(Settings{}, "", std::nullopt);
    {
        SCOPED_TRACE("another magic");
        const net::Socket client = connect_from(loop_ip(0, 3), port_);
        ASSERT_TRUE(loopback::write_all(client, {'H', 'E', 'L', 'L', 'O', '!', '!', '!'}));
        auto result = poll_result(host);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(std::get<NetError>(*result), NetError(net_error::OtherVersion{}));
        EXPECT_EQ(loopback::read_to_end(client), Bytes{0xFF});
    }
    {
        SCOPED_TRACE("another version");
        const net::Socket client = connect_from(loop_ip(0, 4), port_);
        const Bytes other = hello(0x01767AEA);
        ASSERT_TRUE(loopback::write_all(client, std::span(other.data(), 19)));
        // A hello one byte short is waited for: no result and no answer for a while.
        const auto answered = [&] { return readable(client); };
        EXPECT_FALSE(poll_until(host, answered, 200ms));
        ASSERT_TRUE(loopback::write_all(client, std::span(other.data() + 19, 1)));
        auto result = poll_result(host);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(std::get<NetError>(*result), NetError(net_error::OtherVersion{}));
        EXPECT_EQ(loopback::read_to_end(client), Bytes{0xFF});
    }
}

// A program that connects and says nothing gets nothing and ends as NoAnswer after 3 s.
TEST_F(NetHostTest, SilentClientEndsAsNoAnswerAfterThreeSeconds) {
    NetHost host = open_host(true);
    const auto started = std::chrono::steady_clock::now();
    const net::Socket client = connect_from(loop_ip(0, 5), port_);
    auto result = poll_result(host, 6000ms);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::get<NetError>(*result), NetError(net_error::NoAnswer{}));
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 4500ms);
    EXPECT_EQ(loopback::read_to_end(client), Bytes{});
}

// A program that closes during its hello: nothing is written and the greeting fails with the
// early end.
TEST_F(NetHostTest, ClientClosingDuringTheHelloIsAConnectError) {
    NetHost host = open_host(true);
    {
        const net::Socket client = connect_from(loop_ip(0, 6), port_);
        const Bytes bytes = hello();
        ASSERT_TRUE(loopback::write_all(client, std::span(bytes).first(10)));
    }
    auto result = poll_result(host);
    ASSERT_TRUE(result.has_value());
    const auto* error = std::get_if<net_error::Connect>(&std::get<NetError>(*result));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->error, net::make_error(net::NetIoError::unexpected_end));
}

// A greeting whose session cannot start its receive thread ends without a result: the host
// drops it silently, the connection closes after the accept answer, and the host goes on.
TEST_F(NetHostTest, AGreetingWhoseReceiveThreadCannotStartIsDroppedSilently) {
    NetHost host = open_host(true);
    const net::Socket client = connect_from(loop_ip(0, 11), port_);
    ASSERT_TRUE(poll_until(host, [&] { return !host.pending.empty(); }));
    ASSERT_EQ(host.pending.size(), 1u);  // its greeting thread waits for the hello
    {
        const loopback::ThreadsCannotStart no_threads;
        ASSERT_TRUE(loopback::ThreadsCannotStart::holds());
        ASSERT_TRUE(loopback::write_all(client, hello()));
        EXPECT_EQ(loopback::read_bytes(client, 2), (Bytes{1, 0}));  // the accept answer
        ASSERT_TRUE(wait_until([] { return net::GREET_THREADS.load() == 0; }));
    }
    // The host drops the greeting and its handle: the connection ends.
    EXPECT_FALSE(poll_result(host, 200ms).has_value());
    EXPECT_TRUE(host.pending.empty());
    EXPECT_TRUE(loopback::sees_end(client));

    // After the drop the host greets the next program and gives it a session.
    const net::Socket next = connect_from(loop_ip(0, 12), port_);
    ASSERT_TRUE(loopback::write_all(next, hello()));
    auto result = poll_result(host);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<NetSession>(*result));
}

// A host of the original game has nothing to offer a program with a module: 0xFE and 44
// zero bytes.
TEST_F(NetHostTest, OriginalGameOffersNothingToAnotherModule) {
    NetHost host = open_host(true);
    host.configure(Settings{}, "", modules_folder());
    const net::Socket client = connect_from(loop_ip(0, 7), port_);
    ASSERT_TRUE(loopback::write_all(client, hello(net::NET_PROTOCOL_VERSION, some_module)));
    auto result = poll_result(host);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::get<NetError>(*result), NetError(net_error::OtherModule{}));
    Bytes expected(45, 0);
    expected[0] = 0xFE;
    EXPECT_EQ(loopback::read_to_end(client), expected);
}

// The module file is offered up to 1 MiB: its length, id and digest, then the bytes once the
// joining side accepts; a refusal gets nothing more; one byte more and nothing is offered.
TEST_F(NetHostTest, OffersTheModuleFileUpToOneMebibyte) {
    const auto folder = modules_folder();
    const std::string id_text = "123456789abcdef0";
    struct Case {
        std::size_t size;
        std::uint8_t answer;  // the joining side's answer to an offer
        bool offered;
    };
    for (const Case& c :
         {Case{net::max_module_bytes, 0x01, true}, Case{net::max_module_bytes, 0x00, true},
          Case{net::max_module_bytes + 1, 0x01, false}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, answer " + std::to_string(c.answer));
        Bytes file(c.size);
        for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7);
        std::ofstream(folder / (id_text + ".mrom"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));

        NetHost host = open_host(true);
        host.configure(Settings{}, id_text, folder);
        EXPECT_EQ(host.module_id, some_module);
        const net::Socket client = connect_from(loop_ip(0, 8), port_);
        ASSERT_TRUE(loopback::write_all(client, hello()));  // the original game
        std::thread poller([&] {
            auto result = poll_result(host, 10'000ms);
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(std::get<NetError>(*result), NetError(net_error::OtherModule{}));
        });
        const Bytes head = loopback::read_bytes(client, 45);
        ASSERT_EQ(head.size(), 45u);
        EXPECT_EQ(head[0], 0xFE);
        if (!c.offered) {
            EXPECT_TRUE(std::all_of(head.begin() + 1, head.end(), [](auto b) { return b == 0; }));
        } else {
            const std::uint32_t length = static_cast<std::uint32_t>(head[1]) << 24 |
                                         static_cast<std::uint32_t>(head[2]) << 16 |
                                         static_cast<std::uint32_t>(head[3]) << 8 | head[4];
            EXPECT_EQ(length, c.size);
            EXPECT_EQ(Bytes(head.begin() + 5, head.begin() + 13),
                      Bytes(some_module.begin(), some_module.end()));
            std::string digest;
            static constexpr char hex[] = "0123456789abcdef";
            for (auto it = head.begin() + 13; it != head.end(); ++it) {
                digest += hex[*it >> 4];
                digest += hex[*it & 0xf];
            }
            EXPECT_EQ(digest, sha256_hex(file));
            ASSERT_TRUE(loopback::write_all(client, {c.answer}));
            if (c.answer == 0x01) {
                EXPECT_EQ(loopback::read_bytes(client, c.size, 10'000ms), file);
                EXPECT_TRUE(silent_for(client, 50ms));  // waits for our close
            }
        }
        ::shutdown(client.fd(), SHUT_WR);
        EXPECT_TRUE(loopback::read_to_end(client).has_value());
        poller.join();
    }
}

// A program that connects again from the same address replaces its first attempt; a session
// that attempt had already made says goodbye.
TEST_F(NetHostTest, SecondConnectionFromTheSameAddressReplacesTheFirst) {
    NetHost host = open_host(true);
    host.configure(Settings{}, "", std::nullopt);
    {
        SCOPED_TRACE("still greeting");
        const net::Socket first = connect_from(loop_ip(0, 9), port_);
        ASSERT_TRUE(poll_until(host, [&] { return !host.pending.empty(); }));
        const net::Socket second = connect_from(loop_ip(0, 9), port_);
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (!loopback::sees_end(first, 10ms) && std::chrono::steady_clock::now() < deadline) {
            EXPECT_FALSE(host.poll().has_value());
        }
        EXPECT_LT(std::chrono::steady_clock::now(), deadline);
        EXPECT_EQ(host.pending.size(), 1u);
        host = NetHost();
    }
    host = open_host(true);
    host.configure(Settings{}, "", std::nullopt);
    {
        SCOPED_TRACE("session already made");
        const net::Socket first = connect_from(loop_ip(0, 10), port_);
        // Accepted before the hello goes out, so the poll that accepts it cannot also hand
        // over the session; then left in the channel: the host is not polled again until the
        // second connection waits.
        ASSERT_TRUE(poll_until(host, [&] { return !host.pending.empty(); }));
        ASSERT_TRUE(loopback::write_all(first, hello()));
        EXPECT_EQ(loopback::read_bytes(first, 2), (Bytes{1, 0}));
        // The greeting thread ends as its very last action, after the session is delivered.
        ASSERT_TRUE(wait_until([] { return net::GREET_THREADS.load() == 0; }));
        const net::Socket second = connect_from(loop_ip(0, 10), port_);
        // The second connection waits to be accepted before the next poll.
        ASSERT_TRUE(wait_until([&] { return readable(host.listener); }));
        EXPECT_FALSE(host.poll().has_value());
        EXPECT_EQ(loopback::read_to_end(first), Bytes{3});  // the goodbye
    }
}

// At most 16 greetings wait: a 17th program from a 17th address cancels the oldest.
TEST_F(NetHostTest, SeventeenthGreetingCancelsTheOldest) {
    NetHost host = open_host(true);
    std::vector<net::Socket> clients;
    for (std::uint8_t i = 0; i < 16; ++i) {
        clients.push_back(connect_from(loop_ip(1, static_cast<std::uint8_t>(i + 1)), port_));
        const auto greeted = [&] { return host.pending.size() >= i + 1u; };
        poll_until(host, greeted, 2000ms);
    }
    ASSERT_EQ(host.pending.size(), 16u);
    clients.push_back(connect_from(loop_ip(1, 17), port_));
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!loopback::sees_end(clients[0], 10ms) && std::chrono::steady_clock::now() < deadline) {
        EXPECT_FALSE(host.poll().has_value());
    }
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
    EXPECT_EQ(host.pending.size(), 16u);
    EXPECT_TRUE(silent_for(clients[1], 50ms));
    EXPECT_TRUE(std::holds_alternative<main::Ipv4Address>(host.pending.front().peer_ip));
    EXPECT_EQ(std::get<main::Ipv4Address>(host.pending.front().peer_ip),
              (main::Ipv4Address{127, 0, 1, 2}));
}

// 100 programs that connect and say nothing do not stop the host: each poll returns at once,
// and a real player afterwards is greeted.
TEST_F(NetHostTest, FloodOfConnectionsLeavesTheHostResponsive) {
    NetHost host = open_host(true);
    host.configure(Settings{}, "", std::nullopt);
    std::vector<net::Socket> flood;
    auto slowest = std::chrono::steady_clock::duration::zero();
    const auto timed_poll = [&] {
        const auto start = std::chrono::steady_clock::now();
        auto result = host.poll();
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        return result;
    };
    for (int i = 0; i < 100; ++i) {
        flood.push_back(connect_from(loop_ip(2, static_cast<std::uint8_t>(i + 1)), port_));
        EXPECT_FALSE(timed_poll().has_value());
    }
    EXPECT_LE(host.pending.size(), net::max_pending_greetings);
    EXPECT_LE(net::GREET_THREADS.load(), net::max_greet_threads);

    // The greetings that the flood pushed out end on their own threads; on a busy machine the
    // last of them may take a moment, and until then a new program is closed unanswered.
    const auto settled = std::chrono::steady_clock::now() + 5s;
    while (net::GREET_THREADS.load() >= net::max_greet_threads &&
           std::chrono::steady_clock::now() < settled) {
        EXPECT_FALSE(timed_poll().has_value());
        std::this_thread::sleep_for(2ms);
    }
    const net::Socket player = connect_from(loop_ip(3, 1), port_);
    ASSERT_TRUE(loopback::write_all(player, hello()));
    std::optional<net::Handshake> result;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        result = timed_poll();
        if (result && std::holds_alternative<NetSession>(*result)) break;
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<NetSession>(*result));
    // A poll that waited on a silent program would take the whole hello time; a third of it
    // leaves room for a loaded machine's scheduling without hiding such a wait.
    EXPECT_LT(slowest, net::hello_time / 3);
}

// Stopping to host cancels the greetings in progress at once.
TEST_F(NetHostTest, ReleasingTheHostCancelsItsGreetings) {
    auto host = std::make_optional(open_host(true));
    const net::Socket client = connect_from(loop_ip(0, 11), port_);
    ASSERT_TRUE(poll_until(*host, [&] { return !host->pending.empty(); }));
    host.reset();
    EXPECT_TRUE(loopback::sees_end(client, 1000ms));
}

}  // namespace
