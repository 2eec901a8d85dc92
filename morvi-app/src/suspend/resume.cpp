// CONTINUE: a saved game read back in full, checked against the running game data and module
// and against what the engines index, and deleted whatever the outcome.
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "morvi/app/suspend.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/snapshot.hpp"
#include "morvi/core/state.hpp"
#include "suspend/files.hpp"

namespace suspend {

namespace {

std::variant<ResumedGame, RemovalReason> read_saved_game(std::string_view module_id,
                                                         const std::filesystem::path& path) {
    const GameIdentity identity = game_identity(module_id);
    auto header = read_header(path, identity);
    if (auto* reason = std::get_if<RemovalReason>(&header)) return *reason;
    auto& accepted = std::get<AcceptedHeader>(header);

    // The rest of the stream with its trailer checked; the reader closes the file at once.
    auto body = accepted.reader.read_rest(max_body_size);
    { const SavedGameReader closing = std::move(accepted.reader); }
    if (!body) return RemovalReason::Damaged;

    const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
    auto state = snapshot::read_game_state_body(text);
    body->clear();
    body->shrink_to_fit();
    if (!state) return RemovalReason::Damaged;
    auto game = std::make_unique<GameState>(std::move(*state));

    // Memory sizes and the indexes that the engines use to address their tables.
    if (!snapshot::check_runnable(*game) || !snapshot::check_image_tables(*game)) {
        return RemovalReason::Damaged;
    }

    // Engine B and the ybx hack exist exactly while their module files are active; the
    // reader's empty file lists give way to the active ones.
    const auto engine_b_files = features::active_features();
    if (game->engine_b.has_value() != (engine_b_files != nullptr)) return RemovalReason::Damaged;
    if (game->engine_b) game->engine_b->features = engine_b_files;
    const auto ybx_files = features::ybx::active_ybx();
    if (game->ybx.has_value() != (ybx_files != nullptr)) return RemovalReason::Damaged;
    if (game->ybx) game->ybx->features = ybx_files;

    // The call log starts empty in split-mode sound, where each tick replays it, and is absent
    // otherwise, whatever the file held.
    if (game->split_sound) {
        game->sound.record.emplace();
    } else {
        game->sound.record.reset();
    }
    return ResumedGame{std::move(game), accepted.row};
}

}  // namespace

std::variant<ResumedGame, RemovalReason> resume_game(std::string_view module_id,
                                                     const std::filesystem::path& path) {
    auto result = read_saved_game(module_id, path);
    // A saved game is continued at most once; the file is closed by now.
    detail::remove_quietly(path);
    return result;
}

}  // namespace suspend
