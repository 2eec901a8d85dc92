// File reads and atomic writes over POSIX calls, so that errors carry the system's own text.
#include "morvi/base/fileio.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace morvi {
namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the close's own error (a late write error can surface here).
    int close_checked() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Writes everything, retrying on short writes and interruptions; 0 or an errno value.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Write, flush and close the temporary file; 0 or an errno value.
int write_temp(const std::filesystem::path& tmp, std::span<const std::uint8_t> bytes) {
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return errno;
    if (int err = write_all(fd.get(), bytes)) return err;
    if (::fsync(fd.get()) != 0) return errno;
    return fd.close_checked();
}

// Makes the rename itself durable. Failures are not reported: the file is already complete.
void sync_folder(const std::filesystem::path& folder) {
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail(errno_text(errno));
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

Result<LimitedRead> read_file_limited(const std::filesystem::path& path, std::size_t limit) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return fail(errno_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(errno_text(errno));
    LimitedRead out;
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit) {
        out.size = static_cast<std::uint64_t>(info.st_size);
        return out;
    }
    std::vector<std::uint8_t> bytes(limit + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.size = got;
    if (got <= limit) {
        bytes.resize(got);
        out.bytes = std::move(bytes);
    }
    return out;
}

}  // namespace morvi

namespace fileio {

morvi::Result<void> write_atomic(const std::filesystem::path& path,
                                 std::span<const std::uint8_t> bytes) {
    const auto parent = path.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return morvi::fail(ec.message());
    }
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    int err = morvi::write_temp(tmp, bytes);
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return morvi::fail(morvi::errno_text(err));
    }
    morvi::sync_folder(parent);
    return {};
}

}  // namespace fileio
