// The AUTHENTIC presentation's flow around the native game: the original title program, a
// short black pause, the in-game program's own start screen, the game, and after each game
// the original high-score program with its name entry, which saves its table to disk.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/highscore.hpp"
#include "morvi/core/highscore_merge.hpp"
#include "morvi/core/raster_line.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/timing.hpp"
#include "morvi/core/title.hpp"

// A PC key that stands for a key of the C64 keyboard: its place in the keyboard matrix.
struct KeyMapEntry {
    std::uint32_t key = 0;    // SDL key code
    std::uint8_t column = 0;  // 0..7: the CIA 1 port A line that selects the column
    std::uint8_t row = 0;     // 0..7: the CIA 1 port B bit on which the key reads
    bool operator==(const KeyMapEntry&) const = default;
};

// What one tick reads of the player: the six game actions as the controls give them, and the
// keys that the presentation tests directly.
struct AuthenticInput {
    bool left = false;
    bool right = false;
    bool duck = false;
    bool jump = false;
    bool fire = false;
    bool item = false;
    bool one = false;  // "1" or keypad 1
    bool two = false;  // "2" or keypad 2
    bool f1 = false;
    // Whether a key of the key map is held; none: no key is.
    std::function<bool(std::uint32_t key)> key_held;
};

namespace authentic {

// key_wait_ticks when no count is running; counting leaves it there.
inline constexpr std::uint32_t no_key_wait = 0xFFFFFFFF;
// Ticks of the black pause between the title and the start screen.
inline constexpr std::uint32_t pause_length = 50;
// Below this many ticks since the program's key-wait loop, F1 is a C64 key.
inline constexpr std::uint32_t f1_wait_limit = 25;

// The high-score program's table and its neighbour, $36F7-$37E6, kept between its runs.
inline constexpr morvi::Addr score_area_address = 0x36f7;
inline constexpr std::size_t score_area_size = 240;
using ScoreArea = std::array<std::uint8_t, score_area_size>;

// The phases with their payloads.
struct Title {
    std::unique_ptr<TitleMachine> machine;  // shares its `pixels` with the drawing
};
struct Pause {
    std::uint32_t pause_ticks = 0;
};
struct Game {
    GameState state;
    bool start_screen = false;
};
struct HighScore {
    GameState game;  // the finished game, not stepped while the program runs
    std::unique_ptr<HighScoreMachine> machine;
    std::shared_ptr<LineBuffer> lines;     // the machine's picture, shared with its line callback
    ScoreTable start{};                    // the table the program started from
    ScoreTable before{};                   // what it saved last; `start` until it saves
    std::optional<ScoreTable> file_table;  // the score file's table after the last save
    bool kept_save = false;  // a save of this run of the program waits in AuthenticGame::unsaved
};

// Whether a file is a saved table: 122 bytes beginning $F7 $36.
bool is_score_file(std::span<const std::uint8_t> file);

// The score area at the start and at every restart: the game image's $36F7-$37E6, then the
// disk's table (atg.prg) over its first 120 bytes, then the player's saved table over those.
// Tables of the wrong form are passed over.
ScoreArea build_score_area(std::span<const std::uint8_t> ingame, std::span<const std::uint8_t> atg,
                           const std::optional<std::vector<std::uint8_t>>& saved);

// The two StageTiming records of a game started from the start screen.
StageTiming start_timing();
StageTiming restart_timing();

// Text from `image` at `from` onto the screen at (row, column), one byte a cell up to a byte
// $FF, each character and its colour stored the way the game's own screen writes are; cells
// past the screen are skipped, and the reading stops at the image's end.
void put_image_text(GameState& state, std::span<const std::uint8_t> image, morvi::Addr from,
                    std::uint64_t row, std::uint64_t column);

}  // namespace authentic

using AuthenticPhase =
    std::variant<authentic::Title, authentic::Pause, authentic::Game, authentic::HighScore>;

// The state of the AUTHENTIC presentation. The loop that owns it keeps the open menu beside it.
struct AuthenticGame {
    std::filesystem::path data_dir;          // the title assets are reloaded from here
    std::vector<std::uint8_t> ingame_image;  // ingame.bin as read at the start
    std::vector<std::uint8_t> atg;           // atg.prg as read at the start
    std::vector<KeyMapEntry> key_map;
    std::optional<std::filesystem::path> scores_path;  // authentic_scores.prg; none: not saved
    AuthenticPhase phase = authentic::Pause{};
    authentic::ScoreArea score_area{};
    std::uint32_t key_wait_ticks = authentic::no_key_wait;
    // A text for the player that the presentation cannot show itself (a failed save).
    std::optional<std::string> notice;
    // Saves of the high-score program that could not be written, oldest first: they go into the
    // file with the next save, when the next high-score program starts and when the
    // presentation ends (save_unsaved).
    std::vector<authentic::TableSave> unsaved;
    // The run's saves that outlived their tables, which every save here writes first, and which
    // take this presentation's own when it ends (finish_saves). None: the presentation's alone.
    fileio::KeptSaves* kept_saves = nullptr;
    // How long a save waits for another run that holds the folder's lock.
    std::chrono::milliseconds save_wait = fileio::save_lock_wait;
    // Makes the high-score machine's line callback; the renderer, above the core, hands in
    // its own. None: the machine's lines are not drawn.
    title::LineCallbackMaker make_highscore_lines = nullptr;

    // One 50 Hz tick of the current phase.
    void step(const AuthenticInput& input);
    // The Game phase on the in-game program's start screen of a new game.
    void new_start_screen();
    // Leaves the start screen: a one- or two-player game begins.
    void start_game(bool two);
    // After a game: the high-score program on a new machine built from the finished game,
    // with the table that the score file holds now.
    void enter_high_score(GameState finished);
    // One tick of the high-score program; the phase ends when the program finishes or fails.
    void step_high_score(const AuthenticInput& input);
    // The table is kept, and the game goes on: a new start screen after a game over, else the
    // stage restarts.
    void leave_high_score();
    // Puts the saves that could not be written into the file as it is now; a failure is told
    // as any failed save is, and they stay.
    void save_unsaved();
    // The presentation ends: what earlier saves could not write is tried once more, and what
    // still fails goes to the run's kept saves, to go into the file with a later save.
    void finish_saves();
    // One file that the program saved: a table goes into what the file holds now.
    void save_program_file(authentic::HighScore& hs, std::span<const std::uint8_t> file);
};
