// A write into a file that does not block (a pipe, a device) that waits for room until a given
// moment: shared by the in-place file write and the standard streams.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>

namespace morvi::detail {

struct WithinOutcome {
    int error = 0;           // the system's error number of a failed write, else 0
    bool timed_out = false;  // the moment passed before the file took every byte
};

// Writes every byte, retrying short writes and interruptions; while the file has no room it
// waits for some until `give_up`. A write that takes nothing fails with EIO.
WithinOutcome write_within(int fd, std::span<const std::byte> bytes,
                           std::chrono::steady_clock::time_point give_up);

}  // namespace morvi::detail
