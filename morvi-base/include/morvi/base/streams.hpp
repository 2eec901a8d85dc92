// The process's standard streams as the program's lines meet them: closed at the start, on a
// full device, a pipe whose reader has gone or one whose reader has stopped reading. A line
// that cannot go out is dropped; none of it ends the process or holds it.
#pragma once

#include <spawn.h>

#include <chrono>
#include <string_view>

namespace morvi {

// How long one text waits for a pipe's reader that holds the pipe and reads nothing. Once a
// text has waited that long in vain, the next one to that stream waits no more, until a text
// gets through again: a stalled reader costs the program one wait, not one per line.
inline constexpr std::chrono::milliseconds stream_write_deadline{1000};

// The program's choice for its standard streams, made first thing in the process and before
// anything is opened:
// - a standard stream closed at the start is opened on the null device, so that no file or
//   connection opened later takes its number and receives the program's lines;
// - SIGPIPE is ignored: a write into a pipe whose reader has gone fails with its error (EPIPE),
//   as a write to a full device fails, and each writer drops what it could not write;
// - standard output and error that are pipes get an open file of their own that does not block,
//   so that a reader that stops reading holds a text for at most `stream_write_deadline`. The
//   open file the process was given stays as it was: its parent (a shell, say) shares it.
// A program that this process starts gets SIGPIPE back at its default through `ChildSignals`.
void prepare_standard_streams();

// The attributes of posix_spawn that give a started program SIGPIPE at its default, as a
// program expects it: an ignored signal would stay ignored through the start. Null (SIG
// handling as it is) when the attributes cannot be made.
class ChildSignals {
public:
    ChildSignals();
    ~ChildSignals();
    ChildSignals(const ChildSignals&) = delete;
    ChildSignals& operator=(const ChildSignals&) = delete;
    const posix_spawnattr_t* attributes() const { return made_ ? &attributes_ : nullptr; }

private:
    posix_spawnattr_t attributes_{};
    bool made_ = false;
};

enum class StandardStream : int { Output = 1, Error = 2 };

// Writes the text to standard output or error, in one write where the stream takes it, so
// that the texts of several threads do not mix. What the stream does not take (closed, full, a
// reader that has gone, or one that has not read within the deadline) is dropped: there is
// nowhere left to tell of it. Never throws; raises no SIGPIPE once the streams are prepared.
void write_stream(StandardStream stream, std::string_view text);

}  // namespace morvi
