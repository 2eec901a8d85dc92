// The search for hosts, pointed at loopback hosts: its once-a-second cadence, the answers it
// takes and lists once each, and a real host found by it; and the machine's own address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <random>
#include <string>
#include <thread>

#include "morvi/app/net.hpp"
#include "morvi/app/settings.hpp"

namespace {

using namespace std::chrono_literals;

// A UDP socket on 127.0.0.x at a port the system picks, playing a host.
struct FakeSearchHost {
    net::Socket socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    std::uint16_t port = 0;

    explicit FakeSearchHost(std::uint8_t last = 1) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl((127u << 24) | last);
        socklen_t size = sizeof a;
        EXPECT_EQ(::bind(socket.fd(), reinterpret_cast<sockaddr*>(&a), size), 0);
        EXPECT_EQ(::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&a), &size), 0);
        port = ntohs(a.sin_port);
    }

    // The next datagram within the time, and who sent it.
    std::optional<std::pair<std::string, sockaddr_in>> receive(
        std::chrono::milliseconds limit = 1000ms) const {
        pollfd p{socket.fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
        char buffer[64];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = ::recvfrom(socket.fd(), buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0) return std::nullopt;
        return std::make_pair(std::string(buffer, static_cast<std::size_t>(got)), from);
    }

    void send(std::string_view text, const sockaddr_in& to) const {
        ::sendto(socket.fd(), text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }
};

// Polls the search a few times so that datagrams on their way arrive.
void settle(LanSearch& search) {
    for (int i = 0; i < 20; ++i) {
        search.poll();
        std::this_thread::sleep_for(5ms);
    }
}

// The first poll searches at once; the next search goes out only once more than a second has
// passed since the last.
TEST(LanSearch, SearchesAtOnceThenAfterMoreThanASecond) {
    const FakeSearchHost host;
    auto search = LanSearch::open_towards({main::Ipv4Address{127, 0, 0, 1}, host.port});
    ASSERT_TRUE(search) << search.error().message();
    search->poll();
    const auto first = host.receive();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, "MORVI-SEARCH");
    EXPECT_FALSE(search->search_failed);

    search->poll();
    EXPECT_FALSE(host.receive(50ms));
    search->last_broadcast = std::chrono::steady_clock::now() - 900ms;
    search->poll();
    EXPECT_FALSE(host.receive(50ms));
    search->last_broadcast = std::chrono::steady_clock::now() - 1001ms;
    search->poll();
    EXPECT_TRUE(host.receive());
}

// Every host is listed once, in the order of its first answer, and stays listed; a datagram
// that is not exactly the offer is not an answer.
TEST(LanSearch, ListsEachAnsweringHostOnce) {
    const FakeSearchHost a(1);
    const FakeSearchHost b(2);
    const FakeSearchHost c(3);
    auto search = LanSearch::open_towards({main::Ipv4Address{127, 0, 0, 1}, a.port});
    ASSERT_TRUE(search);
    search->poll();
    const auto asked = a.receive();
    ASSERT_TRUE(asked);
    const sockaddr_in searcher = asked->second;

    a.send("MORVI-OFFER", searcher);
    a.send("MORVI-OFFER", searcher);
    c.send("MORVI-OFFER!", searcher);
    settle(*search);
    b.send("MORVI-OFFER", searcher);
    a.send("MORVI-OFFER", searcher);
    settle(*search);
    const std::vector<std::string> expected{"127.0.0.1:" + std::to_string(a.port),
                                            "127.0.0.2:" + std::to_string(b.port)};
    EXPECT_EQ(search->found, expected);
    settle(*search);
    EXPECT_EQ(search->found, expected);  // silent hosts stay
}

// A real host answers the search from its game port.
TEST(LanSearch, FindsAHost) {
    std::optional<NetHost> host;
    std::uint16_t port = 0;
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 50 && !(host && host->discovery); ++attempt) {
        port = static_cast<std::uint16_t>(20000 + random() % 30000);
        auto opened = NetHost::open(false, port, main::Ipv4Address{127, 0, 0, 1});
        if (opened) host = std::move(*opened);
    }
    ASSERT_TRUE(host && host->discovery);
    auto search = LanSearch::open_towards({main::Ipv4Address{127, 0, 0, 1}, port});
    ASSERT_TRUE(search);
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (search->found.empty() && std::chrono::steady_clock::now() < deadline) {
        search->poll();
        EXPECT_FALSE(host->poll().has_value());
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(search->found, std::vector<std::string>{"127.0.0.1:" + std::to_string(port)});
}

// Whatever the machine's network, the own address is none or one the system routes from.
TEST(NetLocalAddress, IsNoneOrAnAddress) {
    const auto own = net::local_address();
    if (own) {
        EXPECT_FALSE(main::address_text(own, "").empty());
    }
}

}  // namespace
