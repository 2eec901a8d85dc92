// The installed modules: the module files of the modules folder, listed, found by id or prefix,
// and removed.
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "morvi/app/modules.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/module/apply.hpp"

namespace modules {
namespace {

// A module file's name is its 16-character id plus this extension, 21 characters in all.
constexpr std::string_view module_extension = ".mrom";
constexpr std::size_t module_id_length = 16;

bool lexicographic_less(std::string_view a, std::string_view b) {
    // Compares as unsigned bytes, so characters above 127 sort after plain ASCII whatever the
    // signedness of char.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// The module in a folder entry, or nothing for any other file.
std::optional<ModuleEntry> read_entry(
    const std::filesystem::directory_entry& entry,
    const std::optional<std::pair<datadir::Bytes, datadir::Bytes>>& originals) {
    const std::string name = entry.path().filename().string();
    // Only names of exactly 21 characters ending in a lowercase .mrom with a hex stem pass;
    // 0123456789ABCDEF.mrom gives the id 0123456789abcdef, while the same name ending .MROM is
    // skipped here.
    if (name.size() != module_id_length + module_extension.size() ||
        !name.ends_with(module_extension)) {
        return std::nullopt;
    }
    const std::string_view id = std::string_view(name).substr(0, module_id_length);
    if (!is_module_id(id)) return std::nullopt;

    // A module file is never larger than the container allows; anything else is not one.
    const auto read = morvi::read_file_limited(entry.path(), container::max_file_size);
    if (!read || !read->fits()) return std::nullopt;
    auto module = container::read_module(read->bytes);
    if (!module) return std::nullopt;

    ModuleEntry result;
    // code_changes is counted only when the originals were read and the module applies to them;
    // otherwise it keeps the value ModuleEntry starts with.
    if (originals) {
        if (auto applied = apply::apply_module(*module, originals->first, originals->second)) {
            result.code_changes = module::code_changes(*applied).size();
        }
    }
    result.id = ascii::lower(id);
    result.meta = module->meta;
    result.path = entry.path();
    result.engine = module->meta.engine;
    result.file_count = module->disk_files.size();
    return result;
}

}  // namespace

bool is_module_id(std::string_view text) {
    return text.size() == module_id_length && std::ranges::all_of(text, ascii::is_hex_digit);
}

bool is_original(std::string_view text) { return ascii::lower(text) == "original"; }

std::array<std::uint8_t, 8> parse_module_id(std::string_view text) {
    constexpr std::array<std::uint8_t, 8> all_ones{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    if (text.empty()) return {};
    // A leading + is dropped; a lone +, any non-hex character or a value past 64 bits gives all
    // 0xff bytes.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty()) return all_ones;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = ascii::hex_value(c);
        if (digit < 0) return all_ones;
        // The check looks at the value, not the digit count, so leading zeros never trip it:
        // seventeen digits 00000000000000001 still parse.
        if (value >> 60 != 0) return all_ones;  // a further digit would pass 64 bits
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    std::array<std::uint8_t, 8> bytes{};
    // Highest byte first: +1a2b gives 00 00 00 00 00 00 1a 2b.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    }
    return bytes;
}

bool compare_titles(const ModuleEntry& a, const ModuleEntry& b) {
    // Names are compared upper-cased and bytewise; equal names fall back to the id, so the order
    // of two modules of one name never changes between listings.
    const std::string name_a = ascii::upper(a.meta.name);
    const std::string name_b = ascii::upper(b.meta.name);
    if (name_a != name_b) return lexicographic_less(name_a, name_b);
    return lexicographic_less(a.id, b.id);
}

std::vector<ModuleEntry> list_modules(const std::filesystem::path& folder,
                                      const std::optional<std::filesystem::path>& data_folder) {
    std::optional<std::pair<datadir::Bytes, datadir::Bytes>> originals;
    if (data_folder) {
        // When the originals cannot be read the listing goes on, only without code_changes.
        if (auto read = datadir::read_originals(*data_folder)) originals = std::move(*read);
    }
    std::vector<ModuleEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A folder that cannot be opened lists nothing; an error while stepping keeps what was read so
    // far.
    if (error) return entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        if (auto entry = read_entry(*it, originals)) entries.push_back(std::move(*entry));
    }
    // The preview is added after the scan and sorted by title like any module.
    if (auto preview = find_slv_preview(folder)) entries.push_back(slv_preview_info(*preview));
    std::ranges::stable_sort(entries, compare_titles);
    return entries;
}

std::optional<ModuleEntry> find_module(const std::filesystem::path& folder, std::string_view text) {
    const std::string wanted = ascii::lower(text::trim_white_space(text));
    // Fewer than 4 characters never match; 16 or more must equal an id, shorter text is a prefix,
    // and the first entry in title order wins, so ab12 picks the first title among ids starting
    // ab12.
    if (wanted.size() < 4) return std::nullopt;
    for (auto& entry : list_modules(folder, std::nullopt)) {
        const bool match =
            wanted.size() >= module_id_length ? entry.id == wanted : entry.id.starts_with(wanted);
        if (match) return std::move(entry);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> module_file_path(const std::filesystem::path& folder,
                                                      std::string_view id,
                                                      std::string_view extension) {
    std::error_code error;
    // Tries the id as given, then lower-cased, and last scans the folder comparing names without
    // case, so 0123456789ABCDEF.MROM is still found.
    const auto exact = folder / (std::string(id) + std::string(extension));
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, error))) return exact;
    const auto lower = folder / (ascii::lower(id) + std::string(extension));
    if (std::filesystem::exists(std::filesystem::symlink_status(lower, error))) return lower;
    const std::string wanted = ascii::lower(std::string(id) + std::string(extension));
    std::filesystem::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        if (ascii::lower(it->path().filename().string()) == wanted) return it->path();
    }
    return std::nullopt;
}

morvi::Result<void> remove_module(const std::filesystem::path& folder, std::string_view id) {
    // The id is checked first, so only a 16-hex-digit name is ever joined to the folder.
    if (!is_module_id(id)) return morvi::fail("not a module id");
    if (ascii::lower(id) == slv_preview_id()) {
        // The stored disk image goes only when it is a plain file; a link or a folder of that
        // name was not put there by this program.
        const auto image = folder / (slv_preview_id() + std::string(slv_preview_extension));
        std::error_code error;
        // When the preview image is not a plain file the call falls through and removes a module
        // file of that id instead.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(image, error))) {
            if (!std::filesystem::remove(image, error)) {
                // remove gives false without an error when nothing was there; that case becomes no
                // such file so the caller gets a message.
                if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
                return morvi::fail(
                    fmt::format("cannot remove the disk image: {}", error.message()));
            }
            return {};
        }
    }
    // When no file is found the exact name is still tried, so the failure reads as not found.
    const auto path = module_file_path(folder, id, module_extension)
                          .value_or(folder / (std::string(id) + std::string(module_extension)));
    std::error_code error;
    if (!std::filesystem::remove(path, error)) {
        if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
        return morvi::fail(fmt::format("cannot remove the module: {}", error.message()));
    }
    return {};
}

}  // namespace modules
