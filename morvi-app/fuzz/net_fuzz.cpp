// Fuzzes what netplay reads from the other program, over loopback connections on this machine.
// The first input byte picks the way in: 0 the host's greeting of a joining program (its hello
// and its answer to the module offer), 1 the joining side's reading of the host's answers and
// of a module transfer (installed into a scratch folder), 2 and 3 the messages of a running
// same-time or take-turns session while up to 300 frames are played, 4 datagrams to the host's
// search answers, 5 datagrams to the LAN search. The rest is what the other side sends.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "morvi/app/modules.hpp"
#include "morvi/app/net.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/core/state.hpp"
#include "morvi/module/container.hpp"
#include "morvi/testkit/fuzz_scratch.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"
#include "net/games.hpp"
#include "net/loopback.hpp"

namespace net_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr std::uint32_t max_frames = 300;
constexpr std::string_view host_module = "0123456789abcdef";

Bytes with_way(std::uint8_t way, std::span<const std::uint8_t> rest) {
    Bytes out{way};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

void append(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A module file as a host offers it, and its 45-byte offer.
Bytes offered_module() {
    Module module{ModuleMeta::create("Offered", "Host", "1.0", "A module a host offers"),
                  {},
                  Bytes{'B', 'P', 'S', '1', 0x80, 0x80, 0x80},
                  std::nullopt,
                  std::nullopt};
    module.meta.base = std::string(64, '0');
    return container::write_module(module);
}

Bytes offer_of(std::span<const std::uint8_t> module) {
    Bytes offer{net::answer_offer};
    const auto length = static_cast<std::uint32_t>(module.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        offer.push_back(static_cast<std::uint8_t>(length >> shift));
    append(offer, modules::parse_module_id(host_module));
    const std::string digest = sha256_hex(module);
    for (std::size_t i = 0; i < 64; i += 2) {
        offer.push_back(static_cast<std::uint8_t>(std::stoi(digest.substr(i, 2), nullptr, 16)));
    }
    return offer;
}

void play(NetSession& session, bool same_time) {
    // What the other side sent arrives on the receive thread: the first frame waits for it.
    (void)loopback::poll_until(
        session,
        [&] {
            return session.end_text || !session.incoming.empty() ||
                   !session.remote_inputs.empty() || !session.remote_hashes.empty() ||
                   session.other_left || session.other_ready || session.other_paused;
        },
        100ms);
    GameState own =
        same_time ? net_games::same_time_game(session.player_index) : net_games::take_turns_game();
    GameState copy = net_games::same_time_game(static_cast<std::uint8_t>(session.player_index ^ 1));
    session.send_ready();
    for (std::uint32_t frame = 0; frame < max_frames && !session.end_text; ++frame) {
        session.poll();
        FrameInput input{};
        input.right = static_cast<std::uint8_t>(frame % 3 == 0 ? 1 : 0);
        input.jump = static_cast<std::uint8_t>(frame % 17 == 0 ? 1 : 0);
        if (same_time) {
            session.step_same_time(own, copy, input, frame % 50 == 49);
        } else {
            session.step_take_turns(own, input, frame % 50 == 49);
        }
        session.compare_hashes();
    }
    session.close();
}

// The other side's bytes written and its sending side shut, so that every read ends.
std::optional<loopback::Pair> pair_with(std::span<const std::uint8_t> sent) {
    auto pair = loopback::connect_pair();
    if (!pair) return std::nullopt;
    // A reset instead of a lingering close: thousands of connections must not use up ports.
    const linger reset{1, 0};
    ::setsockopt(pair->peer.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    // The inputs are far smaller than the connection's buffers: the writes never wait.
    (void)loopback::write_all(pair->peer, sent);
    ::shutdown(pair->peer.fd(), SHUT_WR);
    return pair;
}

void greet(std::span<const std::uint8_t> sent) {
    static const auto offer = [] {
        auto o = std::make_shared<net::ModuleOffer>();
        o->bytes = offered_module();
        const std::string digest = sha256_hex(o->bytes);
        for (std::size_t i = 0; i < 32; ++i) {
            o->digest[i] =
                static_cast<std::uint8_t>(std::stoi(digest.substr(2 * i, 2), nullptr, 16));
        }
        return std::shared_ptr<const net::ModuleOffer>(std::move(o));
    }();
    auto pair = pair_with(sent);
    if (!pair) return;
    net::GreetJob job{std::move(pair->ours),
                      modules::parse_module_id(host_module),
                      offer,
                      sent.size() % 2 == 0,
                      1,
                      0xE0};
    auto result = net::greet(std::move(job));
    if (auto* session = std::get_if<NetSession>(&result)) {
        session->poll();
        session->close();
    }
}

// A TCP listener on the loopback address, for the joining side to connect to.
net::Socket loopback_listener() {
    net::Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ::listen(listener.fd(), 4) != 0) {
        std::abort();
    }
    return listener;
}

// The join as the player starts it, towards a host played by the input.
void join(std::span<const std::uint8_t> sent, const testkit::FuzzScratch& scratch) {
    static const net::Socket listener = loopback_listener();
    const auto modules_folder = scratch / "modules";
    std::filesystem::remove_all(modules_folder);
    std::filesystem::create_directories(modules_folder);
    auto receiver = net::start_join("127.0.0.1:" + std::to_string(net::local_port(listener)), "",
                                    net::ModuleInstallPlace{modules_folder, scratch / "data"});
    // The fuzzer's timer interrupts the wait now and then.
    pollfd waiting{listener.fd(), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, 5000);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) std::abort();
    net::Socket host(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    // A reset instead of a lingering close: thousands of connections must not use up ports.
    const linger reset{1, 0};
    ::setsockopt(host.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    (void)loopback::write_all(host, sent);
    ::shutdown(host.fd(), SHUT_WR);
    std::optional<net::Handshake> result;
    while (!(result = net::poll_join(receiver))) std::this_thread::sleep_for(100us);
    if (auto* session = std::get_if<NetSession>(&*result)) play(*session, session->same_time);
    // A received module is only ever installed inside the modules folder.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        const auto name = entry.path().filename();
        if (name != "modules" && name != "data") std::abort();
    }
}

void session(std::span<const std::uint8_t> sent, bool same_time) {
    auto pair = pair_with(sent);
    if (!pair) return;
    auto started = NetSession::start(std::move(pair->ours), 0, same_time);
    if (!started) return;
    play(*started, same_time);
}

// The input as datagrams: a length byte (up to 40), then that many bytes.
std::vector<std::span<const std::uint8_t>> datagrams(std::span<const std::uint8_t> input) {
    std::vector<std::span<const std::uint8_t>> out;
    while (!input.empty() && out.size() < 64) {
        const std::size_t length = std::min(std::size_t{input[0]} % 41, input.size() - 1);
        out.push_back(input.subspan(1, length));
        input = input.subspan(1 + length);
    }
    return out;
}

net::Socket loopback_udp() {
    net::Socket udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(udp.fd(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) std::abort();
    return udp;
}

void send_to(const net::Socket& from, std::uint16_t port, std::span<const std::uint8_t> datagram) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    (void)::sendto(from.fd(), datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void drain(const net::Socket& socket) {
    std::array<std::uint8_t, 64> buffer{};
    while (::recv(socket.fd(), buffer.data(), buffer.size(), 0) >= 0) {
    }
}

void host_search_answers(std::span<const std::uint8_t> input) {
    static NetHost host = [] {
        auto opened = NetHost::open(false, 0, main::Ipv4Address{127, 0, 0, 1});
        if (!opened || !opened->discovery) std::abort();
        return std::move(*opened);
    }();
    static const net::Socket searcher = loopback_udp();
    for (const auto datagram : datagrams(input))
        send_to(searcher, net::local_port(*host.discovery), datagram);
    std::this_thread::sleep_for(1ms);
    if (host.poll()) std::abort();  // nobody connected
    drain(searcher);
}

void lan_search(std::span<const std::uint8_t> input) {
    static const net::Socket host = loopback_udp();
    static LanSearch search = [] {
        auto opened =
            LanSearch::open_towards({main::Ipv4Address{127, 0, 0, 1}, net::local_port(host)});
        if (!opened) std::abort();
        return std::move(*opened);
    }();
    // The search's own port, from the search datagram it sends first.
    static const std::uint16_t search_port = [] {
        search.poll();
        for (int tries = 0; tries < 1000; ++tries) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            std::array<std::uint8_t, 64> buffer{};
            if (::recvfrom(host.fd(), buffer.data(), buffer.size(), 0,
                           reinterpret_cast<sockaddr*>(&from), &size) >= 0) {
                return ntohs(from.sin_port);
            }
            std::this_thread::sleep_for(1ms);
        }
        std::abort();
    }();
    for (const auto datagram : datagrams(input)) send_to(host, search_port, datagram);
    std::this_thread::sleep_for(1ms);
    search.poll();
    drain(host);
    // Only the one loopback host can be found, once.
    if (search.found.size() > 1) std::abort();
}

}  // namespace

std::vector<Bytes> seeds() {
    Bytes hello(net::NET_MAGIC.begin(), net::NET_MAGIC.end());
    for (int shift = 0; shift < 32; shift += 8) {
        hello.push_back(static_cast<std::uint8_t>(net::NET_PROTOCOL_VERSION >> shift));
    }
    Bytes same_module = hello;
    append(same_module, modules::parse_module_id(host_module));
    Bytes other_module = hello;
    append(other_module, modules::parse_module_id(""));
    other_module.push_back(net::accept_transfer);

    const Bytes module = offered_module();
    Bytes transfer = offer_of(module);
    append(transfer, module);

    // Every message kind of a running session, the sync of frame 0 with a wrong hash last.
    Bytes messages{net::message::ready, net::message::pause, 1, net::message::pause, 0};
    for (std::uint8_t i = 0; i < 40; ++i) append(messages, Bytes{net::message::input, i});
    append(messages, Bytes{net::message::sync, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4});
    Bytes goodbye = messages;
    goodbye.push_back(net::message::goodbye);

    const std::string search(net::search_datagram);
    const std::string offer(net::offer_datagram);
    Bytes searches{static_cast<std::uint8_t>(search.size())};
    append(searches,
           std::span(reinterpret_cast<const std::uint8_t*>(search.data()), search.size()));
    Bytes answers{static_cast<std::uint8_t>(offer.size())};
    append(answers, std::span(reinterpret_cast<const std::uint8_t*>(offer.data()), offer.size()));

    return {with_way(0, same_module), with_way(0, other_module), with_way(1, Bytes{1, 0xE0}),
            with_way(1, transfer),    with_way(2, messages),     with_way(3, goodbye),
            with_way(4, searches),    with_way(5, answers)};
}

namespace {

// The threads of this process.
std::size_t thread_count() {
    std::size_t n = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        ++n;
    }
    return n;
}

// A session's receive thread is detached and lets its channel go only as it ends, a moment
// after the session closed: the input waits for it, so that the leak check at the input's
// end does not catch the channel between the two.
class ThreadsEnded {
public:
    ThreadsEnded() : before_(thread_count()) {}
    ~ThreadsEnded() {
        for (int i = 0; i < 20000 && thread_count() > before_; ++i)
            std::this_thread::sleep_for(100us);
    }
    ThreadsEnded(const ThreadsEnded&) = delete;
    ThreadsEnded& operator=(const ThreadsEnded&) = delete;

private:
    std::size_t before_;
};

}  // namespace

void one(std::span<const std::uint8_t> bytes) {
    static const testkit::FuzzScratch scratch = [] {
        testkit::install_game();
        return testkit::FuzzScratch("net_fuzz");
    }();
    static const bool data_written = [] {
        for (const auto& [name, file] : testkit::game_data_files()) {
            (void)scratch.write(std::filesystem::path("data") / name, file);
        }
        return true;
    }();
    (void)data_written;
    if (bytes.empty()) return;
    const auto rest = bytes.subspan(1);
    const ThreadsEnded threads_ended;
    switch (bytes[0] % 6) {
        case 0:
            greet(rest);
            break;
        case 1:
            join(rest, scratch);
            break;
        case 2:
            session(rest, true);
            break;
        case 3:
            session(rest, false);
            break;
        case 4:
            host_search_answers(rest);
            break;
        default:
            lan_search(rest);
            break;
    }
}

}  // namespace net_fuzz
