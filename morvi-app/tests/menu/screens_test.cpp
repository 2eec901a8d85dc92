// The menu's state machine, one table per screen: (screen, selection, input) to (screen,
// selection, request), with the side effects that matter; and the two text fields.
#include <SDL.h>
#include <gtest/gtest.h>

#include <iterator>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "morvi/app/bindings.hpp"
#include "morvi/app/menu.hpp"

namespace {

using In = MenuInput;
using S = MenuScreen;
using K = MenuItemKind;
namespace act = menu_action;

// Maps an action to its alternative's name for failure messages, by using the variant's index as a
// position in a fixed table.
const char* action_name(const MenuAction& a) {
    // Entry i must name alternative i of MenuAction. Inserting an action in the variant without
    // inserting its name here at the same position would mislabel every later alternative.
    static constexpr const char* names[] = {"None",
                                            "NewGame",
                                            "Continue",
                                            "Resume",
                                            "RestartStage",
                                            "RestartGame",
                                            "QuitToTitle",
                                            "Quit",
                                            "SaveControls",
                                            "CheckForUpdates",
                                            "Host",
                                            "StartSearch",
                                            "Join",
                                            "StopNetwork",
                                            "CancelConnect",
                                            "ChangeSetting",
                                            "NameEntered",
                                            "InstallUpdate",
                                            "AddModule",
                                            "AddPreview",
                                            "GiveDiskForAuthentic",
                                            "PlayModule",
                                            "RemoveModule",
                                            "ToggleFavorite",
                                            "CycleSort"};
    // This catches only a count mismatch. Adding an alternative without a name stops the build,
    // but two names swapped in place still compile.
    static_assert(std::size(names) == std::variant_size_v<MenuAction>);
    // The assertion keeps index() inside the table. For example, act::Quit{} is alternative 7, so
    // it prints "Quit".
    return names[a.index()];
}

// One input on a screen: where the menu goes and what it asks of the loop. `setup` adds what
// the case needs beyond the screen's base menu.
struct Case {
    // Label that SCOPED_TRACE attaches to any failed expectation in this case.
    const char* what;
    // Row the menu sits on before the input. It is written onto the copied base before setup runs,
    // so setup may still change it.
    std::uint64_t selection;
    In in;
    // Screen expected after the input.
    S to;
    // Selection expected after the input.
    std::uint64_t to_selection;
    // Request the loop should receive. It defaults to None, so pure navigation cases can leave it
    // out.
    MenuAction action = act::None{};
    // A plain function pointer, so only captureless lambdas fit. When null, the base state is used
    // unchanged.
    void (*setup)(MenuState&) = nullptr;
};

// Runs each case on its own copy of the base. It feeds the one input with a fresh default
// Bindings, then checks screen, row, request, both notices and the bindings.
void run(const MenuState& base, std::span<const Case> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case keeps one case's changes from leaking into the next.
        auto m = base;
        m.selection = c.selection;
        // Setup runs after the row is set, so it can override it. It runs before the notices are
        // set, so any notice it writes is overwritten.
        if (c.setup) c.setup(m);
        // Both notices are made non-empty so the later checks prove that input() clears them,
        // rather than finding them already empty.
        m.notice = "A NOTICE";
        m.modules_notice = "A MODULE NOTICE";
        // Default bindings per case. The final comparison with Bindings{} fails if a non-bindings
        // screen edits the controls.
        Bindings bindings;
        const auto action = m.input(c.in, bindings);
        // Both enums are cast to int so a mismatch prints as numbers.
        EXPECT_EQ(static_cast<int>(m.screen), static_cast<int>(c.to));
        EXPECT_EQ(m.selection, c.to_selection);
        // Adds the alternative names of both sides so a failed comparison says which request came
        // back.
        EXPECT_EQ(action, c.action)
            << "got " << action_name(action) << ", wanted " << action_name(c.action);
        EXPECT_EQ(m.notice, std::nullopt);  // every input clears both notice lines
        EXPECT_EQ(m.modules_notice, std::nullopt);
        EXPECT_EQ(bindings, Bindings{});  // only the bindings screens edit the controls
    }
}

// Takes a state, by default the title menu built with std::nullopt, and switches only its screen.
// The selection and every other field stay as the factory left them.
MenuState on(S screen, MenuState m = MenuState::title_menu(std::nullopt)) {
    m.screen = screen;
    return m;
}

// Builds a ModuleRow with title "T" and empty text fields. Across these tests only the id and the
// last flag, is_preview, vary.
ModuleRow module(std::string id, bool preview = false) {
    return ModuleRow{std::move(id), "T", "", "", "", false, preview};
}

// Shorthand for a ChangeSetting request. arg defaults to 0, so cs(fullscreen) equals
// cs(fullscreen, 0).
act::ChangeSetting cs(std::uint8_t id, std::uint8_t arg = 0) { return {id, arg}; }

// The title menu without saved games: 1 PLAYER 0, 2 PLAYERS 1, NETWORK 2, ROM MODULES 3,
// HIGH SCORES 4, CONTROLS 5, OPTIONS 6, QUIT 7.
constexpr std::uint64_t title_network = 2, title_modules = 3, title_scores = 4, title_controls = 5,
                        title_options = 6;

// One saved game puts a CONTINUE row at 0 and shifts every title row down one. That gives nine
// rows, 0 to 8, so Up from 0 wraps to QUIT at 8.
TEST(MenuScreens, MainMenuAtTheTitle) {
    auto base = on(S::Main);
    // Continuing from this row is expected to request Continue{2}.
    base.saved_games = {SavedGameRow{3, 100, 0, 2, 0}};  // CONTINUE 2 PLAYERS on row 0
    // Row 0 of ROM MODULES is the original, a is 1 and b is 2. With b active, opening the list
    // lands on row 2, and with no active id on row 0.
    base.module_rows = {module("a"), module("b")};
    base.active_module_id = "b";
    // A selection past the list (20) is left as it is and gives no request. Back and Left at the
    // title also change nothing.
    const Case cases[] = {
        {"up from the top wraps", 0, In::Up, S::Main, 8},
        {"down from QUIT wraps", 8, In::Down, S::Main, 0},
        {"continue", 0, In::Select, S::Main, 0, act::Continue{2}},
        {"one player", 1, In::Select, S::Main, 1, act::NewGame{0}},
        {"two players", 2, In::Select, S::Main, 2, act::NewGame{1}},
        {"network", 3, In::Select, S::NetworkGame, 0},
        {"modules open on the module in play", 4, In::Select, S::RomModules, 2},
        {"modules open on the original without a module in play", 4, In::Select, S::RomModules, 0,
         act::None{}, [](MenuState& m) { m.active_module_id.clear(); }},
        {"high scores keep the row", 5, In::Select, S::HighScores, 5},
        {"controls", 6, In::Select, S::Controls, 0},
        {"options", 7, In::Select, S::Options, 0},
        {"quit", 8, In::Select, S::Main, 8, act::Quit{}},
        {"back at the title does nothing", 3, In::Back, S::Main, 3},
        {"left hits nothing", 3, In::Left, S::Main, 3},
        {"a row past the list does nothing", 20, In::Select, S::Main, 20},
        {"sort means nothing here", 2, In::Sort, S::Main, 2},
    };
    // Every case checks the same cleared notices and untouched bindings through run.
    run(base, cases);
}

TEST(MenuScreens, PausedMenu) {
    // Starts from the paused list instead of the title list. Both restart flags are set so the
    // six-row layout holds.
    auto base = on(S::Main, MenuState::paused_menu());
    // Without this flag the RESTART STAGE row is absent.
    base.restart_stage_allowed = true;
    // Clearing this flag in a setup drops RESTART GAME, which leaves five rows. Row 5 is then past
    // the end, and Select there does nothing.
    base.restart_game_allowed = true;
    // RESUME 0, RESTART STAGE 1, RESTART GAME 2, CONTROLS 3, OPTIONS 4, QUIT TO TITLE 5.
    const Case cases[] = {
        {"resume", 0, In::Select, S::Main, 0, act::Resume{}},
        {"restart stage", 1, In::Select, S::Main, 1, act::RestartStage{}},
        {"restart game", 2, In::Select, S::Main, 2, act::RestartGame{}},
        {"quit to title asks, on NO", 5, In::Select, S::QuitConfirm, 1},
        {"back resumes", 3, In::Back, S::Main, 3, act::Resume{}},
        {"up wraps over six", 0, In::Up, S::Main, 5},
        {"a row the shrunk list lost does nothing", 5, In::Select, S::Main, 5, act::None{},
         [](MenuState& m) { m.restart_game_allowed = false; }},
    };
    // Back on the paused menu resumes like the RESUME row, whatever row is selected.
    run(base, cases);
}

// YES is 0 and NO is 1. The screen opens on NO, and each of the four directions flips between the
// two rows.
TEST(MenuScreens, QuitGameOpensOnNoAndFlipsWithEveryDirection) {
    // Paused without restarts: QUIT TO TITLE is row 3.
    const auto base = on(S::QuitConfirm, MenuState::paused_menu());
    // YES keeps the confirm screen and only hands QuitToTitle to the loop.
    const Case cases[] = {
        {"up", 1, In::Up, S::QuitConfirm, 0},
        {"down", 0, In::Down, S::QuitConfirm, 1},
        {"left", 1, In::Left, S::QuitConfirm, 0},
        {"right", 0, In::Right, S::QuitConfirm, 1},
        {"yes", 0, In::Select, S::QuitConfirm, 0, act::QuitToTitle{}},
        {"no", 1, In::Select, S::Main, 3},
        {"back", 0, In::Back, S::Main, 3},
    };
    // Each case starts from the same base on the confirm screen.
    run(base, cases);
}

// With no return_row, Select lands on the title HIGH SCORES row (4). Back with return_row 7 lands
// on 7. Up does nothing.
TEST(MenuScreens, HighScoresReturnToTheirRow) {
    auto base = on(S::HighScores);
    // A highlight is set so the check after the table can prove that leaving clears it.
    base.highlight = 2;
    const Case cases[] = {
        {"select to the high-score item", 0, In::Select, S::Main, title_scores},
        {"back to the return row", 0, In::Back, S::Main, 7, act::None{},
         [](MenuState& m) { m.return_row = 7; }},
        {"up does nothing", 0, In::Up, S::HighScores, 0},
    };
    run(base, cases);

    // Leaving by Select also resets return_row and highlight to nullopt, which the table above
    // does not check.
    auto m = base;
    m.return_row = 7;
    Bindings b;
    // Only the cleared fields are checked here. The screen and row after this input are not
    // asserted.
    m.input(In::Select, b);
    EXPECT_EQ(m.return_row, std::nullopt);
    EXPECT_EQ(m.highlight, std::nullopt);
}

// While result_lock is non-zero (1 and 150 are both tried), Select and Back are ignored. Once
// unlocked, waiting entries lead to name entry, a highlight leads to the table, and a return_row
// leads to Main on that row. Otherwise the input leads to Main row 0, even from row 4.
TEST(MenuScreens, ResultIsLockedThenLeadsOn) {
    auto base = on(S::Result);
    // A result is present so the check after the table can show that leaving resets it.
    base.result = TwoPlayerResult{};
    const Case cases[] = {
        {"locked", 0, In::Select, S::Result, 0, act::None{},
         [](MenuState& m) { m.result_lock = 1; }},
        {"locked back", 0, In::Back, S::Result, 0, act::None{},
         [](MenuState& m) { m.result_lock = 150; }},
        {"to the name entry", 0, In::Select, S::NewHighScore, 0, act::None{},
         [](MenuState& m) {
             // Waiting entries win over the highlight set alongside them.
             m.pending_entries = {ScoreEntry{"MORVI", 500, 2}};
             // A leftover name is seeded. The check below shows it is emptied on the way into name
             // entry.
             m.typed_name = "OLD";
             m.highlight = 1;
         }},
        {"to the table", 0, In::Back, S::HighScores, 0, act::None{},
         [](MenuState& m) { m.highlight = 1; }},
        {"to the return row", 0, In::Select, S::Main, 3, act::None{},
         [](MenuState& m) { m.return_row = 3; }},
        {"to the top", 4, In::Select, S::Main, 0},
        {"moves do nothing", 0, In::Down, S::Result, 0},
    };
    run(base, cases);

    // Repeats the name-entry case to check the fields the table cannot see.
    auto m = base;
    m.pending_entries = {ScoreEntry{"MORVI", 500, 2}};
    m.typed_name = "OLD";
    Bindings b;
    m.input(In::Select, b);
    // The result is dropped once the screen moves on.
    EXPECT_EQ(m.result, std::nullopt);
    // Name entry starts with an empty field, not the leftover "OLD".
    EXPECT_EQ(m.typed_name, "");
}

// The wheel runs space, A to Z, 0 to 9 and wraps, with Down stepping forward on the last
// character. Examples: Z goes to 0, 9 goes to space, space goes to A. Up on an empty name starts
// at A. Right appends A up to eight characters, and Left or Delete drops one.
TEST(MenuScreens, NameWheelAndEditing) {
    // One wheel or editing step: the starting name, the input, and the expected name after it.
    struct NameCase {
        // Name before the input.
        const char* name;
        // Single input to apply.
        In in;
        // Expected name after the input.
        const char* after;
    };
    // Every case expects no request and no change of screen; only the typed text moves.
    const NameCase cases[] = {
        {"ZZ", In::Down, "Z0"},
        {"A", In::Up, " "},  // the space sits before A on the wheel
        {"", In::Up, "A"},
        {"", In::Down, "A"},
        {"B ", In::Down, "BA"},  // the space wraps to A
        {"9", In::Down, " "},
        {"M", In::Up, "L"},
        {"ABCDEFGH", In::Down, "ABCDEFGI"},
        {"AB", In::Right, "ABA"},
        {"ABCDEFGH", In::Right, "ABCDEFGH"},
        {"AB", In::Left, "A"},
        {"AB", In::Delete, "A"},
        {"", In::Left, ""},
        {"AB", In::Favorite, "AB"},
    };
    // Each case starts a fresh name-entry state so edits do not carry over between rows of the
    // table.
    for (const auto& c : cases) {
        // The input is printed as an int because the enum has no name output.
        SCOPED_TRACE(testing::Message() << '"' << c.name << "\" input " << int(c.in));
        // Builds the state directly, not through run, because these cases compare the typed text.
        auto m = on(S::NewHighScore);
        m.typed_name = c.name;
        Bindings b;
        // The expected value is wrapped in MenuAction so both sides compare as the variant.
        EXPECT_EQ(m.input(c.in, b), MenuAction{act::None{}});
        EXPECT_EQ(m.typed_name, c.after);
        EXPECT_EQ(m.screen, S::NewHighScore);
    }
}

// Select and Back both hand over the first waiting entry with the typed name trimmed: " K2 "
// becomes "K2", and the inner space in "A B" stays. A blank field keeps the entry's own name. The
// entry leaves the queue.
TEST(MenuScreens, NameEntryHandsOverTheFirstWaitingEntry) {
    // One finishing case: the typed text, the input that ends entry, and the name expected on the
    // handed-over entry.
    struct EntryCase {
        // Text in the field when entry ends.
        const char* typed;
        // Select or Back.
        In in;
        // Name the first entry should carry after trimming.
        const char* name;
    };
    // Both entries are queued so the check below can show only the first is removed.
    const EntryCase cases[] = {
        {" K2 ", In::Select, "K2"},
        {"A B", In::Back, "A B"},
        {"   ", In::Select, "MORVI"},  // spaces only: the entry keeps its name
        {"", In::Select, "MORVI"},
    };
    // Each case queues the same two entries and types its own text before finishing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto m = on(S::NewHighScore);
        // Two entries are queued so the test shows only the first is taken.
        m.pending_entries = {ScoreEntry{"MORVI", 500, 2}, ScoreEntry{"FENLA", 300, 1}};
        m.typed_name = c.typed;
        Bindings b;
        // Only the name differs from the first queued entry; its other two fields pass through
        // unchanged.
        const MenuAction named = act::NameEntered{ScoreEntry{c.name, 500, 2}};
        // The request carries the finished entry.
        EXPECT_EQ(m.input(c.in, b), named);
        // Only the first entry is taken from the queue.
        EXPECT_EQ(m.pending_entries, (std::vector{ScoreEntry{"FENLA", 300, 1}}));
        EXPECT_EQ(m.screen, S::NewHighScore);  // the loop moves on
    }
    // With nothing waiting, Select has no entry to hand over and asks for nothing.
    auto empty = on(S::NewHighScore);
    Bindings b;
    // The empty queue gives None instead of a NameEntered request.
    EXPECT_EQ(empty.input(In::Select, b), MenuAction{act::None{}});
}

// NETWORK GAME has four rows. The first two request Host{1} and Host{0}, and JOIN opens the join
// screen with StartSearch. The last row and Back both return to the title NETWORK row (2).
TEST(MenuScreens, NetworkGameAndHosting) {
    // Row 3 is the back row, so Up from 0 wraps to it.
    const Case network[] = {
        {"up wraps", 0, In::Up, S::NetworkGame, 3},
        {"down wraps", 3, In::Down, S::NetworkGame, 0},
        {"host same time", 0, In::Select, S::NetworkGame, 0, act::Host{1}},
        {"host take turns", 1, In::Select, S::NetworkGame, 1, act::Host{0}},
        {"join", 2, In::Select, S::JoinGame, 0, act::StartSearch{}},
        {"back row", 3, In::Select, S::Main, title_network},
        {"back", 1, In::Back, S::Main, title_network},
    };
    // The network menu starts from the title menu switched to that screen.
    run(on(S::NetworkGame), network);

    // On the hosting screen any sideways move or Select asks to change the winner setting. Up does
    // nothing, and Back stops the network and returns to NETWORK GAME.
    const Case hosting[] = {
        {"left", 0, In::Left, S::Hosting, 0, cs(setting_id::winner)},
        {"right", 0, In::Right, S::Hosting, 0, cs(setting_id::winner)},
        {"select", 0, In::Select, S::Hosting, 0, cs(setting_id::winner)},
        {"up", 0, In::Up, S::Hosting, 0},
        {"back", 0, In::Back, S::NetworkGame, 0, act::StopNetwork{}},
    };
    // The hosting screen uses the same title-menu base.
    run(on(S::Hosting), hosting);

    // Opening JOIN must also empty the found hosts, reset search_state to 0 and clear connecting.
    // These checks cover what the table cannot see.
    auto m = on(S::NetworkGame);
    m.selection = 2;
    // One host is seeded so the reset below has something to clear.
    m.found_hosts = {"10.0.0.2:47064"};
    // A non-zero search state must be reset to 0.
    m.search_state = 1;
    // The connecting flag must be cleared on entry.
    m.connecting = true;
    Bindings b;
    // Row 2 is JOIN, so this is the same input as the join case above.
    m.input(In::Select, b);
    // The host list must be emptied.
    EXPECT_TRUE(m.found_hosts.empty());
    // search_state must go back to 0.
    EXPECT_EQ(m.search_state, 0);
    // Connecting must be cleared.
    EXPECT_FALSE(m.connecting);
}

// Rows are the found hosts followed by the last address when it is non-empty. A typed address
// overrides whichever row is selected. Back stops the network and returns to NETWORK GAME row 2,
// the JOIN row.
TEST(MenuScreens, JoinGame) {
    // The join screen starts from the title menu switched to it.
    auto base = on(S::JoinGame);
    // Two found hosts take rows 0 and 1.
    base.found_hosts = {"10.0.0.2:47064", "10.0.0.3:47064"};
    // With this row the list holds three rows, so Up from 0 wraps to 2.
    base.settings.last_address = "192.168.1.9:47064";  // the third row
    // The same base serves every case; setups empty the lists or set connecting.
    const Case cases[] = {
        {"up wraps over the rows", 0, In::Up, S::JoinGame, 2},
        {"down wraps", 2, In::Down, S::JoinGame, 0},
        {"join a found host", 1, In::Select, S::JoinGame, 1, act::Join{"10.0.0.3:47064"}},
        {"join the last address", 2, In::Select, S::JoinGame, 2, act::Join{"192.168.1.9:47064"}},
        {"a typed address wins", 1, In::Select, S::JoinGame, 1, act::Join{"1.2.3.4:5"},
         [](MenuState& m) { m.typed_address = "1.2.3.4:5"; }},
        {"back", 1, In::Back, S::NetworkGame, 2, act::StopNetwork{}},
        {"no rows: moves do nothing", 0, In::Down, S::JoinGame, 0, act::None{},
         [](MenuState& m) {
             // Emptying both lists leaves no rows at all, so moves keep selection 0.
             m.found_hosts.clear();
             // The last-address row goes away with an empty address.
             m.settings.last_address.clear();
         }},
        {"no rows: select does nothing", 0, In::Select, S::JoinGame, 0, act::None{},
         [](MenuState& m) {
             // With no rows there is nothing for Select to join.
             m.found_hosts.clear();
             // The last address is also emptied, as in the case above.
             m.settings.last_address.clear();
         }},
        {"connecting: moves are ignored", 0, In::Down, S::JoinGame, 0, act::None{},
         [](MenuState& m) { m.connecting = true; }},
        {"connecting: select is ignored", 0, In::Select, S::JoinGame, 0, act::None{},
         [](MenuState& m) { m.connecting = true; }},
        {"connecting: back cancels", 1, In::Back, S::JoinGame, 1, act::CancelConnect{},
         [](MenuState& m) { m.connecting = true; }},
    };
    // Every join case also checks the cleared notices.
    run(base, cases);
}

// CONTROLS has KEYBOARD 0, CONTROLLER 1 and BACK 2. Its back row and Back return to the title
// CONTROLS row (5), and Right does nothing.
TEST(MenuScreens, ControlsAndOptions) {
    const Case controls[] = {
        {"up wraps", 0, In::Up, S::Controls, 2},
        {"keyboard", 0, In::Select, S::Keyboard, 0},
        {"controller", 1, In::Select, S::Controller, 0, act::None{},
         [](MenuState& m) { m.binding_slot = 2; }},
        {"back row", 2, In::Select, S::Main, title_controls},
        {"back", 1, In::Back, S::Main, title_controls},
        {"right does nothing", 0, In::Right, S::Controls, 0},
    };
    // The controls menu starts from the title menu switched to it.
    run(on(S::Controls), controls);

    // OPTIONS has VIDEO 0, SOUND 1, GENERAL 2 and BACK 3. Right or Select opens a submenu, Left
    // does nothing, and Right on BACK stays put.
    const Case options[] = {
        {"up wraps", 0, In::Up, S::Options, 3},
        {"right opens video", 0, In::Right, S::Video, 0},
        {"right opens sound", 1, In::Right, S::Sound, 0},
        {"select opens general", 2, In::Select, S::General, 0},
        {"right on back does nothing", 3, In::Right, S::Options, 3},
        {"back row", 3, In::Select, S::Main, title_options},
        {"back", 0, In::Back, S::Main, title_options},
        {"left does nothing", 1, In::Left, S::Options, 1},
    };
    // Back leaves for the title OPTIONS row (6).
    run(on(S::Options), options);
}

// VIDEO has six setting rows and BACK at 6. On-off rows send their id with arg 0 whatever the
// direction. Two-way rows send 0 for Left and 1 for Right or Select. Leaving returns to the
// OPTIONS VIDEO row (0).
TEST(MenuScreens, VideoAndSoundRows) {
    using namespace setting_id;
    // Each row is tried with the directions that matter to it.
    const Case video[] = {
        {"fullscreen left", 0, In::Left, S::Video, 0, cs(fullscreen)},
        {"fullscreen select", 0, In::Select, S::Video, 0, cs(fullscreen)},
        {"size back", 1, In::Left, S::Video, 1, cs(scaling, 0)},
        {"size on", 1, In::Right, S::Video, 1, cs(scaling, 1)},
        {"size select", 1, In::Select, S::Video, 1, cs(scaling, 1)},
        {"wide left", 2, In::Left, S::Video, 2, cs(widescreen, 0)},
        {"wide right", 2, In::Right, S::Video, 2, cs(widescreen, 1)},
        {"filter", 3, In::Right, S::Video, 3, cs(crt)},
        {"50 hz", 4, In::Left, S::Video, 4, cs(display_50hz)},
        {"smooth", 5, In::Select, S::Video, 5, cs(smooth_motion)},
        {"left on back", 6, In::Left, S::Video, 6},
        {"back row", 6, In::Select, S::Options, 0},
        {"back", 3, In::Back, S::Options, 0},
        {"up wraps", 0, In::Up, S::Video, 6},
        {"down wraps", 6, In::Down, S::Video, 0},
    };
    // The video screen starts from the title menu switched to it.
    run(on(S::Video), video);

    // Level rows send a down id on Left and an up id on Right or Select. MENU SOUNDS is two-way
    // with arg 0 or 1. Leaving returns to the OPTIONS SOUND row (1).
    const Case sound[] = {
        {"volume left", 0, In::Left, S::Sound, 0, cs(volume_down)},
        {"volume right", 0, In::Right, S::Sound, 0, cs(volume_up)},
        {"volume select", 0, In::Select, S::Sound, 0, cs(volume_up)},
        {"music left", 1, In::Left, S::Sound, 1, cs(music_down)},
        {"music select", 1, In::Select, S::Sound, 1, cs(music_up)},
        {"effects left", 2, In::Left, S::Sound, 2, cs(effects_down)},
        {"effects right", 2, In::Right, S::Sound, 2, cs(effects_up)},
        {"menu sounds back", 3, In::Left, S::Sound, 3, cs(menu_sounds, 0)},
        {"menu sounds on", 3, In::Right, S::Sound, 3, cs(menu_sounds, 1)},
        {"right on back", 4, In::Right, S::Sound, 4},
        {"back row", 4, In::Select, S::Options, 1},
        {"back", 0, In::Back, S::Options, 1},
        {"up wraps", 0, In::Up, S::Sound, 4},
    };
    // Up from 0 wraps to BACK at 4.
    run(on(S::Sound), sound);
}

// GENERAL has WINNER 0, STYLE 1, update check 2, update action 3 and BACK 4, and leaving returns
// to OPTIONS row 2. The update row's Select depends on update_status: no status or Failed asks to
// check, NewVersion asks to install, and Checking or Updated ask for nothing.
TEST(MenuScreens, GeneralRows) {
    using namespace setting_id;
    // With authentic set to 1, STYLE ignores sideways moves, and Select asks GiveDiskForAuthentic.
    const auto modern_needs_disk = [](MenuState& m) { m.authentic = 1; };
    // With authentic set to 2 and the presentation not Authentic, Select on STYLE asks for
    // nothing.
    const auto modern_with_module = [](MenuState& m) { m.authentic = 2; };
    // With the presentation already Authentic, Left and Select still send the presentation change
    // even though authentic is 2.
    const auto authentic_with_module = [](MenuState& m) {
        m.authentic = 2;
        m.settings.presentation = Presentation::Authentic;
    };
    // Sideways on the update action row does nothing; only Select acts there.
    const Case cases[] = {
        {"winner", 0, In::Right, S::General, 0, cs(winner)},
        {"style can run", 1, In::Left, S::General, 1, cs(presentation)},
        {"style select can run", 1, In::Select, S::General, 1, cs(presentation)},
        {"style needs the disk: sideways nothing", 1, In::Right, S::General, 1, act::None{},
         modern_needs_disk},
        {"style needs the disk: select asks for it", 1, In::Select, S::General, 1,
         act::GiveDiskForAuthentic{}, modern_needs_disk},
        {"style with a module: nothing", 1, In::Select, S::General, 1, act::None{},
         modern_with_module},
        {"style back to modern always", 1, In::Left, S::General, 1, cs(presentation),
         authentic_with_module},
        {"style select back to modern", 1, In::Select, S::General, 1, cs(presentation),
         authentic_with_module},
        {"update check", 2, In::Left, S::General, 2, cs(update_check)},
        {"update row sideways", 3, In::Right, S::General, 3},
        {"update row checks", 3, In::Select, S::General, 3, act::CheckForUpdates{}},
        {"update row installs", 3, In::Select, S::General, 3, act::InstallUpdate{},
         [](MenuState& m) { m.update_status = update_status::NewVersion{"0.7.0"}; }},
        {"update row busy", 3, In::Select, S::General, 3, act::None{},
         [](MenuState& m) { m.update_status = update_status::Checking{}; }},
        {"update row after a failure", 3, In::Select, S::General, 3, act::CheckForUpdates{},
         [](MenuState& m) { m.update_status = update_status::Failed{"NO CONNECTION"}; }},
        {"update row updated", 3, In::Select, S::General, 3, act::None{},
         [](MenuState& m) { m.update_status = update_status::Updated{}; }},
        {"back row", 4, In::Select, S::Options, 2},
        {"back", 1, In::Back, S::Options, 2},
        {"down wraps", 4, In::Down, S::General, 0},
    };
    // Down from BACK at 4 wraps to WINNER at 0.
    run(on(S::General), cases);
}

// Both bindings screens have eight rows: six action rows, RESET TO DEFAULTS at 6 and BACK at 7.
// Left and Right cycle binding_slot over 0 to 2 only on action rows. Select on an action row
// starts waiting for a binding. Leaving returns to CONTROLS on the device's row and keeps the
// slot.
TEST(MenuScreens, BindingsScreensMoveTheCursorAndSlot) {
    // One move on a bindings screen, with its expected row, slot and waiting flag afterwards.
    struct SlotCase {
        const char* what;
        S screen;
        // Row and binding slot before the input.
        std::uint64_t selection, slot;
        In in;
        S to;
        // Row and binding slot expected after the input.
        std::uint64_t to_selection, to_slot;
        // Whether the screen should now be waiting for a binding.
        bool waiting;
    };
    // Slot 0 on Left wraps to 2, and slot 2 on Right wraps to 0.
    const SlotCase cases[] = {
        {"up wraps over eight", S::Keyboard, 0, 1, In::Up, S::Keyboard, 7, 1, false},
        {"down wraps", S::Controller, 7, 1, In::Down, S::Controller, 0, 1, false},
        {"left wraps the slot", S::Keyboard, 2, 0, In::Left, S::Keyboard, 2, 2, false},
        {"right wraps the slot", S::Keyboard, 5, 2, In::Right, S::Keyboard, 5, 0, false},
        {"left on reset stays", S::Keyboard, 6, 1, In::Left, S::Keyboard, 6, 1, false},
        {"right on back stays", S::Controller, 7, 1, In::Right, S::Controller, 7, 1, false},
        {"select waits", S::Controller, 3, 1, In::Select, S::Controller, 3, 1, true},
        {"back row", S::Controller, 7, 0, In::Select, S::Controls, 1, 0, false},
        {"back from keyboard", S::Keyboard, 4, 2, In::Back, S::Controls, 0, 2, false},
        {"back from controller", S::Controller, 4, 2, In::Back, S::Controls, 1, 2, false},
    };
    // These cases need the slot and the waiting flag, which run does not check, so they run in
    // their own loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = on(c.screen);
        m.selection = c.selection;
        m.binding_slot = c.slot;
        Bindings b;
        // Every move here returns None; only Delete and reset ask to save.
        EXPECT_EQ(m.input(c.in, b), MenuAction{act::None{}});
        EXPECT_EQ(m.screen, c.to);
        EXPECT_EQ(m.selection, c.to_selection);
        EXPECT_EQ(m.binding_slot, c.to_slot);
        EXPECT_EQ(m.waiting_for_binding, c.waiting);
        // No move here writes to the controls.
        EXPECT_EQ(b, Bindings{});
    }
}

// Delete clears the selected slot of the selected row on the current device only. A key becomes
// nullopt and a pad input becomes PadInput{}. Reset restores only that device's defaults. Both ask
// SaveControls.
TEST(MenuScreens, BindingsDeleteAndResetTouchOnlyTheirDevice) {
    Bindings changed;
    // Row 0 is changed on both devices so the untouched device can be compared against `changed`
    // to catch any stray write.
    changed.keys[0] = {SDLK_q, SDLK_e, SDLK_r};
    // The pad row is changed the same way so the keyboard case can check pads stayed put.
    changed.pads[0] = {PadInput{PadKind::Button, 9}, PadInput{}, PadInput{}};

    // Row 3, slot 1 is the binding Delete should clear.
    auto m = on(S::Keyboard);
    m.selection = 3;
    m.binding_slot = 1;
    auto b = changed;
    // Delete on an action row asks the loop to save.
    EXPECT_EQ(m.input(In::Delete, b), MenuAction{act::SaveControls{}});
    // Row 3, slot 1 of the keys is cleared.
    EXPECT_EQ(b.keys[3][1], std::nullopt);
    // The pad bindings are left untouched.
    EXPECT_EQ(b.pads, changed.pads);

    // The same state is reused, still on row 3, slot 1, now on the controller screen.
    m.screen = S::Controller;
    b = changed;
    // On the controller screen Delete also asks to save.
    EXPECT_EQ(m.input(In::Delete, b), MenuAction{act::SaveControls{}});
    // The pad slot is reset to an empty PadInput rather than removed.
    EXPECT_EQ(b.pads[3][1], PadInput{});
    // The keyboard bindings are left untouched.
    EXPECT_EQ(b.keys, changed.keys);

    // The state is still on the controller screen.
    m.selection = 6;  // RESET TO DEFAULTS: Delete there does nothing
    b = changed;
    EXPECT_EQ(m.input(In::Delete, b), MenuAction{act::None{}});
    EXPECT_EQ(b, changed);

    // b still equals `changed` here, because Delete did nothing.
    EXPECT_EQ(m.input(In::Select, b), MenuAction{act::SaveControls{}});
    // Reset restores the pad defaults.
    EXPECT_EQ(b.pads, Bindings::default_pads());
    // Reset leaves the keys as they were.
    EXPECT_EQ(b.keys, changed.keys);

    // Repeats the reset on the keyboard screen, with b restored first.
    m.screen = S::Keyboard;
    b = changed;
    // The keyboard reset also asks the loop to save.
    EXPECT_EQ(m.input(In::Select, b), MenuAction{act::SaveControls{}});
    // Only the key defaults come back here.
    EXPECT_EQ(b.keys, Bindings::default_keys());
    // The pad bindings stay as changed.
    EXPECT_EQ(b.pads, changed.pads);
}

// While waiting for a binding, every input except Back is ignored. Back only ends the wait:
// screen, row and even the notice stay, unlike ordinary inputs, which clear it.
TEST(MenuScreens, AWaitedBindingSwallowsInputAndBackOnlyEndsTheWait) {
    // Waiting starts on the keyboard screen at row 2.
    auto m = on(S::Keyboard);
    m.selection = 2;
    m.waiting_for_binding = true;
    // A notice is set so the test can show it survives Back.
    m.notice = "COULD NOT SAVE THE CONTROLS";
    Bindings b;
    // Up, Select, Delete and Right are each swallowed with no request.
    for (const In in : {In::Up, In::Select, In::Delete, In::Right}) {
        // Each swallowed input asks for nothing.
        EXPECT_EQ(m.input(in, b), MenuAction{act::None{}});
    }
    // The wait survives those inputs.
    EXPECT_TRUE(m.waiting_for_binding);
    // Back itself asks for nothing.
    EXPECT_EQ(m.input(In::Back, b), MenuAction{act::None{}});
    // Back only clears the waiting flag.
    EXPECT_FALSE(m.waiting_for_binding);
    // The screen does not change.
    EXPECT_EQ(m.screen, S::Keyboard);
    // The row does not change.
    EXPECT_EQ(m.selection, 2u);
    // The notice also survives Back.
    EXPECT_EQ(m.notice, "COULD NOT SAVE THE CONTROLS");
    // Nothing in the bindings changed.
    EXPECT_EQ(b, Bindings{});
}

// Favorite and Delete both toggle the favorite of a module row and do nothing on other rows. Sort
// asks CycleSort on any row. Back returns to the title ROM MODULES row (3).
TEST(MenuScreens, RomModulesList) {
    // Two modules and no preview: original 0, a 1, b 2, ADD SLV PREVIEW... 3,
    // ADD ROM MODULE... 4, BACK 5.
    auto base = on(S::RomModules);
    // Two modules put a at row 1 and b at row 2, after the original at 0.
    base.module_rows = {module("a"), module("b")};
    // With a preview present, ADD SLV PREVIEW... is left out. The rows shrink to five, so ADD ROM
    // MODULE... moves to 3 and BACK to 4.
    const auto with_preview = [](MenuState& m) { m.module_rows[1].is_preview = true; };
    // Each case starts on the list; the preview setup shrinks it.
    const Case cases[] = {
        {"up wraps over six", 0, In::Up, S::RomModules, 5},
        {"with the preview five", 0, In::Up, S::RomModules, 4, act::None{}, with_preview},
        {"the original", 0, In::Select, S::RomModule, 0},
        {"a module", 2, In::Select, S::RomModule, 0},
        {"add preview", 3, In::Select, S::RomModules, 3, act::AddPreview{}},
        {"add module", 4, In::Select, S::RomModules, 4, act::AddModule{}},
        {"add module with the preview", 3, In::Select, S::RomModules, 3, act::AddModule{},
         with_preview},
        {"back row", 5, In::Select, S::Main, title_modules},
        {"back row with the preview", 4, In::Select, S::Main, title_modules, act::None{},
         with_preview},
        {"back", 1, In::Back, S::Main, title_modules},
        {"favorite a module", 1, In::Favorite, S::RomModules, 1, act::ToggleFavorite{"a"}},
        {"delete a module", 2, In::Delete, S::RomModules, 2, act::ToggleFavorite{"b"}},
        {"favorite the original", 0, In::Favorite, S::RomModules, 0},
        {"favorite add module", 4, In::Favorite, S::RomModules, 4},
        {"favorite back", 5, In::Favorite, S::RomModules, 5},
        {"sort anywhere", 5, In::Sort, S::RomModules, 5, act::CycleSort{}},
        {"sort on the original", 0, In::Sort, S::RomModules, 0, act::CycleSort{}},
    };
    // Every list case also checks the cleared notices.
    run(base, cases);

    // Selecting a module row stores its index into module_rows in module_detail (row 2 gives 1).
    // Selecting the original clears it.
    auto m = base;
    m.selection = 2;
    Bindings b;
    // Row 2 is module b, at index 1.
    m.input(In::Select, b);
    EXPECT_EQ(m.module_detail, 1u);
    // The state is reset to the base for the next check.
    m = base;
    // A stale detail is set to show the original row clears it.
    m.module_detail = 1;
    // Row 0 of the base is the original.
    m.input(In::Select, b);
    // The original has no module, so module_detail is reset to nullopt.
    EXPECT_EQ(m.module_detail, std::nullopt);
}

// The page's rows depend on module_detail. Play on the active module returns to the list on its
// row. Back lands on the module's list row (index plus one), row 0 for the original, and the last
// module row (2) when the index is out of range. A selection past the actions acts as BACK.
TEST(MenuScreens, RomModulePage) {
    // The page starts from the title menu switched to it.
    auto base = on(S::RomModule);
    // a and b sit on list rows 1 and 2.
    base.module_rows = {module("a"), module("b")};
    // b is the module in play.
    base.active_module_id = "b";
    base.module_detail = 0;  // a: PLAY 0, FAVORITE 1, REMOVE 2, BACK 3
    // Index 1 is b, the module in play, which has no REMOVE row.
    const auto active = [](MenuState& m) { m.module_detail = 1; };        // PLAY, FAVORITE, BACK
    // With no detail the page is the original's.
    const auto original = [](MenuState& m) { m.module_detail.reset(); };  // PLAY, BACK
    // Index 5 is past both rows.
    const auto gone = [](MenuState& m) { m.module_detail = 5; };
    // Each case starts on module a's page unless a setup switches the module.
    const Case cases[] = {
        {"up wraps over four", 0, In::Up, S::RomModule, 3},
        {"down wraps over two for the original", 1, In::Down, S::RomModule, 0, act::None{},
         original},
        {"play", 0, In::Select, S::RomModule, 0, act::PlayModule{"a"}},
        {"play the one in play goes back to it", 0, In::Select, S::RomModules, 2, act::None{},
         active},
        {"play the original", 0, In::Select, S::RomModule, 0, act::PlayModule{""}, original},
        {"favorite", 1, In::Select, S::RomModule, 1, act::ToggleFavorite{"a"}},
        {"remove asks, on NO", 2, In::Select, S::RemoveConfirm, 1},
        {"back row", 3, In::Select, S::RomModules, 1},
        {"back row of the active one", 2, In::Select, S::RomModules, 2, act::None{}, active},
        {"a row past the actions is the last", 9, In::Select, S::RomModules, 1},
        {"back", 1, In::Back, S::RomModules, 1},
        {"back from the original", 1, In::Back, S::RomModules, 0, act::None{}, original},
        {"back from a module gone is limited", 0, In::Back, S::RomModules, 2, act::None{}, gone},
        {"favorite key", 3, In::Favorite, S::RomModule, 3, act::ToggleFavorite{"a"}},
        {"delete key", 0, In::Delete, S::RomModule, 0, act::ToggleFavorite{"a"}},
        {"favorite key on the original", 0, In::Favorite, S::RomModule, 0, act::None{}, original},
        {"sort does nothing", 0, In::Sort, S::RomModule, 0},
    };
    // Favorite and Delete keys act on the page's module whatever row is selected, and do nothing
    // for the original.
    run(base, cases);
}

// YES is 0 and NO is 1, flipped by any direction. YES on an ordinary module asks RemoveModule and
// returns to the list at row 0. For the active module or an out-of-range index it asks nothing and
// lands on row 2. With no module it asks nothing and lands on row 0.
TEST(MenuScreens, RemoveThisModule) {
    // The confirm screen starts from the title menu switched to it.
    auto base = on(S::RemoveConfirm);
    // Two modules are listed, so index 7 is out of range.
    base.module_rows = {module("a"), module("b")};
    // b is the module in play.
    base.active_module_id = "b";
    // Confirming on a's page asks RemoveModule{"a"}.
    base.module_detail = 0;
    // Each case starts on the confirm screen for module a.
    const Case cases[] = {
        {"up", 1, In::Up, S::RemoveConfirm, 0},
        {"left", 0, In::Left, S::RemoveConfirm, 1},
        {"right", 1, In::Right, S::RemoveConfirm, 0},
        {"down", 0, In::Down, S::RemoveConfirm, 1},
        {"yes removes", 0, In::Select, S::RomModules, 0, act::RemoveModule{"a"}},
        {"yes on the module in play removes nothing", 0, In::Select, S::RomModules, 2, act::None{},
         [](MenuState& m) { m.module_detail = 1; }},
        {"yes on a module gone", 0, In::Select, S::RomModules, 2, act::None{},
         [](MenuState& m) { m.module_detail = 7; }},
        {"yes without a module", 0, In::Select, S::RomModules, 0, act::None{},
         [](MenuState& m) { m.module_detail.reset(); }},
        {"no", 1, In::Select, S::RomModule, 2},
        {"back", 0, In::Back, S::RomModule, 2},
        {"back without remove", 0, In::Back, S::RomModule, 0, act::None{},
         [](MenuState& m) { m.module_detail = 1; }},
    };
    // NO and Back return to the page's REMOVE row (2); for the active module, which has no REMOVE
    // row, Back lands on row 0.
    run(base, cases);

    // After a confirmed removal the page's index is reset to nullopt.
    auto m = base;
    // Row 0 is YES.
    m.selection = 0;
    Bindings b;
    // Confirming with YES removes module a.
    m.input(In::Select, b);
    // The index no longer names a module after the removal.
    EXPECT_EQ(m.module_detail, std::nullopt);
}

// The address field keeps only digits, '.' and ':'. Letters, '-' and non-ASCII digits are dropped,
// so the input gives "1.:9". It stops at 21 characters. While connecting it ignores typing, and
// backspace is not taken.
TEST(MenuScreens, TypedAddressAndName) {
    // Typing into the address needs the join screen.
    auto join = on(S::JoinGame);
    for (const char32_t c : {U'1', U'a', U'.', U':', U'-', U'9', U'\u0661'})
        join.type_address_char(c);
    EXPECT_EQ(join.typed_address, "1.:9");
    // Twenty characters leave room for exactly one more.
    join.typed_address = std::string(20, '1');
    join.type_address_char(U'2');
    join.type_address_char(U'3');  // a 22nd character
    EXPECT_EQ(join.typed_address, std::string(20, '1') + "2");
    // From here the state is connecting.
    join.connecting = true;
    join.typed_address.clear();
    join.type_address_char(U'4');
    EXPECT_EQ(join.typed_address, "");
    EXPECT_FALSE(join.backspace());  // connecting: the key goes back

    // Names are uppercased. Space and digits stay, '!' and 'é' are dropped, and the name stops at
    // eight characters.
    auto name = on(S::NewHighScore);
    name.typed_name = "AB";
    for (const char32_t c : {U'k', U'!', U'\u00e9', U' ', U'7'}) name.type_name_char(c);
    EXPECT_EQ(name.typed_name, "ABK 7");
    name.typed_name = "ABCDEFG";
    // H makes the eighth character.
    name.type_name_char(U'H');
    name.type_name_char(U'I');
    EXPECT_EQ(name.typed_name, "ABCDEFGH");

    // Typing belongs to its own screen and leaves the notices alone.
    auto other = on(S::Main);
    // A notice is set to show typing elsewhere leaves it.
    other.notice = "SOUND OFF";
    // The address field only takes typing on the join screen.
    other.type_address_char(U'1');
    // The name field only takes typing on name entry.
    other.type_name_char(U'A');
    EXPECT_EQ(other.typed_address, "");
    EXPECT_EQ(other.typed_name, "");
    // Backspace is not taken on other screens.
    EXPECT_FALSE(other.backspace());
    EXPECT_EQ(other.notice, "SOUND OFF");
}

// On name entry backspace is always taken, even on an empty name. On the join screen it is taken
// only while there is text to remove.
TEST(MenuScreens, BackspaceInTheTextFields) {
    // Backspace on a name drops one character.
    auto name = on(S::NewHighScore);
    name.typed_name = "AB";
    // The key is taken.
    EXPECT_TRUE(name.backspace());
    // The last character is gone.
    EXPECT_EQ(name.typed_name, "A");
    // The name is emptied to test backspace on nothing.
    name.typed_name.clear();
    // The key is still taken although there is nothing to drop.
    EXPECT_TRUE(name.backspace());  // taken, and nothing happens
    // The screen does not change.
    EXPECT_EQ(name.screen, S::NewHighScore);

    // Backspace on an address drops one character.
    auto join = on(S::JoinGame);
    join.typed_address = "1.2";
    // The key is taken.
    EXPECT_TRUE(join.backspace());
    // The last character is gone.
    EXPECT_EQ(join.typed_address, "1.");
    // The address is emptied to test backspace on nothing.
    join.typed_address.clear();
    // Not taken: the event handling makes it Back, which leaves for NETWORK GAME.
    EXPECT_FALSE(join.backspace());
    // A fresh default Bindings for the Back input that follows.
    Bindings b;
    // Back stops the network search.
    EXPECT_EQ(join.input(In::Back, b), MenuAction{act::StopNetwork{}});
    // Back leaves for NETWORK GAME.
    EXPECT_EQ(join.screen, S::NetworkGame);
    // Row 2 is JOIN, the row the join screen came from.
    EXPECT_EQ(join.selection, 2u);
}

// leave_modules returns to Main on the ROM MODULES row and counts the saved-game rows: 3 plus 1
// gives 4. Only modules_notice is cleared; the general notice stays.
TEST(MenuScreens, LeavingModulesDropsTheirNotice) {
    // The list screen starts from the title menu switched to it.
    auto m = on(S::RomModules, MenuState::title_menu(std::nullopt));
    // One saved game adds a CONTINUE row ahead of the title rows.
    m.saved_games = {SavedGameRow{}};  // ROM MODULES moves down one row
    m.modules_notice = "MODULE ADDED";
    m.notice = "KEPT";
    // Leaving goes through leave_modules, not input().
    m.leave_modules();
    EXPECT_EQ(m.screen, S::Main);
    EXPECT_EQ(m.selection, title_modules + 1);
    EXPECT_EQ(m.modules_notice, std::nullopt);
    EXPECT_EQ(m.notice, "KEPT");
}

// MenuInput::None and an out-of-range value cast to MenuInput both return None and leave the whole
// state unchanged, notice included, unlike the inputs in run, which clear the notices.
TEST(MenuScreens, InputsOutsideTheNineChangeNothing) {
    // The options screen serves as an ordinary starting point.
    auto m = on(S::Options);
    // A notice is set to show these inputs keep it.
    m.notice = "KEPT";
    // A copy of the state before any input, for the whole-state comparison.
    const auto before = m;
    Bindings b;
    EXPECT_EQ(m.input(MenuInput::None, b), MenuAction{act::None{}});
    // A value past the nine inputs also asks for nothing.
    EXPECT_EQ(m.input(static_cast<MenuInput>(9), b), MenuAction{act::None{}});
    // The whole state compares equal to the copy taken before either input.
    EXPECT_EQ(m, before);
}

}  // namespace
