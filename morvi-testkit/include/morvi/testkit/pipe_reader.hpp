// A named pipe with a reader of the test's own: one that takes a few bytes and leaves, or one
// that holds the pipe open and never reads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <thread>

namespace testkit {

class PipeReader {
public:
    // Makes the named pipe at `path` and opens its reading end at once, so that a writer finds
    // a reader there. The pipe holds one page, so that a larger write waits on the reader. With
    // `leave_after`, a thread takes that many bytes once a writer sends them and closes the
    // reading end; without, the end stays open and unread while the reader lives.
    PipeReader(const std::filesystem::path& path, std::optional<std::size_t> leave_after);
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

private:
    void take_and_leave(std::size_t count);

    int fd_ = -1;
    std::thread reader_;
};

}  // namespace testkit
