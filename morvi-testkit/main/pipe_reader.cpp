// A named pipe's reader that leaves early or never reads.
#include "morvi/testkit/pipe_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace testkit {
namespace {

constexpr int pipe_bytes = 4096;
// How long the leaving reader waits for the first bytes: a writer that never comes fails the
// test rather than hang it.
constexpr int give_up_ms = 30000;

}  // namespace

PipeReader::PipeReader(const std::filesystem::path& path, std::optional<std::size_t> leave_after) {
    if (::mkfifo(path.c_str(), 0600) != 0) {
        ADD_FAILURE() << "mkfifo " << path << ": " << std::strerror(errno);
        return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
        return;
    }
    if (::fcntl(fd_, F_SETPIPE_SZ, pipe_bytes) < 0) {
        ADD_FAILURE() << "F_SETPIPE_SZ: " << std::strerror(errno);
    }
    if (leave_after) reader_ = std::thread([this, count = *leave_after] { take_and_leave(count); });
}

PipeReader::~PipeReader() {
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
}

void PipeReader::take_and_leave(std::size_t count) {
    std::vector<char> buffer(count);
    std::size_t got = 0;
    while (got < count) {
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, give_up_ms);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        const ssize_t n = ::read(fd_, buffer.data() + got, count - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd_);
    fd_ = -1;
}

}  // namespace testkit
