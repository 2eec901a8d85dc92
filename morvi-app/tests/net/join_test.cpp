// Joining over loopback against a host the test plays by hand: the address forms, the host's
// answers, the module offer with its limits, digest, install and id check, and the join thread
// with its result channel.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <thread>

#include "modules/fixture.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/net.hpp"
#include "net/loopback.hpp"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A listener on 127.0.0.1 at a port the system picks, for the test to play the host.
struct FakeHost {
    net::Socket listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    std::uint16_t port = 0;

    FakeHost() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        EXPECT_EQ(::bind(listener.fd(), reinterpret_cast<sockaddr*>(&a), size), 0);
        EXPECT_EQ(::listen(listener.fd(), 4), 0);
        EXPECT_EQ(::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&a), &size), 0);
        port = ntohs(a.sin_port);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }
    net::Socket accept() const {
        return net::Socket(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    }
};

// The join on a thread of its own while the test plays the host.
std::future<net::Handshake> join_async(std::string address, std::string id = "",
                                       std::optional<net::ModuleInstallPlace> place = {}) {
    return std::async(std::launch::async,
                      [address, id, place] { return net::join(address, id, place); });
}

Bytes offer_head(std::uint32_t length, const net::ModuleId& id,
                 const std::array<std::uint8_t, 32>& digest) {
    Bytes out{0xFE};
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), digest.begin(), digest.end());
    return out;
}

TEST(NetAddress, TypedFormsAndTheirPorts) {
    using net::PeerAddress;
    struct Case {
        const char* text;
        std::optional<PeerAddress> address;
    };
    const main::Ipv6Address loop6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const Case cases[] = {
        {" 192.168.1.20 \t", PeerAddress{main::Ipv4Address{192, 168, 1, 20}, 47064}},
        {"192.168.1.20:5000", PeerAddress{main::Ipv4Address{192, 168, 1, 20}, 5000}},
        {"192.168.1.20:0", std::nullopt},
        {"192.168.1.20:65536", std::nullopt},
        {"192.168.1.20:", std::nullopt},
        {"::1", PeerAddress{loop6, 47064}},
        {"[::1]:47064", PeerAddress{loop6, 47064}},
        {"[::1]:0", std::nullopt},
        {"::1:5000",
         PeerAddress{main::Ipv6Address{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x50, 0}, 47064}},
        {"localhost", std::nullopt},
        {"localhost:47064", std::nullopt},
        {"192.168.1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(net::parse_address(c.text), c.address);
    }
    EXPECT_EQ(net::address_with_port({main::Ipv4Address{10, 0, 0, 2}, 47064}), "10.0.0.2:47064");
    EXPECT_EQ(net::address_with_port({loop6, 80}), "[::1]:80");
}

// Nothing is connected for a text that is no address.
TEST(NetJoin, NotAnAddressIsBadAddress) {
    EXPECT_EQ(std::get<NetError>(net::join("game.example", "", std::nullopt)),
              NetError(net_error::BadAddress{}));
}

TEST(NetJoin, RefusedConnectionIsNobodyHosting) {
    std::string address;
    {
        const FakeHost gone;
        address = gone.address();
    }
    EXPECT_EQ(std::get<NetError>(net::join(address, "", std::nullopt)),
              NetError(net_error::NobodyHosting{}));
}

// The hello carries the magic, the version and the own module id; the accept answer gives a
// session with the host's mode, winner rule and widescreen byte.
TEST(NetJoin, AcceptAnswerGivesASessionOfTheHostsMode) {
    const FakeHost host;
    auto joined = join_async(host.address(), "00000000000000ff");
    const net::Socket peer = host.accept();
    const Bytes hello = loopback::read_bytes(peer, 20);
    EXPECT_EQ(hello, (Bytes{'M',  'O',  'R', 'V', 'I', 'N', 'T', '7', 0xE9, 0x7A,
                            0x76, 0x01, 0,   0,   0,   0,   0,   0,   0,    0xff}));
    ASSERT_TRUE(loopback::write_all(peer, {3, 0xE0}));
    auto result = joined.get();
    ASSERT_TRUE(std::holds_alternative<NetSession>(result));
    NetSession& session = std::get<NetSession>(result);
    EXPECT_EQ(session.player_index, 1);
    EXPECT_TRUE(session.same_time);
    EXPECT_EQ(session.winner_rule, 1);
    EXPECT_EQ(session.wide_byte, 0xE0);
    // The session is live over the connection.
    session.send_ready();
    EXPECT_EQ(loopback::read_bytes(peer, 1), Bytes{5});
}

// Answers of another version, including a widescreen byte with low bits and an answer of 4
// with no second byte (the join does not wait for one).
TEST(NetJoin, AnswersOfAnotherVersion) {
    for (const Bytes& answer : {Bytes{1, 0xE1}, Bytes{4}, Bytes{0xFF}, Bytes{0xFD}}) {
        SCOPED_TRACE(answer.size() == 2 ? "1, 0xE1" : std::to_string(answer[0]));
        const FakeHost host;
        const auto started = std::chrono::steady_clock::now();
        auto joined = join_async(host.address());
        const net::Socket peer = host.accept();
        EXPECT_EQ(loopback::read_bytes(peer, 20).size(), 20u);
        ASSERT_TRUE(loopback::write_all(peer, answer));
        EXPECT_EQ(std::get<NetError>(joined.get()), NetError(net_error::OtherVersion{}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
        EXPECT_EQ(loopback::read_to_end(peer), Bytes{});
    }
}

class NetJoinModule : public modules_test::ModulesHome {
protected:
    net::ModuleInstallPlace place() const { return {folder, data}; }

    // One join against an offer: the head, then (when the join accepts) the body.
    net::Handshake offer_to_join(const Bytes& head, const Bytes& body,
                                 std::optional<net::ModuleInstallPlace> where,
                                 bool* accepted = nullptr) {
        const FakeHost host;
        auto joined = join_async(host.address(), "", std::move(where));
        const net::Socket peer = host.accept();
        EXPECT_EQ(loopback::read_bytes(peer, 20).size(), 20u);
        EXPECT_TRUE(loopback::write_all(peer, head));
        // A join that accepts says so and waits for the body; one that refuses closes.
        const Bytes answer = loopback::read_bytes(peer, 1);
        const bool took = !answer.empty();
        if (took) {
            EXPECT_EQ(answer, Bytes{0x01});
            EXPECT_TRUE(loopback::write_all(peer, body));
        }
        if (accepted) *accepted = took;
        return joined.get();
    }

    std::size_t files_in_folder() const {
        std::error_code ignored;
        if (!std::filesystem::exists(folder, ignored)) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                      std::filesystem::directory_iterator()));
    }
};

// A host with nothing to offer, an offer over 1 MiB, or no place to install: the accept byte is
// not sent. An offer of exactly 1 MiB is accepted.
TEST_F(NetJoinModule, OfferLengthsAndNoPlaceToInstall) {
    const net::ModuleId id{1, 2, 3, 4, 5, 6, 7, 8};
    Bytes nothing(45, 0);
    nothing[0] = 0xFE;
    struct Case {
        const char* name;
        Bytes head;
        bool with_place;
        bool accepted;
    };
    const Bytes mib(net::max_module_bytes, 0x55);
    for (const Case& c :
         {Case{"length 0", nothing, true, false},
          Case{"one byte over", offer_head(1'048'577, id, {}), true, false},
          Case{"no place", offer_head(100, id, {}), false, false},
          Case{"exactly 1 MiB", offer_head(1'048'576, id, sha256(mib)), true, true}}) {
        SCOPED_TRACE(c.name);
        bool accepted = false;
        const auto result = offer_to_join(
            c.head, mib, c.with_place ? std::optional(place()) : std::nullopt, &accepted);
        EXPECT_EQ(accepted, c.accepted);
        // 1 MiB of filler is no module: taken, then refused by the install.
        EXPECT_EQ(std::get<NetError>(result), c.accepted ? NetError(net_error::ModuleRejected{})
                                                         : NetError(net_error::OtherModule{}));
    }
    EXPECT_EQ(files_in_folder(), 0u);
}

// A body whose digest is not the announced one installs nothing; a good one is installed and
// named by its id.
TEST_F(NetJoinModule, DigestAndIdDecideWhatIsInstalled) {
    const Module m = module_named("Net Module");
    const Bytes bytes = container::write_module(m);
    const auto applied = apply::apply_module(m, ingame, title);
    ASSERT_TRUE(applied);
    const net::ModuleId id = modules::parse_module_id(applied->id);

    auto wrong_digest = sha256(bytes);
    wrong_digest[0] ^= 1;
    EXPECT_EQ(std::get<NetError>(offer_to_join(
                  offer_head(static_cast<std::uint32_t>(bytes.size()), id, wrong_digest), bytes,
                  place())),
              NetError(net_error::ModuleRejected{}));
    EXPECT_EQ(files_in_folder(), 0u);

    const auto received = offer_to_join(
        offer_head(static_cast<std::uint32_t>(bytes.size()), id, sha256(bytes)), bytes, place());
    EXPECT_EQ(std::get<NetError>(received), NetError(net_error::ModuleReceived{applied->id}));
    EXPECT_TRUE(std::filesystem::exists(folder / (applied->id + ".mrom")));
}

// A module whose id is not the one the host announced is refused and does not stay installed,
// unless the player had it already.
TEST_F(NetJoinModule, ModuleOfAnotherIdIsRemovedAgainUnlessItWasThereBefore) {
    const Module m = module_named("Net Module");
    const Bytes bytes = container::write_module(m);
    const auto applied = apply::apply_module(m, ingame, title);
    ASSERT_TRUE(applied);
    const net::ModuleId announced{0xde, 0xad, 0xbe, 0xef, 0, 0, 0, 1};
    const Bytes head =
        offer_head(static_cast<std::uint32_t>(bytes.size()), announced, sha256(bytes));
    const auto path = folder / (applied->id + ".mrom");

    EXPECT_EQ(std::get<NetError>(offer_to_join(head, bytes, place())),
              NetError(net_error::ModuleRejected{}));
    EXPECT_FALSE(std::filesystem::exists(path));

    install(m);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::get<NetError>(offer_to_join(head, bytes, place())),
              NetError(net_error::ModuleRejected{}));
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The join thread delivers its result over the channel; a channel whose thread ended without
// one reads as a Connect error with its own text.
TEST(NetJoin, ThreadResultAndAThreadThatEndedWithout) {
    const FakeHost host;
    auto receiver = net::start_join(host.address(), "", std::nullopt);
    EXPECT_FALSE(net::poll_join(receiver).has_value());
    const net::Socket peer = host.accept();
    EXPECT_EQ(loopback::read_bytes(peer, 20).size(), 20u);
    ASSERT_TRUE(loopback::write_all(peer, {0xFF}));
    std::optional<net::Handshake> result;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!result && std::chrono::steady_clock::now() < deadline) {
        result = net::poll_join(receiver);
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::get<NetError>(*result), NetError(net_error::OtherVersion{}));

    net::HandshakeReceiver ended;
    const auto none = net::poll_join(ended);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(net::error_text(std::get<NetError>(*none)),
              "COULD NOT CONNECT: connection thread ended");
}

// A session whose receive thread cannot start ends only this join: its thread ends without a
// result, which the player reads as a connection thread that ended, and the connection closes.
TEST(NetJoin, AReceiveThreadThatCannotStartEndsOnlyTheJoin) {
    const FakeHost host;
    auto receiver = net::start_join(host.address(), "", std::nullopt);
    const net::Socket peer = host.accept();
    EXPECT_EQ(loopback::read_bytes(peer, 20).size(), 20u);
    std::optional<net::Handshake> result;
    {
        const loopback::ThreadsCannotStart no_threads;
        ASSERT_TRUE(loopback::ThreadsCannotStart::holds());
        ASSERT_TRUE(loopback::write_all(peer, {0, 0}));
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!result && std::chrono::steady_clock::now() < deadline) {
            result = net::poll_join(receiver);
            std::this_thread::sleep_for(2ms);
        }
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<NetError>(*result));
    EXPECT_EQ(net::error_text(std::get<NetError>(*result)),
              "COULD NOT CONNECT: connection thread ended");
    EXPECT_EQ(loopback::read_to_end(peer), Bytes{});
}

// A join given up while it runs: the session it makes afterwards says goodbye to the host.
TEST(NetJoin, GivenUpJoinSaysGoodbyeToTheHost) {
    const FakeHost host;
    auto receiver = std::make_optional(net::start_join(host.address(), "", std::nullopt));
    const net::Socket peer = host.accept();
    EXPECT_EQ(loopback::read_bytes(peer, 20).size(), 20u);
    receiver.reset();
    ASSERT_TRUE(loopback::write_all(peer, {0, 0}));
    EXPECT_EQ(loopback::read_to_end(peer), Bytes{3});
}

}  // namespace
