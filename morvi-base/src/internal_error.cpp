// The one way out for broken invariants.
#include "morvi/base/internal_error.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace morvi {
namespace {
// Read by `internal_error` and swapped by `set_internal_error_hook`. Being atomic lets one thread
// set it while another fails. Null means the text is printed to standard error.
std::atomic<InternalErrorHook> current_hook{nullptr};
}

// Returns the hook it replaces, so a caller can put it back afterwards.
InternalErrorHook set_internal_error_hook(InternalErrorHook hook) {
    return current_hook.exchange(hook);
}

void print_internal_error(std::string_view text, const std::source_location& where) {
    std::fprintf(stderr, "morvi-app: %.*s%.*s\n  (at %s:%u)\n",
                 static_cast<int>(internal_error_prefix.size()), internal_error_prefix.data(),
                 static_cast<int>(text.size()), text.data(), where.file_name(),
                 static_cast<unsigned>(where.line()));
}

void internal_error(std::string_view text, std::source_location where) {
    if (auto hook = current_hook.load()) {
        hook(text, where);
    } else {
        print_internal_error(text, where);
    }
    // `_Exit` does not flush stdio buffers, so every C stream is flushed here first.
    std::fflush(nullptr);
    // Other threads may still run: no static destructors under their feet.
    std::_Exit(internal_error_exit_status);
}

// Throwing leaves `internal_error` before its exit, so the broken invariant reaches a caller as an
// `InternalError`.
void throwing_internal_error_hook(std::string_view text, const std::source_location&) {
    throw InternalError(std::string(text));
}

}  // namespace morvi
