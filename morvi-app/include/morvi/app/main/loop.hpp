// The main loop's records and its fixed ticks: the tick clock with its period, slack and cap,
// the requests that menu actions leave for the loop, and one tick of the running game.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvi/app/bindings.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/net.hpp"
#include "morvi/app/scores.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/app/suspend.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/driver_pair.hpp"
#include "morvi/core/state.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/vic.hpp"
#include "morvi/render/wide.hpp"

namespace audio {
class Device;
}

namespace main {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Nanos = std::chrono::nanoseconds;

// The loop's timing: game time owed, and how long a tick is and how early it may start.
struct TickClock {
    static constexpr std::uint32_t exclusive_period_ns = 20'000'000;  // a 50 Hz-multiple display
    static constexpr std::uint32_t windowed_period_ns = 19'950'000;
    static constexpr Nanos max_slack{2'000'000};
    static constexpr Nanos max_owed{100'000'000};  // at most 5 ticks caught up after a stall
    static constexpr Nanos refresh_interval{1'000'000'000};

    Nanos owed{0};
    std::uint32_t period_ns = windowed_period_ns;
    Nanos slack{0};
    std::uint32_t m = 0;  // the tick multiple of the display mode, 0 when not exclusive
    Instant last_instant{};
    std::int32_t refresh_hz = 0;  // 0: unknown
    Instant refresh_read_at{};

    // The time accounting at the top of an iteration: the time since `last_instant` is
    // owed, the period and slack follow m, the refresh rate is read again through
    // `read_refresh` after more than a second, and what is owed is capped at 100 ms.
    // `last_instant` is left to the caller, which moves it on once the events have run.
    void account(Instant now, const std::function<std::int32_t()>& read_refresh);
    // A tick is due while owed + slack reaches the period.
    bool tick_due() const;
    // Pays one period off what is owed, not below 0.
    void pay_tick();
    // After a loop of its own ran (AUTHENTIC, the edition preview): nothing is caught up.
    void restart(Instant now, std::int32_t refresh);
};

// The mode of the current or last game.
enum class GameMode : std::uint8_t { OnePlayer = 0, TwoPlayers = 1, Network = 2 };

// How the game's sound is heard this tick.
enum class SoundPhase : std::uint8_t { NotInPlay = 0, PausedInPlay = 1, InPlay = 2 };

// The split-mode pair: a tick's logged sound-driver calls replayed apart for the music and the
// effects, so that the mixer can weigh them separately.
struct SplitDrivers {
    Driver music;
    Driver effects;
    bool follows_other = false;  // follows the second game `other` rather than `state`
};

// The requests that the menu's actions leave for the loop; every consumer takes its field
// back to empty, none, false or 2.
struct PendingActions {
    static constexpr std::uint8_t none = 2;  // for new_game and host_same_time

    std::vector<std::pair<std::uint8_t, std::uint8_t>> setting_changes;  // (id, argument)
    std::vector<std::string> favorite_toggles;
    std::optional<std::string> join_address;
    std::optional<ScoreEntry> name_entry;
    std::optional<std::string> play_module;
    std::optional<std::string> remove_module;
    bool continue_requested = false;
    std::uint8_t continue_players = 1;
    bool start_search = false;
    bool cancel_connect = false;
    bool install_update = false;
    bool stop_network = false;
    bool quit_to_title = false;
    bool check_for_updates = false;
    bool restart_stage = false;
    bool restart_game = false;
    bool quit = false;
    bool add_module = false;
    bool add_preview = false;
    bool cycle_sort = false;
    bool give_disk = false;
    std::uint8_t new_game = none;        // 0 one player, 1 two players
    std::uint8_t host_same_time = none;  // 0 take turns, 1 same time
};

// The loop's short notice: the mute key's "SOUND ON" or "SOUND OFF", shown for 1.5 s from the
// instant it was set while no menu is open.
struct Toast {
    static constexpr Nanos shown_for{1'500'000'000};
    static constexpr std::string_view sound_on = "SOUND ON";
    static constexpr std::string_view sound_off = "SOUND OFF";

    std::string_view text;            // one of the texts above
    std::optional<Instant> shown_at;  // none: not shown

    bool visible(Instant now) const { return shown_at && now - *shown_at < shown_for; }
};

// The columns of the playfield that scrolled out of sight a moment ago, for the widescreen
// side cells.
using WideCapture = ColumnHistory;

// Everything the ticks work on; `main::run` owns it for the whole loop.
struct LoopState {
    GameState state;
    std::optional<GameState> other;  // the other player's game in a same-time network game
    GameMode game_mode = GameMode::OnePlayer;
    FrameInput frame_input;
    std::optional<NetSession> session;
    bool session_new = false;           // the next tick creates the network game
    bool released_since_start = false;  // jump and fire released since the game was created
    std::optional<NetHost> host;        // while a network game is hosted
    std::optional<LanSearch> search;    // while JOIN GAME looks for hosts
    Instant search_started{};           // the last StartSearch
    std::optional<net::HandshakeReceiver> join_receiver;  // while a join runs
    std::string last_join_address;
    PendingActions pending;
    std::optional<MenuState> menu;
    WideCapture capture;
    ViewSnapshot previous;
    ViewSnapshot current;
    std::uint8_t snapshots_valid = 0;  // 0 to 2
    Settings settings;
    std::vector<SavedGameRow> saved_games;
    ScoreTable scores;
    // How long a save of `scores` waits for another run that holds the configuration folder's
    // lock; tests shorten it.
    std::chrono::milliseconds scores_wait = fileio::save_lock_wait;
    // Saves that outlived their tables (a table left at a module switch, a preview or a
    // presentation that ended): every later save of scores, and the end of the run, writes them.
    fileio::KeptSaves kept_saves;
    std::string active_module_id;  // empty for the original game
    std::vector<ModuleRow> module_rows;
    std::optional<std::filesystem::path> modules_folder;
    std::filesystem::path data_folder;
    modules::DropInstaller installs;  // dropped and chosen files being installed
    std::uint8_t authentic = 0;       // AUTHENTIC availability
    UpdateStatus update_status;
    Bindings bindings;
    HeldInputs held;
    bool started_with_stage = false;
    bool debug = false;
    // The sound records of the hand-off; the audio side's own drivers play the menu sound.
    std::optional<SoundDrivers> sound_drivers;
    audio::Device* audio_device = nullptr;
    SoundPhase sound_phase = SoundPhase::NotInPlay;
    std::optional<SplitDrivers> split_drivers;
    bool music_in_game = false;  // the music timeline last given is the in-game track
    Toast toast;
};

// Ticks during which RESULT takes no input (3 s of game time).
inline constexpr std::uint32_t result_lock_ticks = MenuState::result_lock_ticks;

// Brings the open menu up to date with the loop, once per iteration before the events.
void sync_menu(LoopState& loop);

// The held inputs as the frame input's action bytes, once per iteration before its ticks: the
// ybx hack's stage menu moves up and down where play would jump, and up is off in play.
void gather_frame_input(LoopState& loop);

// One 50 Hz tick: the RESULT countdown, the give-up frame, new games, the step, progress,
// the end of a game with its scores and results, the audio hand-off, the widescreen capture
// and the smooth-motion snapshots.
void run_tick(LoopState& loop, TickClock& clock);

// The game shown: the other player's while this one is over in a same-time game.
const GameState& shown_game(const LoopState& loop);

// The score table of a scores file; empty without a path.
ScoreTable load_scores_or_empty(const std::optional<std::filesystem::path>& path);
// Removes the rows of that player count and keeps the order of the others.
void drop_saved_game_rows(std::vector<SavedGameRow>& rows, std::uint8_t players);
// Keeps only this machine's player's entries: MORVI for player 0, FENLA for player 1.
void keep_local_entries(std::vector<ScoreEntry>& entries, std::uint8_t player);

// Draws the picture of the running game's screen into the frame: the title picture, the game
// (in widescreen with its side panels; true then; between the last two ticks when frames are
// drawn between them), the legacy scene, or black.
bool draw_picture(const LoopState& loop, const TickClock& clock, Framebuffer& frame,
                  WidePanels& panels);

// Hands the game's sound to the audio callback at the end of a tick; `before` is the screen
// before the step.
void hand_off_audio(LoopState& loop, Screen before);

// Ends the logging of sound-driver calls, unless `state` carries the split pair of a saved game:
// the split pair goes and the games' call logs are dropped.
void stop_sound_logging(std::optional<SplitDrivers>& split, GameState& state, GameState* other);

// Records a music track's SID writes over a number of frames.
using TrackRecorder =
    std::function<std::vector<TimelineWrite>(std::uint8_t track, std::uint16_t frames)>;
// The music player's timeline for the kind of screen: the in-game track or the menu music.
// The recording runs before the audio lock is taken, so the callback waits only for the swap.
void switch_music_timeline(audio::Device& device, bool in_game,
                           const TrackRecorder& record = Driver::record_track);

}  // namespace main
