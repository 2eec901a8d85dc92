// The end of a run by the player's wish: an open network session says goodbye, a game in play
// is kept as a saved game, and otherwise its scores go into the score table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "morvi/app/main/loop.hpp"
#include "morvi/base/result.hpp"

namespace main {

// Whether closing now keeps the game as a saved game: a local game in play that is not over,
// in a run not started with --stage.
bool saves_on_quit(const LoopState& loop);

// Writes the game in play as a saved game; gives the file written.
using SaveGame = std::function<morvi::Result<std::filesystem::path>(LoopState&)>;
morvi::Result<std::filesystem::path> save_game_in_play(LoopState& loop);

// Deletes the saved game of that player count, ignoring every failure.
void delete_saved_game(std::string_view module_id, std::uint8_t players);

// Sends the goodbye (once) and shuts the session's connection down.
void close_session(NetSession& session);

// What the quit path did.
struct QuitOutcome {
    bool saved = false;
    std::vector<ScoreEntry> entries;  // offered to the score table, in order
};

// The quit path: goodbye, save or scores of the game in play, the entries waiting for a name,
// and the scores file when any entry was offered or an earlier save of the table failed (its
// entries are tried again, whether or not the game in play was saved).
QuitOutcome quit_path(LoopState& loop, const SaveGame& save = save_game_in_play);

}  // namespace main
