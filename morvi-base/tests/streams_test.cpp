// The standard streams as a program meets them: closed at its start, a pipe whose reader has
// gone, or one whose reader holds it and reads nothing. Each case runs in a child process, which
// readies its streams as the program does at its start, so that this test program's own
// streams and signal handling stay as they are.
#include "morvi/base/streams.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs `body` in a child process and gives its exit status; -signal when a signal ended it.
// SIGPIPE starts at its default in the child, as a shell leaves it for a program.
int in_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        (void)::signal(SIGPIPE, SIG_DFL);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1000;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

bool is_null_device(int fd) {
    struct stat at {};
    struct stat null {};
    return ::fstat(fd, &at) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(at.st_mode) &&
           at.st_rdev == null.st_rdev;
}

// A stream closed at the start is the null device once the streams are ready, so that what the
// program opens next gets a number of its own; the open streams stay what they were.
TEST(StandardStreams, AStreamClosedAtTheStartIsTheNullDeviceBeforeAnythingIsOpened) {
    const struct {
        const char* name;
        std::vector<int> closed;
    } cases[] = {
        {"standard input", {0}},
        {"standard output", {1}},
        {"standard error", {2}},
        {"output and error", {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = in_child([&c] {
            std::vector<bool> was_null;
            for (int fd = 0; fd < 3; ++fd) was_null.push_back(is_null_device(fd));
            for (const int fd : c.closed) ::close(fd);
            morvi::prepare_standard_streams();
            for (int fd = 0; fd < 3; ++fd) {
                const bool closed =
                    std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
                if (is_null_device(fd) != (closed || was_null[static_cast<std::size_t>(fd)])) {
                    return 10 + fd;
                }
            }
            const int opened = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
            return opened > 2 ? 0 : 20;
        });
        EXPECT_EQ(status, 0);
    }
}

// Standard error a pipe whose reader has gone: the text is dropped and the program lives on.
// One whose reader holds it and reads nothing: the text that does not fit waits the deadline
// out and is dropped, the next waits no more, and the pipe's open file that the parent shares
// still blocks as it did.
TEST(StandardStreams, APipesReaderThatHasGoneOrStoppedNeitherEndsNorHoldsTheProgram) {
    {
        SCOPED_TRACE("the reader has gone");
        const int status = in_child([] {
            int ends[2];
            if (::pipe(ends) != 0) return 30;
            ::close(ends[0]);
            ::dup2(ends[1], STDERR_FILENO);
            ::close(ends[1]);
            morvi::prepare_standard_streams();
            morvi::write_stream(morvi::StandardStream::Error, "morvi-app: a line\n");
            morvi::write_stream(morvi::StandardStream::Error, "morvi-app: and one more\n");
            return 0;
        });
        EXPECT_EQ(status, 0);
    }
    {
        SCOPED_TRACE("the reader has stopped");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const int status = in_child([&ends] {
            ::dup2(ends[1], STDERR_FILENO);
            ::close(ends[1]);
            morvi::prepare_standard_streams();
            // More than a pipe holds: the first text fills it and waits.
            const std::string text(256 * 1024, 'x');
            const auto start = std::chrono::steady_clock::now();
            morvi::write_stream(morvi::StandardStream::Error, text);
            const auto first = std::chrono::steady_clock::now() - start;
            morvi::write_stream(morvi::StandardStream::Error, "morvi-app: a line\n");
            const auto second = std::chrono::steady_clock::now() - start - first;
            if (first < morvi::stream_write_deadline || first > morvi::stream_write_deadline + 4s) {
                return 31;
            }
            return second < morvi::stream_write_deadline / 2 ? 0 : 32;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(::fcntl(ends[1], F_GETFL) & O_NONBLOCK, 0);
        ::close(ends[0]);
        ::close(ends[1]);
    }
}

}  // namespace
