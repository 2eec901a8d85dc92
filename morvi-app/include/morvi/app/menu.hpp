// The open menu: its screens, inputs and requests to the loop that shows it, and the state that one
// menu keeps with the operations that keep its lists in step with the rest of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvi/app/menu_input.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/scores.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/app/suspend.hpp"
#include "morvi/app/update.hpp"

struct Bindings;
class SoundDrivers;

// The menu's screens; 4 is not used.
enum class MenuScreen : std::uint8_t {
    Keyboard = 0,       // "KEYBOARD": six actions, RESET TO DEFAULTS, BACK
    Controller = 1,     // "CONTROLLER": as Keyboard
    Main = 2,           // "MAIN MENU", or "PAUSED" over a game in play
    Controls = 3,       // "CONTROLS": KEYBOARD, CONTROLLER, BACK
    NetworkGame = 5,    // "NETWORK GAME": HOST SAME TIME, HOST TAKE TURNS, JOIN GAME, BACK
    Hosting = 6,        // "HOSTING"
    JoinGame = 7,       // "JOIN GAME": the join rows
    HighScores = 8,     // "HIGH SCORES"
    NewHighScore = 9,   // "NEW HIGH SCORE": name entry
    Options = 10,       // "OPTIONS": VIDEO, SOUND, GENERAL, BACK
    Video = 11,         // "VIDEO": six settings, BACK
    Sound = 12,         // "SOUND": four settings, BACK
    General = 13,       // "GENERAL": three settings, the update row, BACK
    Result = 14,        // "RESULT"
    QuitConfirm = 15,   // "QUIT GAME?": YES, NO
    RomModules = 16,    // "ROM MODULES": the game list
    RomModule = 17,     // "ROM MODULE": the module actions
    RemoveConfirm = 18  // "REMOVE THIS MODULE?": YES, NO
};

// The requests of one menu input to the loop that shows the menu, in the order of their numbers.
namespace menu_action {
struct None {
    bool operator==(const None&) const = default;
};
struct NewGame {
    std::uint8_t two = 0;  // 0 one player, 1 two players
    bool operator==(const NewGame&) const = default;
};
struct Continue {
    std::uint8_t players = 1;  // the saved game of this player count
    bool operator==(const Continue&) const = default;
};
struct Resume {
    bool operator==(const Resume&) const = default;
};
struct RestartStage {
    bool operator==(const RestartStage&) const = default;
};
struct RestartGame {
    bool operator==(const RestartGame&) const = default;
};
struct QuitToTitle {
    bool operator==(const QuitToTitle&) const = default;
};
struct Quit {
    bool operator==(const Quit&) const = default;
};
struct SaveControls {
    bool operator==(const SaveControls&) const = default;
};
struct CheckForUpdates {
    bool operator==(const CheckForUpdates&) const = default;
};
struct Host {
    std::uint8_t same_time = 0;  // 1 same time, 0 take turns
    bool operator==(const Host&) const = default;
};
struct StartSearch {
    bool operator==(const StartSearch&) const = default;
};
struct Join {
    std::string address;
    bool operator==(const Join&) const = default;
};
struct StopNetwork {
    bool operator==(const StopNetwork&) const = default;
};
struct CancelConnect {
    bool operator==(const CancelConnect&) const = default;
};
struct ChangeSetting {
    std::uint8_t id = 0;   // one of setting_id
    std::uint8_t arg = 0;  // 1 next value, 0 previous, for the settings of three values
    bool operator==(const ChangeSetting&) const = default;
};
struct NameEntered {
    ScoreEntry entry;
    bool operator==(const NameEntered&) const = default;
};
struct InstallUpdate {
    bool operator==(const InstallUpdate&) const = default;
};
struct AddModule {
    bool operator==(const AddModule&) const = default;
};
struct AddPreview {
    bool operator==(const AddPreview&) const = default;
};
struct GiveDiskForAuthentic {
    bool operator==(const GiveDiskForAuthentic&) const = default;
};
struct PlayModule {
    std::string id;  // empty for the original game
    bool operator==(const PlayModule&) const = default;
};
struct RemoveModule {
    std::string id;
    bool operator==(const RemoveModule&) const = default;
};
struct ToggleFavorite {
    std::string id;
    bool operator==(const ToggleFavorite&) const = default;
};
struct CycleSort {
    bool operator==(const CycleSort&) const = default;
};
}  // namespace menu_action

using MenuAction =
    std::variant<menu_action::None, menu_action::NewGame, menu_action::Continue,
                 menu_action::Resume, menu_action::RestartStage, menu_action::RestartGame,
                 menu_action::QuitToTitle, menu_action::Quit, menu_action::SaveControls,
                 menu_action::CheckForUpdates, menu_action::Host, menu_action::StartSearch,
                 menu_action::Join, menu_action::StopNetwork, menu_action::CancelConnect,
                 menu_action::ChangeSetting, menu_action::NameEntered, menu_action::InstallUpdate,
                 menu_action::AddModule, menu_action::AddPreview, menu_action::GiveDiskForAuthentic,
                 menu_action::PlayModule, menu_action::RemoveModule, menu_action::ToggleFavorite,
                 menu_action::CycleSort>;

// The ids of ChangeSetting: which setting changes and how.
namespace setting_id {
inline constexpr std::uint8_t fullscreen = 0;      // toggles, the window follows at once
inline constexpr std::uint8_t volume_down = 1;     // muted off; volume - 1, not below 0
inline constexpr std::uint8_t volume_up = 2;       // muted off; volume + 1, not above 10
inline constexpr std::uint8_t scaling = 3;         // arg 1 forward, 0 backward
inline constexpr std::uint8_t widescreen = 4;      // toggles
inline constexpr std::uint8_t crt = 5;             // toggles
inline constexpr std::uint8_t winner = 6;          // toggles
inline constexpr std::uint8_t display_50hz = 7;    // toggles
inline constexpr std::uint8_t music_down = 8;      // music volume - 1, not below 0
inline constexpr std::uint8_t music_up = 9;        // music volume + 1, not above 10
inline constexpr std::uint8_t effects_down = 10;   // effects volume - 1, not below 0
inline constexpr std::uint8_t effects_up = 11;     // effects volume + 1, not above 10
inline constexpr std::uint8_t menu_sounds = 12;    // arg 1 forward, 0 backward
inline constexpr std::uint8_t smooth_motion = 13;  // enhanced mode with smooth motion, or off
inline constexpr std::uint8_t presentation = 14;   // toggles modern and authentic
inline constexpr std::uint8_t update_check = 15;   // toggles
}  // namespace setting_id

// The kinds of main-menu rows; the parameter counts only for Continue and NewGame.
enum class MenuItemKind : std::uint8_t {
    Continue = 0,      // "CONTINUE 1 PLAYER", "CONTINUE 2 PLAYERS" (parameter: players)
    NewGame = 1,       // "1 PLAYER", "2 PLAYERS" (parameter: 0 one player, 1 two players)
    Resume = 2,        // "RESUME"
    RestartStage = 3,  // "RESTART STAGE"
    RestartGame = 4,   // "RESTART GAME"
    Network = 5,       // "NETWORK"
    HighScores = 6,    // "HIGH SCORES"
    RomModules = 7,    // "ROM MODULES"
    Controls = 8,      // "CONTROLS"
    Options = 9,       // "OPTIONS"
    QuitToTitle = 10,  // "QUIT TO TITLE"
    Quit = 11          // "QUIT"
};

struct MenuItem {
    MenuItemKind kind = MenuItemKind::Continue;
    std::uint8_t param = 0;

    bool operator==(const MenuItem&) const = default;
};

// One row of JOIN GAME: a found host (ip:port) or the remembered last address.
struct JoinRow {
    std::string text;
    bool last = false;  // drawn as "{} (LAST)"

    bool operator==(const JoinRow&) const = default;
};

// The rows of the ROM MODULE page.
enum class ModuleAction : std::uint8_t { Play = 0, Favorite = 1, Remove = 2, Back = 3 };

// The open menu. Texts and lists own their storage; the record is moved, never shared.
struct MenuState {
    MenuScreen screen = MenuScreen::Main;
    std::uint64_t selection = 0;       // the selected row (on the bindings screens: the action)
    std::uint64_t binding_slot = 0;    // 0 to 2: the slot column of the bindings screens
    bool waiting_for_binding = false;  // the selected slot waits for a key or button
    std::optional<std::uint64_t> return_row;     // main-menu row after RESULT or HIGH SCORES
    std::optional<std::uint64_t> highlight;      // score-table row of the entry just added
    std::optional<std::uint64_t> module_detail;  // index into module_rows; none: the original
    std::optional<TwoPlayerResult> result;       // what RESULT shows
    std::uint32_t result_lock = 0;               // ticks during which RESULT takes no input
    UpdateStatus update_status;
    std::string typed_address;             // at most 21 characters of 0-9, ".", ":"
    std::vector<std::string> found_hosts;  // ip:port of the hosts found, in the order found
    std::string own_address;               // shown on HOSTING
    std::uint16_t net_port = 47064;
    bool discovery = true;                    // hosting answers searches on the local network
    bool connecting = false;                  // JOIN GAME is connecting
    std::uint8_t search_state = 0;            // 0 searching, 1 nothing found so far, 2 not possible
    std::vector<ScoreEntry> pending_entries;  // waiting for a name; the first is being named
    std::string typed_name;                   // at most 8 characters of A-Z, 0-9, space
    Settings settings;                        // copy of the loop's settings
    std::vector<ModuleRow> module_rows;       // installed modules in list order
    std::string active_module_id;             // empty for the original game
    std::vector<SavedGameRow> saved_games;
    std::optional<std::string> notice;          // the general notice line
    std::optional<std::string> modules_notice;  // the status line of the ROM MODULES screens
    bool in_game = false;                       // opened over a game in play (PAUSED)
    bool sound_device = true;                   // the rest are copied in by the loop
    bool session_active = false;
    bool restart_stage_allowed = false;
    bool restart_game_allowed = false;  // offered only without a network session
    bool save_on_quit = false;          // closing now keeps the game as a saved game
    std::uint8_t authentic = 0;         // 0 it can run, 1 needs the disk, 2 not with a module
    // Inputs leave the notice in place until the loop sees a key or button pressed anew.
    bool notice_until_press = false;

    // Ticks during which RESULT ignores every input after it opens.
    static constexpr std::uint32_t result_lock_ticks = 150;
    // The longest texts of the two text fields, in characters.
    static constexpr std::size_t address_max = 21;
    static constexpr std::size_t name_max = 8;

    // The main menu at the title, with the notice handed over.
    static MenuState title_menu(std::optional<std::string> notice);
    // The main menu over a game in play.
    static MenuState paused_menu();

    // The rows of MAIN MENU or PAUSED.
    std::vector<MenuItem> main_items() const;
    // The rows of JOIN GAME: the found hosts, then the remembered address unless found.
    std::vector<JoinRow> join_rows() const;
    // The rows of ROM MODULE: PLAY; FAVORITE for an installed module; REMOVE for one that is not
    // in play; BACK.
    std::vector<ModuleAction> module_actions() const;

    // Takes the game list and the active module id; the cursor and the module page follow their
    // module through a re-sorted list.
    void set_modules(const std::vector<ModuleRow>& rows, const std::string& active_id);
    // Takes the saved games; the main-menu cursor stays on its item when CONTINUE rows come or go.
    void set_saved_games(std::vector<SavedGameRow> rows);
    // Opens RESULT with the result, deaf to input for a moment.
    void show_result(TwoPlayerResult result);

    // One menu input on the open screen: the menu moves on and the loop gets its request. The
    // bindings screens also edit the controls. An input a screen does not take changes nothing.
    MenuAction input(MenuInput in, Bindings& bindings);
    // A character typed on JOIN GAME: 0-9, "." and ":" up to 21, none while connecting.
    void type_address_char(char32_t c);
    // A character typed on NEW HIGH SCORE: A-Z, 0-9 and space (a-z as capitals) up to 8.
    void type_name_char(char32_t c);
    // Backspace in the text field of the screen; false when there was none to take it (an
    // empty address), so that the key goes back instead.
    bool backspace();
    // From ROM MODULES back to the main menu on its ROM MODULES row.
    void leave_modules();

    bool operator==(const MenuState&) const = default;
};

namespace menu {

// The name wheel of NEW HIGH SCORE: Down steps forward through it, Up back, wrapping.
inline constexpr std::string_view name_wheel = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";

// A menu input as the loops hand it over: the screen's handling, then the click that goes with
// it on the sound drivers (none for Delete, for a move that moved nothing, or on a locked
// RESULT).
MenuAction handle_input(MenuState& menu_state, MenuInput in, Bindings& bindings,
                        SoundDrivers& drivers);

}  // namespace menu
