// The standard streams made safe to write into at the start, and the one writer of texts into
// them.
#include "morvi/base/streams.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <span>
#include <string>

#include "detail/write_within.hpp"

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
    // What the stream does not take is dropped: there is nowhere left to tell of it.
    const auto written = detail::write_within(fd, std::as_bytes(std::span(text)),
                                              std::chrono::steady_clock::now() + wait);
    was_stalled = written.timed_out;
}

}  // namespace morvi
