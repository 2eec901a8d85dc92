// The C64 memory of a VICE snapshot: the file's modules are walked by their sizes until the
// C64MEM module turns up. Kept apart from the rest of making so that its fuzz target needs only
// this file.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "morvi/module/make.hpp"

namespace make {

namespace {

constexpr std::size_t module_header = 22;
constexpr std::size_t size_field = 18;
// The module list starts after the file header, whose length differs between VICE versions.
constexpr std::size_t first_list = 37;
constexpr std::size_t second_list = 45;
// Shortest files in which a list from there could hold a module header.
constexpr std::size_t first_list_min_file = 59;
constexpr std::size_t second_list_min_file = 67;
constexpr std::array<std::uint8_t, 7> memory_module_name{'C', '6', '4', 'M', 'E', 'M', 0};
constexpr std::size_t skipped_bytes = 4;  // the processor port's state before the RAM
constexpr std::size_t ram_size = 0x10000;
constexpr std::size_t memory_module_min = module_header + skipped_bytes + ram_size;

struct Found {
    std::size_t offset;
    std::size_t size;
};

std::optional<Found> walk(std::span<const std::uint8_t> file, std::size_t offset) {
    const std::size_t n = file.size();
    while (offset + module_header <= n) {
        const std::size_t size = std::size_t{file[offset + size_field]} |
                                 std::size_t{file[offset + size_field + 1]} << 8 |
                                 std::size_t{file[offset + size_field + 2]} << 16 |
                                 std::size_t{file[offset + size_field + 3]} << 24;
        if (size < module_header || size > n - offset) return std::nullopt;
        if (std::ranges::equal(file.subspan(offset, memory_module_name.size()),
                               memory_module_name)) {
            return Found{offset, size};
        }
        offset += size;
    }
    return std::nullopt;
}

}  // namespace

morvi::Result<std::span<const std::uint8_t>> snapshot_memory(
    std::span<const std::uint8_t> snapshot) {
    std::optional<Found> found;
    if (snapshot.size() >= first_list_min_file) found = walk(snapshot, first_list);
    if (!found && snapshot.size() >= second_list_min_file) found = walk(snapshot, second_list);
    if (!found) return morvi::fail("VICE snapshot: no C64MEM module found (is it a C64 snapshot?)");
    if (found->size < memory_module_min) {
        return morvi::fail("VICE snapshot: the C64MEM module is too small (not a C64 snapshot?)");
    }
    return snapshot.subspan(found->offset + module_header + skipped_bytes, ram_size);
}

}  // namespace make
