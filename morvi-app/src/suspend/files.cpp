// Saved-game housekeeping: the header check of one saved game, the move of legacy files, the
// deletion of saved games that no longer fit and the rows that CONTINUE offers.
#include "suspend/files.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "morvi/app/errors.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/suspend.hpp"
#include "morvi/base/utf8.hpp"

namespace suspend {

namespace {

namespace fs = std::filesystem;
using detail::remove_quietly;

// The header line is read at most this far; a longer one is cut and fails to parse.
constexpr std::size_t header_line_limit = 4096;

// The header line of an opened saved game, read and parsed; any failure is damage.
morvi::Result<Header> read_header_line(SavedGameReader& reader) {
    auto line = reader.read_line(header_line_limit);
    if (!line) return morvi::fail(line.error());
    const std::string_view text(reinterpret_cast<const char*>(line->data()), line->size());
    if (!utf8::is_valid(text)) return morvi::fail("the header line is not UTF-8");
    // Only the trailing white space goes (the line feed and a carriage return before it).
    const std::string_view trimmed = utf8::trim_white_space(text);
    const auto end = static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size();
    return parse_header(text.substr(0, end));
}

bool exists_as_regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool exists_at_all(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A legacy saved game becomes the current file of its player count, unless that file exists
// already or the legacy header cannot be read; then the legacy file is deleted.
void move_legacy_file(const fs::path& folder, std::string_view module_id) {
    const fs::path legacy = folder / legacy_file_name(module_id);
    if (!exists_as_regular_file(legacy)) return;
    std::optional<Header> header;
    if (auto reader = SavedGameReader::open(legacy)) {
        if (auto h = read_header_line(*reader)) header = std::move(*h);
    }
    if (!header || (header->players != 1 && header->players != 2)) {
        remove_quietly(legacy);
        return;
    }
    const fs::path current = folder / saved_game_file_name(module_id, header->players);
    if (exists_at_all(current)) {
        remove_quietly(legacy);
        return;
    }
    std::error_code ec;
    fs::rename(legacy, current, ec);
}

}  // namespace

std::variant<AcceptedHeader, RemovalReason> read_header(const std::filesystem::path& path,
                                                        const GameIdentity& identity) {
    auto reader = SavedGameReader::open(path);
    if (!reader) return RemovalReason::Damaged;
    auto header = read_header_line(*reader);
    if (!header) return RemovalReason::Damaged;
    if (header->players != 1 && header->players != 2) return RemovalReason::Damaged;
    if (header->format != saved_format) return RemovalReason::OldVersion;
    if (header->module != identity.module || header->data != identity.data) {
        return RemovalReason::OtherGameData;
    }
    const SavedGameRow row{header->stage, header->score, header->other_score, header->players,
                           header->player};
    return AcceptedHeader{row, std::move(*reader)};
}

std::vector<SavedGameRow> tidy_saved_games(std::string_view module_id, MenuState* menu) {
    std::vector<SavedGameRow> rows;
    const GameIdentity identity = game_identity(module_id);
    const auto first = saved_game_path(module_id, 1);
    if (!first || !first->has_parent_path()) return rows;
    const fs::path folder = first->parent_path();

    move_legacy_file(folder, module_id);

    std::vector<RemovalReason> reasons;
    for (const std::uint8_t players : {std::uint8_t{1}, std::uint8_t{2}}) {
        const fs::path path = folder / saved_game_file_name(module_id, players);
        if (!exists_as_regular_file(path)) continue;
        auto result = read_header(path, identity);
        if (auto* reason = std::get_if<RemovalReason>(&result)) {
            reasons.push_back(*reason);
            remove_quietly(path);
            continue;
        }
        rows.push_back(std::get<AcceptedHeader>(result).row);
    }
    for (const RemovalReason reason : reasons) {
        main::print_error_line(fmt::format("saved game removed: {}", removal_text(reason)));
        if (menu != nullptr && !menu->notice) menu->notice = std::string(removal_text(reason));
    }
    return rows;
}

void remove_saved_games(std::string_view module_id) {
    for (const std::uint8_t players : {std::uint8_t{1}, std::uint8_t{2}}) {
        if (const auto path = saved_game_path(module_id, players)) remove_quietly(*path);
    }
}

}  // namespace suspend
