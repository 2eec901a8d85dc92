// Whole-file reads and atomic writes.
#include "morvi/base/fileio.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "morvi/testkit/pipe_reader.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace fs = std::filesystem;

TEST(WriteAtomic, CreatesMissingFoldersAndLeavesNoTemporary) {
    testkit::TempDir dir;
    const auto path = dir / "a/b/settings.conf";
    const std::vector<std::uint8_t> bytes{'o', 'k', '\n'};
    ASSERT_TRUE(fileio::write_atomic(path, bytes));
    EXPECT_EQ(*morvi::read_file(path), bytes);
    EXPECT_EQ(testkit::names_in(dir / "a/b"), std::vector<std::string>{"settings.conf"});
}

TEST(WriteAtomic, ReplacesAnExistingFileWhole) {
    testkit::TempDir dir;
    const auto path = dir / "scores.txt";
    ASSERT_TRUE(fileio::write_atomic(path, std::vector<std::uint8_t>(1000, 'x')));
    const std::vector<std::uint8_t> shorter{'y'};
    ASSERT_TRUE(fileio::write_atomic(path, shorter));
    EXPECT_EQ(*morvi::read_file(path), shorter);
}

TEST(WriteAtomic, FailedRenameRemovesTheTemporaryAndKeepsTheTarget) {
    testkit::TempDir dir;
    // A non-empty folder at the target path cannot be replaced by a file.
    const auto path = dir / "target";
    fs::create_directories(path / "inside");
    const auto result = fileio::write_atomic(path, std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    EXPECT_EQ(testkit::names_in(dir.path()), std::vector<std::string>{"target"});
    EXPECT_TRUE(fs::is_directory(path / "inside"));
}

// A file of the user's that bears the name a temporary file might take is neither written over
// nor removed, by a write that works or by one that fails.
TEST(WriteAtomic, LeavesAUsersFileOfATemporarysNameAlone) {
    testkit::TempDir dir;
    const std::vector<std::uint8_t> mine{'m', 'i', 'n', 'e'};
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    ASSERT_TRUE(fileio::write_atomic(dir / "out.mrom.tmp", mine));
    ASSERT_TRUE(fileio::write_atomic(dir / "out.mrom", bytes));
    EXPECT_EQ(*morvi::read_file(dir / "out.mrom"), bytes);
    EXPECT_EQ(*morvi::read_file(dir / "out.mrom.tmp"), mine);

    fs::create_directories(dir / "folder/inside");
    ASSERT_TRUE(fileio::write_atomic(dir / "folder.tmp", mine));
    EXPECT_FALSE(fileio::write_atomic(dir / "folder", bytes));
    EXPECT_EQ(*morvi::read_file(dir / "folder.tmp"), mine);
    EXPECT_EQ(testkit::names_in(dir.path()),
              (std::vector<std::string>{"folder", "folder.tmp", "out.mrom", "out.mrom.tmp"}));
}

// The temporary name adds to the file's name; a name near the system's limit still gets one.
TEST(WriteAtomic, LongestNamesStillGetATemporaryFile) {
    testkit::TempDir dir;
    const std::string name(255, 'n');
    ASSERT_TRUE(fileio::write_atomic(dir / name, std::vector<std::uint8_t>{7}));
    EXPECT_EQ(testkit::names_in(dir.path()), std::vector<std::string>{name});
}

TEST(WriteAtomic, UncreatableParentFailsBeforeWriting) {
    testkit::TempDir dir;
    ASSERT_TRUE(fileio::write_atomic(dir / "file", std::vector<std::uint8_t>{1}));
    const auto result = fileio::write_atomic(dir / "file/sub/x", std::vector<std::uint8_t>{1});
    EXPECT_FALSE(result);
    EXPECT_FALSE(fs::exists(dir / "file/sub"));
}

namespace {

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

}  // namespace

// A settings file kept elsewhere and linked into the folder (a dotfiles set-up) stays a link:
// the file it names gets the new bytes, beside itself, and keeps its own mode. A plain file
// keeps its mode too, rather than taking the default one.
TEST(WriteAtomic, WritesThroughLinksToTheFileTheyNameAndKeepsItsMode) {
    testkit::TempDir dir;
    fs::create_directories(dir / "dotfiles");
    fs::create_directories(dir / "config");
    const auto target = dir / "dotfiles/settings.conf";
    ASSERT_TRUE(fileio::write_atomic(target, std::vector<std::uint8_t>{'o', 'l', 'd'}));
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // A link by an absolute name, then a chain: a relative link to that link.
    fs::create_symlink(target, dir / "config/settings.conf");
    fs::create_symlink("settings.conf", dir / "config/alias.conf");

    const std::vector<std::uint8_t> first{'n', 'e', 'w'};
    ASSERT_TRUE(fileio::write_atomic(dir / "config/settings.conf", first));
    const std::vector<std::uint8_t> second{'t', 'w', 'o'};
    ASSERT_TRUE(fileio::write_atomic(dir / "config/alias.conf", second));

    EXPECT_TRUE(fs::is_symlink(dir / "config/settings.conf"));
    EXPECT_TRUE(fs::is_symlink(dir / "config/alias.conf"));
    EXPECT_EQ(fs::read_symlink(dir / "config/settings.conf"), target);
    EXPECT_EQ(*morvi::read_file(target), second);
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(testkit::names_in(dir / "config"),
              (std::vector<std::string>{"alias.conf", "settings.conf"}));
    EXPECT_EQ(testkit::names_in(dir / "dotfiles"), std::vector<std::string>{"settings.conf"});

    const auto plain = dir / "plain.conf";
    ASSERT_TRUE(fileio::write_atomic(plain, first));
    ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
    ASSERT_TRUE(fileio::write_atomic(plain, second));
    EXPECT_EQ(mode_of(plain), 0640u);
}

// A link to a file not made yet writes that file when its folder exists, and fails without
// writing anything when it does not; a loop of links fails with the system's text.
TEST(WriteAtomic, DanglingLinksAndLoopsOfLinks) {
    testkit::TempDir dir;
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere/scores.txt", dir / "scores.txt");
    const std::vector<std::uint8_t> bytes{'1', '0', '0'};
    ASSERT_TRUE(fileio::write_atomic(dir / "scores.txt", bytes));
    EXPECT_TRUE(fs::is_symlink(dir / "scores.txt"));
    EXPECT_EQ(*morvi::read_file(dir / "elsewhere/scores.txt"), bytes);

    fs::create_symlink(dir / "nowhere/file", dir / "lost");
    const auto lost = fileio::write_atomic(dir / "lost", bytes);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error(), "No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_TRUE(fs::is_symlink(dir / "lost"));

    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    const auto looped = fileio::write_atomic(dir / "loop-a", bytes);
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error(), "Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(dir / "loop-a"));
    EXPECT_TRUE(fs::is_symlink(dir / "loop-b"));
    EXPECT_EQ(testkit::names_in(dir.path()),
              (std::vector<std::string>{"elsewhere", "loop-a", "loop-b", "lost", "scores.txt"}));
}

// A named pipe, reached directly or through a link, takes the bytes in place and stays a pipe;
// one that no program reads fails at once instead of blocking. A folder, a socket and such are
// refused and stay what they are; no temporary file is left beside any of them.
TEST(WriteAtomic, SpecialFilesAreWrittenInPlaceOrRefusedButNeverReplaced) {
    testkit::TempDir dir;
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink("pipe", dir / "settings.conf");
    const std::vector<std::uint8_t> bytes{'k', 'e', 'y', '\n'};
    for (const auto& name : {"pipe", "settings.conf"}) {
        SCOPED_TRACE(name);
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const auto written = fileio::write_atomic(dir / name, bytes);
        std::vector<std::uint8_t> got(16);
        const ssize_t n = ::read(reader, got.data(), got.size());
        ::close(reader);
        ASSERT_TRUE(written) << written.error();
        ASSERT_EQ(n, static_cast<ssize_t>(bytes.size()));
        got.resize(bytes.size());
        EXPECT_EQ(got, bytes);
    }
    const auto unread = fileio::write_atomic(dir / "settings.conf", bytes);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error(), "no program reads the named pipe");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_symlink(dir / "settings.conf"));

    const auto socket_path = dir / "socket";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    // A socket's name is short; the folder is reached through its handle, whatever its path.
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const std::string bound = "/proc/self/fd/" + std::to_string(folder) + "/socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(bound.size(), sizeof address.sun_path);
    std::ranges::copy(bound, address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_directories(dir / "folder");
    const struct {
        const char* name;
        const char* error;
    } refused[] = {{"socket", "not a regular file"}, {"folder", "Is a directory"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const auto written = fileio::write_atomic(dir / r.name, bytes);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), r.error);
    }
    ::close(sock);
    ::close(folder);
    EXPECT_TRUE(fs::is_socket(socket_path));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(testkit::names_in(dir.path()),
              (std::vector<std::string>{"folder", "pipe", "settings.conf", "socket"}));
}

namespace {

bool sigpipe_blocked() {
    sigset_t mask;
    sigemptyset(&mask);
    EXPECT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    return sigismember(&mask, SIGPIPE) == 1;
}

bool sigpipe_pending() {
    sigset_t pending;
    sigemptyset(&pending);
    EXPECT_EQ(::sigpending(&pending), 0);
    return sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

// A pipe's reader that leaves before it has every byte, or that holds the pipe open and reads
// nothing, fails the write with the reason in bounded time; the writing process lives on, and
// the calling thread's signal mask is as it was, with no SIGPIPE left pending for a caller that
// does not block it. A caller that blocks SIGPIPE itself keeps it blocked; one that ignores it
// (as the program does) gets the same failure.
TEST(WriteAtomic, APipesReaderThatLeavesOrStopsFailsTheWriteInTime) {
    using namespace std::chrono_literals;
    testkit::TempDir dir;
    constexpr auto deadline = 200ms;
    const std::vector<std::uint8_t> bytes(20000, 'x');
    const struct {
        const char* name;
        std::optional<std::size_t> leave_after;
        bool caller_blocks_sigpipe;
        bool caller_ignores_sigpipe;
        const char* error;
    } cases[] = {
        {"leaves", 100, false, false, "Broken pipe"},
        {"leaves-blocked", 100, true, false, "Broken pipe"},
        {"leaves-ignored", 100, false, true, "Broken pipe"},
        {"stops", std::nullopt, false, false, "no program took the bytes within 200 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pipe = dir / c.name;
        sigset_t sigpipe;
        sigemptyset(&sigpipe);
        sigaddset(&sigpipe, SIGPIPE);
        sigset_t before;
        ASSERT_EQ(
            ::pthread_sigmask(c.caller_blocks_sigpipe ? SIG_BLOCK : SIG_UNBLOCK, &sigpipe, &before),
            0);
        struct sigaction handling {};
        ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &handling), 0);
        if (c.caller_ignores_sigpipe) (void)::signal(SIGPIPE, SIG_IGN);
        std::optional<morvi::Result<void>> written;
        auto took = 0ms;
        {
            testkit::PipeReader reader(pipe, c.leave_after);
            const auto start = std::chrono::steady_clock::now();
            written = fileio::write_atomic(pipe, bytes, deadline);
            took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
        }
        ASSERT_EQ(::sigaction(SIGPIPE, &handling, nullptr), 0);
        EXPECT_EQ(sigpipe_blocked(), c.caller_blocks_sigpipe);
        if (c.caller_blocks_sigpipe) {
            // The caller's own business: it blocks the signal to take it when it likes.
            const timespec now{0, 0};
            (void)::sigtimedwait(&sigpipe, nullptr, &now);
        }
        EXPECT_FALSE(sigpipe_pending());
        ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
        ASSERT_FALSE(*written);
        EXPECT_EQ(written->error(), c.error);
        EXPECT_LT(took, deadline + 5s);
        EXPECT_TRUE(fs::is_fifo(pipe));
    }
    EXPECT_EQ(testkit::names_in(dir.path()),
              (std::vector<std::string>{"leaves", "leaves-blocked", "leaves-ignored", "stops"}));
}

// A null device to write into: the system's where this user cannot replace it, and as root one
// of the test's own, so that a fault cannot replace the system's /dev/null; none where a device
// made here cannot be opened.
fs::path null_device(const fs::path& dir) {
    if (::geteuid() != 0) return "/dev/null";
    const auto own = dir / "null";
    if (::mknod(own.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) return {};
    const int fd = ::open(own.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return {};
    ::close(fd);
    return own;
}

// `settings.conf -> /dev/null` is a usual way to keep no settings, and `-o /dev/null` to keep
// no output: the device is written into, never replaced by a regular file.
TEST(WriteAtomic, ADeviceIsWrittenIntoAndStaysADevice) {
    testkit::TempDir dir;
    const auto device = null_device(dir.path());
    if (device.empty()) GTEST_SKIP() << "no null device that a fault could not replace";
    fs::create_symlink(device, dir / "settings.conf");
    const std::vector<std::uint8_t> bytes{'k', 'e', 'y', '\n'};
    for (const auto& path : {dir / "settings.conf", device}) {
        SCOPED_TRACE(path.string());
        const auto written = fileio::write_atomic(path, bytes);
        EXPECT_TRUE(written) << written.error();
        EXPECT_TRUE(fs::is_character_file(device));
    }
    EXPECT_TRUE(fs::is_symlink(dir / "settings.conf"));
}

// A second lock on the folder waits for the first, and gives up when its wait runs out.
TEST(FolderLock, ASecondLockWaitsForTheFirstWithinItsWait) {
    using namespace std::chrono_literals;
    testkit::TempDir dir;
    {
        auto first = fileio::FolderLock::take(dir.path(), 1s);
        ASSERT_TRUE(first) << first.error();
        const auto refused = fileio::FolderLock::take(dir.path(), 30ms);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "another program kept the folder locked for 30 ms");

        std::atomic<bool> released{false};
        std::atomic<bool> taken_early{false};
        std::thread waiter([&] {
            const auto second = fileio::FolderLock::take(dir.path(), 10s);
            EXPECT_TRUE(second);
            taken_early = !released;
        });
        std::this_thread::sleep_for(20ms);
        released = true;
        { const auto let_go = std::move(*first); }
        waiter.join();
        EXPECT_FALSE(taken_early);
    }
    const auto missing = fileio::FolderLock::take(dir / "none", 1s);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

// Runs that read, change and write back one file each keep every change: no run writes over
// what another wrote between its read and its write.
TEST(RewriteUnderLock, RunsThatRewriteOneFileKeepEachOthersChanges) {
    using namespace std::chrono_literals;
    testkit::TempDir dir;
    const auto path = dir / "config/scores.txt";
    constexpr int runs = 4;
    std::vector<std::thread> threads;
    for (int run = 0; run < runs; ++run) {
        threads.emplace_back([&path, run] {
            const auto saved =
                fileio::rewrite_under_lock(path, 10s, [&]() -> morvi::Result<fileio::Rewritten> {
                    auto bytes = morvi::read_file(path).value_or(std::vector<std::uint8_t>{});
                    // Time for another run to come in between, were it not for the lock.
                    std::this_thread::sleep_for(10ms);
                    bytes.push_back(static_cast<std::uint8_t>('a' + run));
                    return fileio::Rewritten(std::move(bytes));
                });
            EXPECT_TRUE(saved) << saved.error();
        });
    }
    for (auto& t : threads) t.join();
    auto bytes = *morvi::read_file(path);
    std::ranges::sort(bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));

    // Nothing to write leaves the file; the rewrite's own refusal is the error.
    const auto unchanged = fileio::rewrite_under_lock(
        path, 1s, []() -> morvi::Result<fileio::Rewritten> { return fileio::Rewritten{}; });
    EXPECT_TRUE(unchanged);
    const auto refused = fileio::rewrite_under_lock(
        path, 1s, []() -> morvi::Result<fileio::Rewritten> { return morvi::fail("unreadable"); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "unreadable");
    EXPECT_EQ(morvi::read_file(path)->size(), 4u);
    EXPECT_EQ(testkit::names_in(dir / "config"), std::vector<std::string>{"scores.txt"});

    // A lock held elsewhere past the wait fails the save and writes nothing.
    const auto held = fileio::FolderLock::take(dir / "config", 1s);
    ASSERT_TRUE(held);
    const auto late =
        fileio::rewrite_under_lock(path, 20ms, []() -> morvi::Result<fileio::Rewritten> {
            return fileio::Rewritten(std::vector<std::uint8_t>{'x'});
        });
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "another program kept the folder locked for 20 ms");
    EXPECT_EQ(morvi::read_file(path)->size(), 4u);
}

// A save appended to whatever the file holds, which counts its failures and writes.
struct AppendSave {
    int failures = 0;
    int writes = 0;
    std::string last_why;

    fileio::KeptSave save(const fs::path& path, char byte, bool refuse = false) {
        return {path,
                [path, byte, refuse]() -> morvi::Result<fileio::Rewritten> {
                    if (refuse) return morvi::fail("the file could not be read");
                    auto bytes = morvi::read_file(path).value_or(std::vector<std::uint8_t>{});
                    bytes.push_back(static_cast<std::uint8_t>(byte));
                    return fileio::Rewritten(std::move(bytes));
                },
                [this](const std::string& why) {
                    ++failures;
                    last_why = why;
                },
                [this] { ++writes; }};
    }
};

// Saves that outlived their tables wait, each with its file, until an attempt writes them: a
// later save into the same folder writes them first under its own lock, and `write` takes each
// folder's lock once. One that fails stays and says why; the others are written regardless.
TEST(KeptSaves, EachWaitsWithItsFileUntilAnAttemptWritesIt) {
    using namespace std::chrono_literals;
    testkit::TempDir dir;
    const auto scores = dir / "config/scores.txt";
    const auto other = dir / "config/other.txt";
    const auto elsewhere = dir / "elsewhere/far.txt";
    AppendSave a;
    AppendSave b;
    AppendSave c;
    fileio::KeptSaves kept;
    kept.keep(a.save(scores, 'k'));
    kept.keep(b.save(other, 'o', true));
    kept.keep(c.save(elsewhere, 'e'));

    {
        // The configuration folder is held past the wait: its saves stay, the other folder's go.
        fs::create_directories(dir / "config");
        const auto held = fileio::FolderLock::take(dir / "config", 1s);
        ASSERT_TRUE(held);
        kept.write(20ms);
    }
    EXPECT_EQ(a.failures, 1);
    EXPECT_EQ(a.last_why, "another program kept the folder locked for 20 ms");
    EXPECT_EQ(b.failures, 1);
    EXPECT_EQ(c.writes, 1);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_FALSE(fs::exists(scores));
    EXPECT_EQ(morvi::read_file(elsewhere).value_or(std::vector<std::uint8_t>{}),
              std::vector<std::uint8_t>{'e'});

    // The next save of the folder writes the kept one first, so it merges into what that wrote;
    // the refusing one stays and says why.
    const auto saved = fileio::rewrite_under_lock(
        scores, 1s,
        [&]() -> morvi::Result<fileio::Rewritten> {
            auto bytes = morvi::read_file(scores).value_or(std::vector<std::uint8_t>{});
            bytes.push_back('n');
            return fileio::Rewritten(std::move(bytes));
        },
        &kept);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(morvi::read_file(scores).value_or(std::vector<std::uint8_t>{}),
              (std::vector<std::uint8_t>{'k', 'n'}));
    EXPECT_EQ(a.writes, 1);
    EXPECT_EQ(b.failures, 2);
    EXPECT_EQ(b.last_why, "the file could not be read");
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(testkit::names_in(dir / "config"), std::vector<std::string>{"scores.txt"});
}

TEST(ReadFile, MissingFileGivesTheSystemText) {
    testkit::TempDir dir;
    const auto result = morvi::read_file(dir / "nothing.bin");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No such file or directory");
}

TEST(WriteFlushed, GivenBitsAreExactAndTheErrorIsTheSystemNumber) {
    testkit::TempDir dir;
    const auto path = dir / "program";
    ASSERT_TRUE(fileio::write_atomic(path, std::vector<std::uint8_t>(100, 'x')));
    fs::create_hard_link(path, dir / "other-name");
    const mode_t other_mode = mode_of(path);
    // An existing file is replaced rather than written into, so that another name of it keeps
    // its bytes and mode, and the new one takes the bits the umask would take away.
    const mode_t umask_before = ::umask(077);
    const auto written =
        fileio::write_flushed(path, std::vector<std::uint8_t>{'n'}, fs::perms(0750));
    ::umask(umask_before);
    ASSERT_TRUE(written);
    EXPECT_EQ(*morvi::read_file(path), std::vector<std::uint8_t>{'n'});
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_EQ(*morvi::read_file(dir / "other-name"), std::vector<std::uint8_t>(100, 'x'));
    EXPECT_EQ(mode_of(dir / "other-name"), other_mode);

    const auto missing = fileio::write_flushed(dir / "gone/program", {}, fs::perms(0755));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), ENOENT);
}
