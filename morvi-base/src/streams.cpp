// The standard streams made safe to write into at the start, and the one writer of texts into
// them.
#include "morvi/base/streams.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>

namespace morvi {
namespace {

// One text at a time, whole: lines of several threads stay apart, and the memory of a stalled
// stream is kept under the same lock.
std::mutex stream_mutex;
// Per stream: the last text waited its deadline out in vain.
std::array<bool, 3> stalled{};

// A standard stream's number that nothing holds gets the null device. The streams below it are
// open by now, so the lowest free number, which open takes, is this one.
void open_null_if_closed(int fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return;
    // Without close-on-exec: a program started later inherits its streams as given.
    (void)::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// A pipe at standard output or error is opened afresh through the process's own view of it,
// without blocking, and that open file takes the stream's number. With no reader left the open
// fails, and the stream stays as it was: its writes fail at once.
void open_pipe_unblocked(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int own = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return;
    (void)::dup2(own, fd);
    ::close(own);
}

}  // namespace

void prepare_standard_streams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) open_null_if_closed(fd);
    (void)::signal(SIGPIPE, SIG_IGN);
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) open_pipe_unblocked(fd);
}

ChildSignals::ChildSignals() {
    if (::posix_spawnattr_init(&attributes_) != 0) return;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (::posix_spawnattr_setsigdefault(&attributes_, &defaults) != 0 ||
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF) != 0) {
        ::posix_spawnattr_destroy(&attributes_);
        return;
    }
    made_ = true;
}

ChildSignals::~ChildSignals() {
    if (made_) ::posix_spawnattr_destroy(&attributes_);
}

void write_stream(StandardStream stream, std::string_view text) {
    if (text.empty()) return;
    const int fd = static_cast<int>(stream);
    const std::lock_guard lock(stream_mutex);
    bool& was_stalled = stalled[static_cast<std::size_t>(fd)];
    const auto wait = was_stalled ? std::chrono::milliseconds(0) : stream_write_deadline;
    const auto give_up = std::chrono::steady_clock::now() + wait;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Closed, full, a reader that has gone, or a write that takes nothing: dropped.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            was_stalled = true;
            return;
        }
        pollfd ready{fd, POLLOUT, 0};
        (void)::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    }
    was_stalled = false;
}

}  // namespace morvi
