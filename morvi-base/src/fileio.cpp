// File reads and atomic writes over POSIX calls, so that errors carry the system's own text.
#include "morvi/base/fileio.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "detail/write_within.hpp"

namespace morvi {
namespace {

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
        if (n == 0) return EIO;  // a write that takes nothing would never finish
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Write, flush and close an open file; 0 or an errno value.
int write_open(Fd& fd, std::span<const std::uint8_t> bytes) {
    if (int err = write_all(fd.get(), bytes)) return err;
    if (::fsync(fd.get()) != 0) return errno;
    return fd.close_checked();
}

// Write, flush and close the file as a new one, created with the umask's bits or given exactly
// `mode`'s; 0 or an errno value. Whatever stands at the name goes as a name first: a link is not
// followed, a named pipe not waited on, a file that an earlier run left not written into. The
// create is exclusive, so that a link made in between fails the write rather than be followed.
int write_fresh(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                std::optional<mode_t> mode = std::nullopt) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 mode.value_or(0644)));
    if (fd.get() < 0) return errno;
    if (mode && ::fchmod(fd.get(), *mode) != 0) return errno;
    return write_open(fd, bytes);
}

// Longest file name that a temporary name repeats: with the 12 characters added it stays
// within the 255 bytes that file systems allow a name.
constexpr std::size_t temp_name_base_max = 200;
constexpr int temp_name_tries = 100;

// Creates a new, empty file beside `path` under a name that no file held, so that a file of the
// user's (such as "out.mrom.tmp") is never written over or removed: the file's name, a dot,
// six random letters and ".tmp". The path and the open descriptor, or an errno value.
Result<std::pair<std::filesystem::path, int>, int> create_temp_beside(
    const std::filesystem::path& path) {
    static constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string base = path.filename().string();
    if (base.size() > temp_name_base_max) base = "morvi";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    int err = EEXIST;
    for (int attempt = 0; attempt < temp_name_tries && err == EEXIST; ++attempt) {
        std::string name = base + '.';
        for (int k = 0; k < 6; ++k) name += letters[pick(random)];
        name += ".tmp";
        auto tmp = path.parent_path() / name;
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) return std::pair{std::move(tmp), fd};
        err = errno;
    }
    return Unexpected<int>(err);
}

// Keeps the SIGPIPE of a write into a pipe whose reader left from ending the process, for a
// caller of the library that has not chosen to ignore the signal (the program ignores it from
// its start; see streams.hpp), without touching the process's handling of it: the calling
// thread blocks it while this lives, and the one that the write raised is taken before the mask
// is restored. A caller that blocks SIGPIPE itself, or has one pending, keeps its own.
class SigpipeHeld {
public:
    SigpipeHeld() {
        struct sigaction handling {};
        if (::sigaction(SIGPIPE, nullptr, &handling) == 0 &&
            (handling.sa_flags & SA_SIGINFO) == 0 && handling.sa_handler == SIG_IGN) {
            return;
        }
        sigemptyset(&sigpipe_);
        sigaddset(&sigpipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        if (::sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) == 1) return;
        if (::pthread_sigmask(SIG_BLOCK, &sigpipe_, &before_) != 0) return;
        held_ = sigismember(&before_, SIGPIPE) == 0;
    }
    ~SigpipeHeld() {
        if (!held_) return;
        const timespec now{0, 0};
        while (::sigtimedwait(&sigpipe_, nullptr, &now) < 0 && errno == EINTR) {
        }
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t sigpipe_{};
    sigset_t before_{};
    bool held_ = false;
};

// A wait as a person reads it: whole seconds as seconds.
std::string wait_text(std::chrono::milliseconds wait) {
    if (wait.count() % 1000 == 0) return fmt::format("{} s", wait.count() / 1000);
    return fmt::format("{} ms", wait.count());
}

// Writes into a device or a named pipe as it stands, so that it stays what it is. The open
// does not wait for a reader of a pipe: with none it fails at once. The bytes go without
// blocking, as the file takes them, until `deadline` has passed: a reader that holds the pipe
// and stops reading cannot hold the writer for good.
Result<void> write_in_place(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                            std::chrono::milliseconds deadline) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENXIO) return fail("no program reads the named pipe");
        return fail(errno_text(errno));
    }
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    const SigpipeHeld held;
    const auto written = detail::write_within(fd.get(), std::as_bytes(bytes), give_up);
    if (written.timed_out) {
        return fail(fmt::format("no program took the bytes within {}", wait_text(deadline)));
    }
    if (written.error != 0) return fail(errno_text(written.error));
    if (const int err = fd.close_checked()) return fail(errno_text(err));
    return {};
}

// Reads until the end or until `cap` bytes are in; the bytes or an errno value.
Result<std::vector<std::uint8_t>, int> read_up_to(int fd, std::size_t cap) {
    std::vector<std::uint8_t> bytes(cap);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Unexpected<int>(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace

namespace detail {

WithinOutcome write_within(int fd, std::span<const std::byte> bytes,
                           std::chrono::steady_clock::time_point give_up) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return {EIO, false};  // a write that takes nothing would never end
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return {errno, false};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {0, true};
        // A reader that leaves wakes the poll too, and the next write tells so.
        pollfd ready{fd, POLLOUT, 0};
        const auto timeout = static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX));
        if (::poll(&ready, 1, timeout) < 0 && errno != EINTR) return {errno, false};
    }
    return {};
}

}  // namespace detail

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
    auto bytes = read_up_to(fd.get(), limit + 1);
    if (!bytes) return fail(errno_text(bytes.error()));
    out.size = bytes->size();
    if (out.size <= limit) out.bytes = std::move(*bytes);
    return out;
}

InputRead read_input_file(const std::filesystem::path& path, std::size_t limit) {
    InputRead out;
    const auto refuse = [&out](InputRead::Outcome outcome, int error) {
        out.outcome = outcome;
        out.error = error;
        return std::move(out);
    };
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return refuse(InputRead::Outcome::OpenFailed, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return refuse(InputRead::Outcome::OpenFailed, errno);
    if (S_ISDIR(info.st_mode)) return refuse(InputRead::Outcome::Folder, 0);
    if (!S_ISREG(info.st_mode)) return refuse(InputRead::Outcome::NotRegular, 0);
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        return refuse(InputRead::Outcome::TooBig, 0);
    }
    auto bytes = read_up_to(fd.get(), limit + 1);
    if (!bytes) return refuse(InputRead::Outcome::ReadFailed, bytes.error());
    if (bytes->size() > limit) return refuse(InputRead::Outcome::TooBig, 0);
    out.bytes = std::move(*bytes);
    return out;
}

std::string errno_text(int error) { return std::generic_category().message(error); }

}  // namespace morvi

namespace fileio {

morvi::Result<WriteTarget> write_target(const std::filesystem::path& path) {
    WriteTarget target{path, std::nullopt, false};
    for (int depth = 0; depth <= max_link_depth; ++depth) {
        struct stat info {};
        if (::lstat(target.path.c_str(), &info) != 0) {
            // Nothing there yet: the file to make. The path as given may also lack folders,
            // which the writer makes; a linked one must be reachable as it is.
            if (errno == ENOENT || !target.linked) return target;
            return morvi::fail(morvi::errno_text(errno));
        }
        if (S_ISDIR(info.st_mode)) return morvi::fail(morvi::errno_text(EISDIR));
        if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
            target.in_place = true;
            return target;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!S_ISREG(info.st_mode)) return morvi::fail("not a regular file");
            target.mode = std::filesystem::perms(info.st_mode) & std::filesystem::perms::mask;
            return target;
        }
        std::error_code ec;
        const auto next = std::filesystem::read_symlink(target.path, ec);
        if (ec) return morvi::fail(ec.message());
        // A relative link names a file in the folder that holds the link.
        target.path = next.is_absolute() ? next : target.path.parent_path() / next;
        target.linked = true;
    }
    return morvi::fail(morvi::errno_text(ELOOP));
}

morvi::Result<void> write_atomic(const std::filesystem::path& path,
                                 std::span<const std::uint8_t> bytes,
                                 std::chrono::milliseconds in_place_deadline) {
    const auto target = write_target(path);
    if (!target) return morvi::fail(target.error());
    if (target->in_place) return morvi::write_in_place(target->path, bytes, in_place_deadline);
    const auto parent = target->path.parent_path();
    if (!parent.empty() && !target->linked) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return morvi::fail(ec.message());
    }
    auto temp = morvi::create_temp_beside(target->path);
    if (!temp) return morvi::fail(morvi::errno_text(temp.error()));
    const auto& [tmp, descriptor] = *temp;
    morvi::Fd fd(descriptor);
    int err = 0;
    if (target->mode && ::fchmod(fd.get(), static_cast<mode_t>(*target->mode)) != 0) err = errno;
    if (err == 0) err = morvi::write_open(fd, bytes);
    if (err == 0 && ::rename(tmp.c_str(), target->path.c_str()) != 0) err = errno;
    if (err != 0) {
        // The name was free when it was made, so the file is ours to remove.
        ::unlink(tmp.c_str());
        return morvi::fail(morvi::errno_text(err));
    }
    sync_folder(parent);
    return {};
}

morvi::Result<void> write_flushed(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes) {
    if (const int err = morvi::write_fresh(path, bytes)) return morvi::fail(morvi::errno_text(err));
    return {};
}

morvi::Result<void, int> write_flushed(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes,
                                       std::filesystem::perms mode) {
    const auto bits = static_cast<mode_t>(mode & std::filesystem::perms::mask);
    if (const int err = morvi::write_fresh(path, bytes, bits)) return morvi::Unexpected(err);
    return {};
}

void sync_folder(const std::filesystem::path& folder) {
    morvi::Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

morvi::Result<FolderLock> FolderLock::take(const std::filesystem::path& folder,
                                           std::chrono::milliseconds wait) {
    // A save holds the lock only briefly, so that a short poll soon finds it free; a longer
    // holder, such as an import that writes and checks the data, runs the wait out.
    constexpr auto poll = std::chrono::milliseconds(5);
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return morvi::fail(morvi::errno_text(errno));
    FolderLock lock(fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // A file system that keeps no such locks (some network ones refuse them on folders):
        // the runs go unguarded there rather than never saving.
        if (errno == EBADF || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) {
            return lock;
        }
        if (errno != EWOULDBLOCK) return morvi::fail(morvi::errno_text(errno));
        if (std::chrono::steady_clock::now() >= deadline) {
            return morvi::fail(
                fmt::format("another program kept the folder locked for {} ms", wait.count()));
        }
        std::this_thread::sleep_for(poll);
    }
    return lock;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock::~FolderLock() {
    // Closing the only handle lets the lock go.
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Makes the folder and takes its lock.
morvi::Result<FolderLock> lock_folder(const std::filesystem::path& folder,
                                      std::chrono::milliseconds wait) {
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return morvi::fail(ec.message());
    }
    return FolderLock::take(folder, wait);
}

// What the rewrite decides, written; the folder's lock is held.
morvi::Result<void> write_rewritten(const std::filesystem::path& path, const Rewrite& rewrite) {
    auto bytes = rewrite();
    if (!bytes) return morvi::fail(bytes.error());
    if (!*bytes) return {};
    return write_atomic(path, **bytes);
}

}  // namespace

morvi::Result<void> rewrite_under_lock(const std::filesystem::path& path,
                                       std::chrono::milliseconds wait, const Rewrite& rewrite,
                                       KeptSaves* kept) {
    const auto folder = path.parent_path();
    const auto lock = lock_folder(folder, wait);
    if (!lock) {
        // The kept saves of the folder were due in this attempt too: each tells that it failed.
        if (kept) kept->tell_failed(folder, lock.error());
        return morvi::fail(lock.error());
    }
    // The older saves first: a later save merges into what they wrote.
    if (kept) kept->write_locked(folder);
    return write_rewritten(path, rewrite);
}

void KeptSaves::keep(KeptSave save) { saves_.push_back(std::move(save)); }

void KeptSaves::write(std::chrono::milliseconds wait) {
    std::vector<std::filesystem::path> folders;
    for (const KeptSave& save : saves_) {
        const auto folder = save.path.parent_path();
        if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
    }
    for (const auto& folder : folders) {
        const auto lock = lock_folder(folder, wait);
        if (lock) {
            write_locked(folder);
        } else {
            tell_failed(folder, lock.error());
        }
    }
}

void KeptSaves::tell_failed(const std::filesystem::path& folder, const std::string& why) const {
    for (const KeptSave& save : saves_) {
        if (save.path.parent_path() == folder && save.failed) save.failed(why);
    }
}

void KeptSaves::write_locked(const std::filesystem::path& folder) {
    std::erase_if(saves_, [&folder](const KeptSave& save) {
        if (save.path.parent_path() != folder) return false;
        if (const auto written = write_rewritten(save.path, save.rewrite); !written) {
            if (save.failed) save.failed(written.error());
            return false;
        }
        if (save.written) save.written();
        return true;
    });
}

}  // namespace fileio
