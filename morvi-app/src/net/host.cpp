// Hosting a network game: the listener and the search answers on the game's port, one greeting
// thread per connection with its hello, accept answer, reject or module offer, and the
// greetings' results for the main loop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>

#include "detail/one_shot.hpp"
#include "detail/socket_ops.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/net.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/base/sha256.hpp"

namespace net {

// Greeting threads still running. accept_one raises it before starting a thread and refuses new
// connections at max_greet_threads; GreetCount lowers it.
std::atomic<std::uint32_t> GREET_THREADS{0};

namespace {

// Takes the thread off the count as its very last action, however the greeting ends.
struct GreetCount {
    GreetCount() = default;
    GreetCount(const GreetCount&) = delete;
    GreetCount& operator=(const GreetCount&) = delete;
    // greet_thread declares its GreetCount as the first local, so this destructor runs after every
    // other local of that thread has been destroyed.
    ~GreetCount() { GREET_THREADS.fetch_sub(1); }
};

// The file name of a module id: its 16 lower-case hexadecimal digits and ".mrom".
std::string module_file_name(const ModuleId& id) {
    // Each byte gives two digits, high nibble first: 0x3A gives "3a".
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    for (const std::uint8_t b : id) {
        name += digits[b >> 4];
        name += digits[b & 0xf];
    }
    return name + ".mrom";
}

// The module file, when it can be read and is small enough to offer.
std::shared_ptr<const ModuleOffer> read_offer(const std::filesystem::path& path) {
    // One byte more than the limit is asked for, so that a file that is too large shows up in a
    // single read. With limit N, a file of N+5 bytes yields N+1 bytes and is refused.
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    auto offer = std::make_shared<ModuleOffer>();
    offer->bytes.resize(max_module_bytes + 1);
    in.read(reinterpret_cast<char*>(offer->bytes.data()),
            static_cast<std::streamsize>(offer->bytes.size()));
    // A short file sets eof and fail but not bad, so it passes; only a read error refuses it.
    if (in.bad()) return nullptr;
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > max_module_bytes) return nullptr;
    offer->bytes.resize(got);
    offer->bytes.shrink_to_fit();
    // The digest covers exactly the bytes kept, the same bytes that send_module_offer sends.
    offer->digest = sha256(offer->bytes);
    return offer;
}

std::error_code write_bytes(const Socket& socket, std::span<const std::uint8_t> bytes,
                            std::chrono::steady_clock::time_point deadline) {
    return detail::send_all(socket, bytes, deadline);
}

// One byte with its own deadline of hello_time. It is used for rejects, where the greeting ends
// whatever the write does.
void write_byte_ignoring_errors(const Socket& socket, std::uint8_t byte) {
    const std::array<std::uint8_t, 1> bytes{byte};
    (void)write_bytes(socket, bytes, std::chrono::steady_clock::now() + hello_time);
}

// The address bytes are copied in network order. Any other family gives nullopt, which poll
// reports as invalid_argument.
std::optional<main::IpAddress> ip_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        main::Ipv4Address ip{};
        std::memcpy(ip.data(), &v4.sin_addr, ip.size());
        return ip;
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        main::Ipv6Address ip{};
        std::memcpy(ip.data(), &v6.sin6_addr, ip.size());
        return ip;
    }
    return std::nullopt;
}

// The thread owns the sender and the job. If the result comes back from send, the receiver was
// already gone.
void greet_thread(detail::HandshakeSender sender, GreetJob job) {
    const GreetCount count;
    pthread_setname_np(pthread_self(), "net-greet");
    auto result = greet(std::move(job));
    if (detail::ends_without_result(result)) return;
    auto back = sender.send(std::move(result));
    // Nobody listens any more: a session made meanwhile says goodbye to its peer.
    if (back) {
        if (auto* session = std::get_if<NetSession>(&*back)) session->close();
    }
}

}  // namespace

Handshake greet(GreetJob job) {
    const Socket& socket = job.socket;
    // Blocking mode with a send time-out, so a stalled write ends as would-block instead of
    // hanging the thread.
    if (const auto error = detail::set_blocking(socket)) return error_from_io(error);
    if (const auto error = detail::set_send_timeout(socket, hello_time)) {
        return error_from_io(error);
    }
    // One deadline covers all three reads of the hello, so the whole hello must arrive within
    // hello_time.
    const auto deadline = std::chrono::steady_clock::now() + hello_time;
    std::array<std::uint8_t, hello_bytes> hello{};
    const auto hello_span = std::span<std::uint8_t>(hello);
    // The hello is 8 magic bytes, a 4-byte version and an 8-byte module id. The magic is read
    // alone so that a stranger is refused before anything more is read.
    if (const auto error = read_exact_before(socket, hello_span.first(8), deadline)) {
        return error_from_io(error);
    }
    // Another program, or a much older one: refused at once.
    if (!std::ranges::equal(hello_span.first(8), NET_MAGIC)) {
        write_byte_ignoring_errors(socket, answer_reject);
        return net_error::OtherVersion{};
    }
    if (const auto error = read_exact_before(socket, hello_span.subspan(8, 4), deadline)) {
        return error_from_io(error);
    }
    if (const auto error = read_exact_before(socket, hello_span.subspan(12, 8), deadline)) {
        return error_from_io(error);
    }
    // Little-endian: the bytes 01 00 00 00 give version 1, the same order that join writes.
    const std::uint32_t version =
        static_cast<std::uint32_t>(hello[8]) | static_cast<std::uint32_t>(hello[9]) << 8 |
        static_cast<std::uint32_t>(hello[10]) << 16 | static_cast<std::uint32_t>(hello[11]) << 24;
    if (version != NET_PROTOCOL_VERSION) {
        write_byte_ignoring_errors(socket, answer_reject);
        return net_error::OtherVersion{};
    }
    if (std::ranges::equal(hello_span.subspan(12, 8), job.module_id)) {
        // The first byte packs same_time into bit 0 and winner_rule above it: same_time with
        // winner_rule 1 gives 3. join takes any value of 4 or more as another version. The second
        // byte is wide_byte, whose low nibble join requires to be zero.
        const std::array<std::uint8_t, 2> answer{
            static_cast<std::uint8_t>((job.same_time ? 1 : 0) + 2 * job.winner_rule),
            job.wide_byte};
        if (const auto error =
                write_bytes(socket, answer, std::chrono::steady_clock::now() + hello_time)) {
            return error_from_io(error);
        }
        // The host starts its session with 0; the joiner passes 1.
        auto session = NetSession::start(std::move(job.socket), 0, job.same_time);
        if (!session) return error_from_io(session.error());
        session->winner_rule = job.winner_rule;
        session->wide_byte = job.wide_byte;
        return std::move(*session);
    }
    // The joining program runs another module: it may take ours, but this greeting ends here.
    (void)send_module_offer(socket, job.module_id, job.offer.get());
    return net_error::OtherModule{};
}

// Each pass sets the receive time-out to the time still left, so a peer that sends a byte now and
// then cannot stretch the read past the deadline. Example: 1.2 ms left becomes a 2 ms time-out. A
// time-out of 0 would mean no limit, which is why the deadline is checked before each receive.
std::error_code read_exact_before(const Socket& socket, std::span<std::uint8_t> out,
                                  std::chrono::steady_clock::time_point deadline) {
    while (!out.empty()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return std::make_error_code(std::errc::timed_out);
        }
        // A started millisecond counts as a whole one, so that the wait never ends early.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
        ms = std::min(ms, std::chrono::milliseconds(0xFFFF'FFFFLL));
        if (const auto error = detail::set_receive_timeout(socket, ms)) return error;
        const auto got = detail::receive_some(socket, out);
        if (!got) return got.error();
        // A receive of 0 means the peer closed or the socket was shut down, for instance by
        // cancel, before the span was full.
        if (*got == 0) return make_error(NetIoError::unexpected_end);
        out = out.subspan(*got);
    }
    return {};
}

std::error_code send_module_offer(const Socket& socket, const ModuleId& module_id,
                                  const ModuleOffer* offer) {
    // One deadline, transfer_time, covers the header, the answer, the data and the final wait.
    const auto deadline = std::chrono::steady_clock::now() + transfer_time;
    // The first byte is answer_offer and the rest stays zero when there is no offer, so the joiner
    // reads a length of 0 and takes it as OtherModule without answering.
    std::array<std::uint8_t, offer_bytes> head{answer_offer};
    if (offer != nullptr) {
        // The length is big-endian in bytes 1 to 4, the id in 5 to 12 and the digest from 13. The
        // joiner reads the head without its first byte, so for it they sit one place earlier.
        const auto length = static_cast<std::uint32_t>(offer->bytes.size());
        for (std::size_t i = 0; i < 4; ++i) {
            head[1 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        }
        std::ranges::copy(module_id, head.begin() + 5);
        std::ranges::copy(offer->digest, head.begin() + 13);
    }
    if (const auto error = write_bytes(socket, head, deadline)) return error;
    if (offer == nullptr) return {};

    std::array<std::uint8_t, 1> answer{};
    if (const auto error = read_exact_before(socket, answer, deadline)) return error;
    // Any answer other than accept_transfer ends the offer without an error.
    if (answer[0] != accept_transfer) return {};

    std::span<const std::uint8_t> rest(offer->bytes);
    while (!rest.empty()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::make_error_code(std::errc::timed_out);
        }
        // Pieces of at most module_piece_bytes, with the deadline checked between them; send_all
        // fails on its own once the deadline has passed.
        const std::size_t piece = std::min(rest.size(), module_piece_bytes);
        if (const auto error = write_bytes(socket, rest.first(piece), deadline)) return error;
        rest = rest.subspan(piece);
    }
    // Kept open until the other side has taken the data and closes.
    (void)read_exact_before(socket, answer, deadline);
    return {};
}

// Falls back to NET_PORT when getsockname fails or the family is neither IPv4 nor IPv6.
std::uint16_t local_port(const Socket& socket) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return NET_PORT;
    }
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return NET_PORT;
}

void PendingGreeting::cancel() {
    // A session already made says goodbye before the connection it shares with the duplicate
    // is shut down, or the goodbye could not go out.
    std::optional<Handshake> delivered;
    if (channel.take(delivered) == HandshakeReceiver::Look::Ready) {
        if (auto* session = std::get_if<NetSession>(&*delivered)) session->close();
    }
    // The greeting thread's pending read or write fails at once.
    if (duplicate.is_open()) detail::shut_down_both(duplicate);
    // Assigning a fresh receiver releases the old one and marks it gone, so a result the thread
    // sends later comes back to that thread, which closes any session itself.
    channel = HandshakeReceiver();
    duplicate = Socket();
}

}  // namespace net

// The current greetings are cancelled before the other host's are taken over; otherwise their
// threads would be left without a receiver or a way to stop them.
NetHost& NetHost::operator=(NetHost&& other) noexcept {
    if (this != &other) {
        cancel_all();
        pending = std::move(other.pending);
        listener = std::move(other.listener);
        discovery = std::move(other.discovery);
        module_id = other.module_id;
        offer = std::move(other.offer);
        same_time = other.same_time;
        winner_rule = other.winner_rule;
        wide_byte = other.wide_byte;
    }
    return *this;
}

NetHost::~NetHost() { cancel_all(); }

// Each greeting is cancelled before the list is cleared, so every greeting thread gets its
// connection shut down rather than left waiting.
void NetHost::cancel_all() noexcept {
    for (auto& greeting : pending) greeting.cancel();
    pending.clear();
}

// Listens on IPv4 at bind_ip and port only. The listener is non-blocking, so the accept loop in
// poll stops at EAGAIN instead of blocking the main loop.
morvi::Result<NetHost, std::error_code> NetHost::open(bool same_time, std::uint16_t port,
                                                      const main::Ipv4Address& bind_ip) {
    namespace d = net::detail;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    std::memcpy(&any.sin_addr, bind_ip.data(), bind_ip.size());
    any.sin_port = htons(port);
    const auto* address = reinterpret_cast<const sockaddr*>(&any);

    NetHost host;
    host.listener = net::Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!host.listener.is_open()) return morvi::Unexpected(d::last_error());
    // A new host may bind while the connections of an earlier game on the port still linger.
    const int on = 1;
    ::setsockopt(host.listener.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(host.listener.fd(), address, sizeof any) != 0 ||
        ::listen(host.listener.fd(), net::listen_backlog) != 0) {
        return morvi::Unexpected(d::last_error());
    }
    if (const auto error = d::set_non_blocking(host.listener)) return morvi::Unexpected(error);

    // Hosting works without the search answers; nothing is said when they cannot be had.
    net::Socket udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (udp.is_open() && ::bind(udp.fd(), address, sizeof any) == 0 && !d::set_non_blocking(udp)) {
        host.discovery = std::move(udp);
    }
    host.same_time = same_time;
    return host;
}

void NetHost::configure(const Settings& settings, std::string_view module_id_text,
                        const std::optional<std::filesystem::path>& modules_folder) {
    // Furthest gives winner_rule 1 and anything else 0, so greet's first answer byte stays between
    // 0 and 3. wide_byte is 0xE0 or 0x00, both with a zero low nibble.
    winner_rule = settings.winner == WinnerRule::Furthest ? 1 : 0;
    wide_byte = settings.widescreen == Widescreen::On ? 0xE0 : 0x00;
    module_id = modules::parse_module_id(module_id_text);
    // Without a modules folder, the offer from an earlier call is kept as it was.
    if (!modules_folder) return;
    if (module_id == net::ModuleId{}) {
        offer.reset();
        return;
    }
    // read_offer gives null when the file cannot be read or is too large. The offer head then goes
    // out with a length of 0.
    offer = net::read_offer(*modules_folder / net::module_file_name(module_id));
}

// Answers every waiting search, accepts every waiting connection, then returns at most one
// finished greeting. The main loop therefore calls it again and again.
std::optional<net::Handshake> NetHost::poll() {
    namespace d = net::detail;
    if (discovery) {
        std::array<std::uint8_t, net::datagram_buffer> buffer{};
        for (;;) {
            sockaddr_storage from{};
            socklen_t size = sizeof from;
            const ssize_t got = ::recvfrom(discovery->fd(), buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &size);
            // Any recvfrom error, EAGAIN included, ends the drain.
            if (got < 0) break;
            const auto datagram = std::span(buffer).first(static_cast<std::size_t>(got));
            // The whole datagram must equal search_datagram byte for byte; a longer or shorter one
            // gets no answer.
            if (std::ranges::equal(datagram, net::search_datagram, [](std::uint8_t a, char b) {
                    return a == static_cast<std::uint8_t>(b);
                })) {
                ::sendto(discovery->fd(), net::offer_datagram.data(), net::offer_datagram.size(),
                         MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&from), size);
            }
        }
    }

    for (;;) {
        sockaddr_storage from{};
        socklen_t size = sizeof from;
        const int fd =
            ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&from), &size, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            // An accept error other than EAGAIN is returned at once. Connections still queued wait
            // for the next poll.
            if (errno != EAGAIN && errno != EWOULDBLOCK) return net::error_from_io(d::last_error());
            break;
        }
        net::Socket socket(fd);
        const auto peer = net::ip_of(from);
        if (!peer) {
            return net::error_from_io(std::make_error_code(std::errc::invalid_argument));
        }
        accept_one(std::move(socket), *peer);
    }

    // Nothing more waiting: the first greeting that finished, oldest first.
    for (auto it = pending.begin(); it != pending.end();) {
        std::optional<net::Handshake> result;
        const auto look = it->channel.take(result);
        if (look == net::HandshakeReceiver::Look::Waiting) {
            ++it;
            continue;
        }
        // Both Ready and Ended entries leave the list. An Ended one had a thread that returned
        // without a result, and it is dropped silently.
        it = pending.erase(it);
        if (look == net::HandshakeReceiver::Look::Ready) return result;
    }
    return std::nullopt;
}

// Enforces one greeting per peer address and at most max_pending_greetings in all, dropping the
// oldest, before it starts a thread. The duplicate stays here so that cancel can shut down the
// connection the thread is blocked on.
void NetHost::accept_one(net::Socket socket, const main::IpAddress& peer) {
    namespace d = net::detail;
    // A program that connects again replaces its earlier attempt.
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->peer_ip == peer) {
            it->cancel();
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    if (pending.size() >= net::max_pending_greetings) {
        pending.front().cancel();
        pending.erase(pending.begin());
    }
    if (net::GREET_THREADS.load() >= net::max_greet_threads) return;  // closed unanswered
    auto duplicate = d::duplicate(socket);
    // Without a duplicate the greeting could not be cancelled, so the connection is closed
    // unanswered as well.
    if (!duplicate) return;

    auto [sender, receiver] = d::handshake_channel();
    net::GreetJob job{std::move(socket), module_id, offer, same_time, winner_rule, wide_byte};
    // The count is raised before the start, so the thread's own decrement can never come first. A
    // failed start takes it back.
    net::GREET_THREADS.fetch_add(1);
    try {
        std::thread(net::greet_thread, std::move(sender), std::move(job)).detach();
    } catch (const std::system_error&) {
        // The job and the channel went with the failed start; the socket is closed.
        net::GREET_THREADS.fetch_sub(1);
        return;
    }
    pending.push_back({std::move(receiver), std::move(*duplicate), peer});
}
