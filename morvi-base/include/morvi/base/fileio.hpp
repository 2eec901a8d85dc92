// Whole-file reads and the one safe way to write a user file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvi/base/result.hpp"

namespace morvi {

// Reads a whole file. The error is the system's text of the I/O error alone (the caller adds
// the file's name the way its message wants it).
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

// A read that never takes more than it expects: a regular file larger than `limit` is reported
// by its size alone, and a stream that outgrows the limit stops being read one byte past it.
struct LimitedRead {
    std::vector<std::uint8_t> bytes;  // the whole file when it fits, else empty
    std::uint64_t size = 0;           // the file's size (at most limit + 1 for streams)
    bool fits() const { return size == bytes.size(); }
};

// Opens without blocking, so a named pipe cannot stall the caller. Errors as read_file.
Result<LimitedRead> read_file_limited(const std::filesystem::path& path, std::size_t limit);

// A file that the player names, opened once (following links, without blocking) and read from
// that same handle: a folder, a pipe or a device is refused by what the handle is, and a file
// that grows while it is read is cut one byte past the limit and refused as too big.
struct InputRead {
    enum class Outcome : std::uint8_t { Read, OpenFailed, Folder, NotRegular, TooBig, ReadFailed };
    Outcome outcome = Outcome::Read;
    int error = 0;                    // the system's error number of OpenFailed and ReadFailed
    std::vector<std::uint8_t> bytes;  // the whole file when Read
};
InputRead read_input_file(const std::filesystem::path& path, std::size_t limit);

// The system's text of an error number.
std::string errno_text(int error);

}  // namespace morvi

namespace fileio {

// Links followed at most this deep on the way to the file that a write replaces, as deep as
// the system itself follows them.
inline constexpr int max_link_depth = 40;

// The file that a write to a path replaces. A link (a settings file kept with the user's other
// configuration and linked into the folder) stays a link: the write goes to the file it names,
// through a chain of links if need be, and a link to a file not made yet names the file to make.
// Only a regular file is ever replaced: a device or a named pipe (a settings file linked to
// /dev/null to keep no settings, a module made with "-o /dev/null") takes the bytes in place and
// stays what it is.
struct WriteTarget {
    std::filesystem::path path;                  // the file to replace or create
    std::optional<std::filesystem::perms> mode;  // the permission bits of the file there now
    bool linked = false;                         // `path` was reached through a link
    bool in_place = false;  // a character device or a named pipe: written into, never replaced
};
// A loop of links, or a chain longer than max_link_depth, fails with the system's text; so does
// a folder. Any other node that is neither a regular file, a character device nor a named pipe
// (a socket, a block device) is refused as "not a regular file".
morvi::Result<WriteTarget> write_target(const std::filesystem::path& path);

// How long a write into a device or a named pipe may take in all: a reader that holds the pipe
// open and stops reading would otherwise hold the writer, and a quit that saves, for good.
inline constexpr std::chrono::milliseconds in_place_write_deadline{3000};

// Writes the bytes to `path` through a temporary file beside it and a rename, creating missing
// parent folders. A link at `path` is written through, to the file it names (`write_target`);
// a missing folder of a linked file is not created. A device or a named pipe there is written
// into in place instead: a pipe that no program reads fails at once rather than block, a reader
// that leaves before it has every byte fails the write with the system's text of the broken
// pipe (never by a signal), and bytes still not taken when `in_place_deadline` has passed fail
// it with an error that says so. The new file keeps the mode of the file it replaces. The
// temporary file gets a name that no file held ("NAME.xxxxxx.tmp", created exclusively), so
// that no file of the user's is written over or removed. The path holds either the old file or
// the complete new one, also after a power loss: the temporary file is flushed before the
// rename and the folder after it. On failure the temporary file is removed and the error is the
// system's text.
morvi::Result<void> write_atomic(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
    std::chrono::milliseconds in_place_deadline = in_place_write_deadline);

// The pieces of write_atomic for writers that rename in an order of their own: writes the
// bytes to `path` as a new file and flushes them to the disk before it returns; the error is
// the system's text. Whatever stands at `path` (a link, a named pipe, a file that an earlier run
// left) is removed as a name first, never followed, written into or waited on, and the file is
// created exclusively, so that a link made in between fails the write rather than be followed;
// a folder there fails it. The folder is not created.
morvi::Result<void> write_flushed(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes);
// The same for a file that needs permission bits of its own, such as a program: the file gets
// exactly `mode`, whatever the umask and also when it existed, and the error is the system's
// error number, for a caller that tells a refusal from a failure.
morvi::Result<void, int> write_flushed(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes,
                                       std::filesystem::perms mode);
// Makes the renames in a folder durable; failures are ignored (the files are complete).
void sync_folder(const std::filesystem::path& folder);

// An exclusive lock on a folder while it lives, against every other run of the program and
// every other lock of this one (two threads wait for each other as two processes do). Writers
// that read a file, change it and write it back hold it, so that no run writes over what
// another wrote in between.
class FolderLock {
public:
    // Waits at most `wait`, so that a run that hangs with the lock cannot hang this one. The
    // error is the system's text, or says that the wait ran out. On a file system that keeps
    // no locks on folders the lock holds nothing.
    static morvi::Result<FolderLock> take(const std::filesystem::path& folder,
                                          std::chrono::milliseconds wait);
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// How long a save waits for another run that holds the folder's lock: a save holds it only
// briefly, while it reads and writes one small file, so a longer holder (an import that writes
// and checks the data, or a run that hung) makes the save fail rather than hang this run.
inline constexpr std::chrono::milliseconds save_lock_wait{5000};

// What a rewrite decides from the file as it is now: the bytes to write back, none to leave the
// file as it is, or why it cannot be saved.
using Rewritten = std::optional<std::vector<std::uint8_t>>;
using Rewrite = std::function<morvi::Result<Rewritten>()>;

// A save that could not be written, kept with the file it belongs to until an attempt writes
// it: `rewrite` merges it into what the file holds at that attempt, as rewrite_under_lock asks of
// a rewrite; `failed` tells why an attempt failed, in the words of the save's owner, and
// `written` (when given) follows the attempt that wrote it.
struct KeptSave {
    std::filesystem::path path;
    Rewrite rewrite;
    std::function<void(const std::string& why)> failed;
    std::function<void()> written;
};

class KeptSaves;

// The one way to save a file that other runs on the same folder change too (scores, say): makes
// the file's folder, takes the folder's lock (waiting at most `wait`), calls `rewrite`, which
// reads the file with the caller's own reader and merges this run's changes into what it holds,
// and writes the result with write_atomic before the lock is let go, so that no run writes over
// what another wrote in between. The saves that `kept` holds for files of the same folder go in
// first, under the same lock; when the lock cannot be had, each of them tells so. The error is that
// of the first step that failed for this save (the folder, the lock, the rewrite or the write); a
// caller that must tell them apart keeps what its rewrite saw.
morvi::Result<void> rewrite_under_lock(const std::filesystem::path& path,
                                       std::chrono::milliseconds wait, const Rewrite& rewrite,
                                       KeptSaves* kept = nullptr);

// The saves of a run that outlived the table that made them (a score table left behind at a
// module switch, a preview or a presentation that ended), oldest first. Each stays until an
// attempt writes it: every later save of the run through rewrite_under_lock, and `write`, which
// the run calls where it leaves a table and at its end.
class KeptSaves {
public:
    void keep(KeptSave save);
    bool empty() const { return saves_.empty(); }
    std::size_t size() const { return saves_.size(); }
    // Writes every kept save, oldest first, taking each folder's lock once (waiting at most
    // `wait`): a save that is written leaves, one that fails stays and tells why.
    void write(std::chrono::milliseconds wait);

private:
    friend morvi::Result<void> rewrite_under_lock(const std::filesystem::path&,
                                                  std::chrono::milliseconds, const Rewrite&,
                                                  KeptSaves*);
    // The kept saves of files in `folder`, while the folder's lock is held.
    void write_locked(const std::filesystem::path& folder);
    // Each kept save of a file in `folder` tells why its attempt failed.
    void tell_failed(const std::filesystem::path& folder, const std::string& why) const;

    std::vector<KeptSave> saves_;
};

}  // namespace fileio
