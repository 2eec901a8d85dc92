// Broken internal invariants end the program through one report hook; the application
// installs its error report, tests install a hook that throws InternalError.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvi {

// The text that precedes every internal error shown to the player.
inline constexpr std::string_view internal_error_prefix =
    "The game stopped because of an internal error:\n";

// The exit status of a process that an internal error ended.
inline constexpr int internal_error_exit_status = 101;

// Called with the error's text (without the prefix) and where it was detected, on the thread
// that failed. A hook that returns has done its reporting: the process then ends with
// `internal_error_exit_status` without another word.
using InternalErrorHook = void (*)(std::string_view text, const std::source_location& where);

// Installs the hook and returns the previous one (nullptr: the default, which prints the
// standard diagnostic).
InternalErrorHook set_internal_error_hook(InternalErrorHook hook);

// The standard diagnostic of an internal error on standard error: the prefixed text and the
// source location. The default hook; chained hooks call it in place of a missing predecessor.
void print_internal_error(std::string_view text, const std::source_location& where);

[[noreturn]] void internal_error(std::string_view text,
                                 std::source_location where = std::source_location::current());

inline void check(bool condition, std::string_view text,
                  std::source_location where = std::source_location::current()) {
    if (!condition) internal_error(text, where);
}

// Thrown by the tests' hook so that EXPECT_THROW can see internal errors.
class InternalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A hook for tests: throws InternalError with the text.
[[noreturn]] void throwing_internal_error_hook(std::string_view text,
                                               const std::source_location& where);

}  // namespace morvi
