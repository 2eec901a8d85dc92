// The quit path of a run: a network goodbye, the game in play saved, or its scores and the
// names still waiting recorded, and the scores that earlier saves could not write.
#include "morvi/app/main/quit.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <system_error>

#include "morvi/app/errors.hpp"

namespace main {

bool saves_on_quit(const LoopState& loop) {
    const GameState& s = loop.state;
    return !loop.started_with_stage && !loop.session && !loop.other && s.screen == Screen::InGame &&
           !s.legacy_model && !s.game_over;
}

morvi::Result<std::filesystem::path> save_game_in_play(LoopState& loop) {
    // The split-mode drivers travel with the game, so that its music goes on where it was.
    if (loop.split_drivers) {
        suspend::store_split_sound({loop.split_drivers->music, loop.split_drivers->effects},
                                   loop.state);
    }
    return suspend::save_game(loop.active_module_id, suspend::game_identity(loop.active_module_id),
                              loop.state);
}

void delete_saved_game(std::string_view module_id, std::uint8_t players) {
    if (const auto path = suspend::saved_game_path(module_id, players)) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
}

void close_session(NetSession& session) {
    if (!session.closed) session.close();
}

QuitOutcome quit_path(LoopState& loop, const SaveGame& save) {
    QuitOutcome out;
    if (loop.session) close_session(*loop.session);

    if (saves_on_quit(loop)) {
        const auto written = save(loop);
        if (written) {
            out.saved = true;
        } else {
            print_error_line(fmt::format("could not save the game: {}", written.error()));
        }
    }

    if (!out.saved && loop.state.screen == Screen::InGame) {
        const auto pair = highscore::two_player_entries(loop.state);
        out.entries.assign(pair.begin(), pair.end());
        if (loop.session) keep_local_entries(out.entries, loop.session->player_index);
    }
    if (loop.menu) {
        const auto& waiting = loop.menu->pending_entries;
        out.entries.insert(out.entries.end(), waiting.begin(), waiting.end());
    }
    if (!out.entries.empty()) {
        (void)scores::record(loop.scores, out.entries, loop.active_module_id, nullptr,
                             loop.scores_wait, &loop.kept_saves);
    } else {
        // What earlier saves could not write would end with the run.
        scores::save_unsaved(loop.scores, loop.active_module_id, loop.scores_wait,
                             &loop.kept_saves);
    }
    return out;
}

}  // namespace main
