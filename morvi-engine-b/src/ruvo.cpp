// Lookups by name over a module's files (exact names from a cursor, and the stage loaders'
// 16-byte patterns), and the file names of a stage as the engine program makes them.
#include "morvi/engine_b/ruvo.hpp"

#include <algorithm>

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

// One template copied out of the image with the stage letter in place, or none when it does
// not lie inside the image.
std::optional<std::string> filled_template(const ruvo::NameTemplate& name,
                                           std::span<const std::uint8_t> image,
                                           std::uint64_t letter_at, std::uint8_t letter) {
    if (name.address > image.size() || name.length > image.size() - name.address) {
        return std::nullopt;
    }
    const auto bytes = image.subspan(static_cast<std::size_t>(name.address),
                                     static_cast<std::size_t>(name.length));
    std::string text(bytes.begin(), bytes.end());
    if (letter_at >= name.address && letter_at - name.address < name.length) {
        text[static_cast<std::size_t>(letter_at - name.address)] = static_cast<char>(letter);
    }
    return text;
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

std::optional<std::uint16_t> load_prg(std::span<std::uint8_t> image,
                                      std::span<const std::uint8_t> file) {
    if (file.size() < 2) return std::nullopt;
    const auto load = static_cast<std::uint16_t>(file[0] | file[1] << 8);
    if (load < image.size()) {
        const std::size_t count = std::min(file.size() - 2, image.size() - load);
        std::copy_n(file.begin() + 2, count, image.begin() + load);
    }
    return load;
}

std::optional<FileNames> file_names(const NameLayout& layout, std::span<const std::uint8_t> image,
                                    std::uint8_t stage) {
    const auto letter = static_cast<std::uint8_t>((stage + layout.letter_add) & 0xff);
    auto first = filled_template(layout.name1, image, layout.letter_at, letter);
    if (!first) return std::nullopt;
    auto second = filled_template(layout.name2, image, layout.letter_at, letter);
    if (!second) return std::nullopt;
    return FileNames{std::move(*first), std::move(*second)};
}

}  // namespace ruvo
