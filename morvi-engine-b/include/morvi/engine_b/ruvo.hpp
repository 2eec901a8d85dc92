// A construction-set module's named files, the lookups by name that engine B's stage loaders
// use to find stage, monster and sprite files among them, and the names under which an engine
// program keeps a stage's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A module's named files in the module's order, each name as the disk stores it (raw bytes,
// no padding) with the whole file (a program file with its load address). Built once, shared
// by reference count by the active-module slot and every game built from it, never changed.
struct Features {
    using Entry = std::pair<std::string, std::vector<std::uint8_t>>;
    std::vector<Entry> files;
    bool operator==(const Features&) const = default;
};

namespace ruvo {

// The stage loaders' name patterns are always this long.
inline constexpr std::size_t pattern_length = 16;

// A position in a list of files from which find_file goes on searching.
struct FileCursor {
    explicit FileCursor(const Features& list) : files(&list) {}
    const Features* files;
    std::size_t next = 0;  // the first entry not yet searched
};

// The first entry at or after the cursor whose name is exactly `name`, as its index in the
// list; the cursor moves just behind it, or to the end when there is none.
std::optional<std::size_t> find_file(FileCursor& cursor, std::string_view name);

// The first entry whose name matches a 16-byte pattern, as its index in the list. "*" matches
// whatever rest of the name there is, "?" exactly one byte; a pattern without "*" matches only
// names of 16 bytes.
std::optional<std::size_t> find_file_wildcard(const Features& files, std::string_view pattern);

// A file-name template in an engine image: where it stands and how many bytes it has.
// Positions and lengths are 64-bit, as saved games hold them; users check them against the
// image.
struct NameTemplate {
    std::uint64_t address = 0;
    std::uint64_t length = 0;
    bool operator==(const NameTemplate&) const = default;
};

// What the engine's layout says about the names of a stage's two files: the two templates,
// the image address of the stage letter, and the number added to the stage to give the letter.
struct NameLayout {
    NameTemplate name1;
    NameTemplate name2;
    std::uint64_t letter_at = 0;
    std::uint8_t letter_add = 0;
};

// The names of a stage's two files.
struct FileNames {
    std::string first;
    std::string second;
    bool operator==(const FileNames&) const = default;
};

// Loads a program file into a 64 KB engine image at the file's own load address (its first two
// bytes, low first) and gives that address; the bytes that would pass the image's end are left
// out. A file of fewer than 2 bytes gives none and changes nothing.
std::optional<std::uint16_t> load_prg(std::span<std::uint8_t> image,
                                      std::span<const std::uint8_t> file);

// The two file names of stage `stage`: both templates copied from the image, the stage letter
// put into each template that covers its address. None when a template does not lie inside
// the image.
std::optional<FileNames> file_names(const NameLayout& layout, std::span<const std::uint8_t> image,
                                    std::uint8_t stage);

}  // namespace ruvo
