// Lookups by name over a module's files: exact names from a cursor, and the stage loaders'
// 16-byte patterns.
#include "morvi/engine_b/ruvo.hpp"

#include "morvi/base/internal_error.hpp"

namespace {

// The engine's own matching rule: positions are compared from the first on, a "*" accepts the
// rest at once, and a name must reach every position before it (a "?" needs a byte too).
bool matches(std::string_view name, std::string_view pattern) {
    for (std::size_t k = 0; k < ruvo::pattern_length; ++k) {
        if (pattern[k] == '*') return true;
        if (name.size() <= k) return false;
        if (pattern[k] != '?' && pattern[k] != name[k]) return false;
    }
    return name.size() == ruvo::pattern_length;
}

}  // namespace

namespace ruvo {

std::optional<std::size_t> find_file(FileCursor& cursor, std::string_view name) {
    const auto& files = cursor.files->files;
    while (cursor.next < files.size()) {
        const std::size_t at = cursor.next++;
        if (files[at].first == name) return at;
    }
    return std::nullopt;
}

std::optional<std::size_t> find_file_wildcard(const Features& files, std::string_view pattern) {
    morvi::check(pattern.size() == pattern_length, "file-name patterns are 16 bytes long");
    for (std::size_t i = 0; i < files.files.size(); ++i) {
        if (matches(files.files[i].first, pattern)) return i;
    }
    return std::nullopt;
}

}  // namespace ruvo
