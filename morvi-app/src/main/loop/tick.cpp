// One tick of the main loop: new games, the step, progress, the end of a game with its scores
// and results, the sound hand-off and the per-tick captures for drawing; and, once per
// iteration, the menu brought up to date with the loop and the frame's input from the held
// inputs.
#include <algorithm>
#include <array>
#include <utility>

#include "morvi/app/main/loop.hpp"
#include "morvi/app/main/quit.hpp"
#include "morvi/core/wide.hpp"

namespace main {
namespace {

// A new local game for one player (two = 0) or two (two = 1). Its player count's saved game
// goes: a new game would overwrite what it continues.
void start_local_game(LoopState& loop, std::uint8_t two) {
    const auto players = static_cast<std::uint8_t>(two + 1);
    if (std::ranges::any_of(loop.saved_games,
                            [players](const SavedGameRow& r) { return r.players == players; })) {
        drop_saved_game_rows(loop.saved_games, players);
        delete_saved_game(loop.active_module_id, players);
    }
    loop.state = GameState::new_for_player(0, two == 1, loop.settings.wide_width());
    loop.game_mode = two == 1 ? GameMode::TwoPlayers : GameMode::OnePlayer;
}

// The games of a network session that has just started. The widescreen width is the host's.
void create_network_game(LoopState& loop) {
    const NetSession& session = *loop.session;
    const std::uint8_t w = session.wide_byte;
    const auto wide_k = static_cast<std::uint8_t>(
        (w & 0x80) != 0 ? std::min((w >> 4) & 7, int{wide::widescreen_width}) : 0);
    if (session.same_time) {
        const std::uint8_t p = session.player_index;
        const auto q = static_cast<std::uint8_t>(p ^ 1);
        loop.state = GameState::new_for_player(p, false, wide_k);
        loop.other = GameState::new_for_player(q, false, wide_k);
    } else {
        loop.state = GameState::new_for_player(0, true, wide_k);
        loop.other.reset();
    }
    loop.game_mode = GameMode::Network;
    loop.session_new = false;
    loop.released_since_start = false;
}

// A network game steps through its session, which exchanges the inputs and steps the games;
// until both players are ready the session is only polled, and a press of jump or fire (after
// both were released since the game was created) says this player is ready.
void step_network_game(LoopState& loop, bool menu_open) {
    NetSession& session = *loop.session;
    if (session.own_ready && session.other_ready) {
        if (loop.other) {
            session.step_same_time(loop.state, *loop.other, loop.frame_input, menu_open);
        } else {
            session.step_take_turns(loop.state, loop.frame_input, menu_open);
        }
        return;
    }
    session.poll();
    const bool pressed = !menu_open && (loop.frame_input.jump != 0 || loop.frame_input.fire != 0);
    if (loop.released_since_start && pressed) session.send_ready();
    loop.released_since_start = loop.released_since_start || !pressed;
}

// Exactly one way of moving the game on.
void advance(LoopState& loop, bool restart_game) {
    const bool menu_open = loop.menu.has_value();
    const auto plain_step = [&] {
        if (!menu_open) loop.state.step(loop.frame_input);
    };
    if (restart_game && !loop.session) {
        loop.pending.new_game = PendingActions::none;
        if (loop.game_mode == GameMode::Network) {
            plain_step();
        } else {
            start_local_game(loop, static_cast<std::uint8_t>(loop.game_mode));
        }
    } else if (loop.session && loop.session_new) {
        create_network_game(loop);
    } else if (!loop.session) {
        const std::uint8_t request = std::exchange(loop.pending.new_game, PendingActions::none);
        if (request == PendingActions::none) {
            plain_step();
        } else {
            start_local_game(loop, request);
        }
    } else {
        step_network_game(loop, menu_open);
    }
}

// The highest stage reached, per game, for the stage choice of later runs.
void record_progress(LoopState& loop) {
    if (loop.started_with_stage || loop.debug) return;
    if (loop.state.screen != Screen::InGame || loop.state.stage == 0) return;
    const std::string key = loop.active_module_id.empty() ? "original" : loop.active_module_id;
    const auto found = loop.settings.progress.find(key);
    if (found != loop.settings.progress.end() && found->second >= loop.state.stage) return;
    loop.settings.progress[key] = loop.state.stage;
    save_settings(loop.settings, loop.menu ? &*loop.menu : nullptr);
}

bool game_finished(const LoopState& loop) {
    const bool end_text = loop.session && loop.session->end_text;
    if (loop.state.game_over) {
        return !loop.other || end_text || loop.other->game_over || loop.pending.quit_to_title;
    }
    return end_text || loop.pending.quit_to_title;
}

// The main menu's row of the last game's kind: NETWORK after a network game, else its NEW
// GAME item.
std::uint64_t row_of_last_game(const MenuState& menu, GameMode mode) {
    const auto items = menu.main_items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (mode == GameMode::Network ? item.kind == MenuItemKind::Network
                                      : item.kind == MenuItemKind::NewGame &&
                                            item.param == static_cast<std::uint8_t>(mode)) {
            return i;
        }
    }
    return 0;
}

// A finished game becomes a menu with its score entries and, after two players, the result;
// the title follows.
void end_game(LoopState& loop) {
    const bool quit_to_title = std::exchange(loop.pending.quit_to_title, false);
    const std::uint8_t rule =
        loop.session ? loop.session->winner_rule : static_cast<std::uint8_t>(loop.settings.winner);
    std::optional<std::string> end_text;
    std::optional<std::uint8_t> net_player;
    if (loop.session) {
        end_text = loop.session->end_text;
        net_player = loop.session->player_index;
        loop.session.reset();
    }
    std::optional<GameState> second = std::exchange(loop.other, std::nullopt);

    MenuState menu = loop.menu ? std::move(*loop.menu) : MenuState::title_menu(std::nullopt);
    if (end_text) menu = MenuState::title_menu(end_text);
    const std::uint64_t row = row_of_last_game(menu, loop.game_mode);
    menu.selection = row;
    menu.return_row = row;

    if (loop.state.screen == Screen::InGame) {
        const auto pair = highscore::two_player_entries(loop.state);
        std::vector<ScoreEntry> entries(pair.begin(), pair.end());
        if (net_player) keep_local_entries(entries, *net_player);
        // Both entries go into one copy, one after the other, as they will go into the real
        // table once named: a player is asked for a name only when the entry will be kept.
        ScoreTable copy = loop.scores;
        for (auto& entry : entries) {
            if (scores::insert(copy, entry)) menu.pending_entries.push_back(std::move(entry));
        }
        if (!menu.pending_entries.empty()) {
            menu.screen = MenuScreen::NewHighScore;
            menu.typed_name.clear();
        } else if (menu.highlight) {
            menu.screen = MenuScreen::HighScores;
        }

        if (!quit_to_title && !end_text && loop.state.game_over) {
            if (second) {
                std::array<ScoreEntry, 2> pair_entries;
                for (const GameState* game : {&loop.state, &*second}) {
                    // Each game's own player's entry holds its live score and stage.
                    const std::size_t p = game->player == 1 ? 1 : 0;
                    pair_entries[p] = highscore::two_player_entries(*game)[p];
                }
                menu.show_result(scores::two_player_result(rule, pair_entries));
            } else if (net_player || loop.game_mode == GameMode::TwoPlayers) {
                menu.show_result(highscore::two_player_result(rule, loop.state));
            }
        }
    }

    loop.menu = std::move(menu);
    GameState title = GameState::create();
    title.start_stage(1);
    title.screen = Screen::Title;
    loop.state = std::move(title);
}

// The session's end text and a goodbye, before the finished game is looked at.
void end_of_game(LoopState& loop) {
    if (loop.session) {
        if (loop.pending.quit_to_title) close_session(*loop.session);
        // Before both players were ready nothing has been played: a partner gone then ends the
        // game at the menu with the text, as a take-turns game ends, rather than starting this
        // player's game alone and unasked.
        const bool play_begun = loop.session->own_ready && loop.session->other_ready;
        if (loop.session->end_text && play_begun && !loop.state.game_over && loop.other &&
            !loop.pending.quit_to_title) {
            // The other player is gone; this one plays on alone.
            loop.session.reset();
            loop.other.reset();
        }
    }
    if (game_finished(loop)) end_game(loop);
}

// Columns that scroll out of the playfield are kept for the wide picture's side cells.
void capture_wide_columns(LoopState& loop) {
    const GameState& shown = shown_game(loop);
    if (shown.wide_k != 0 && loop.state.screen == Screen::InGame && !loop.state.legacy_model) {
        wide::update_history(loop.capture, shown);
    } else {
        loop.capture = WideCapture{};
    }
}

// The views of the last two ticks, for frames drawn between them.
void take_snapshots(LoopState& loop) {
    const bool smooth = loop.settings.mode == PlayMode::Enhanced && loop.settings.smooth_motion;
    if (!smooth || loop.state.screen != Screen::InGame || loop.state.legacy_model || loop.menu) {
        loop.snapshots_valid = 0;
        return;
    }
    const GameState& shown = shown_game(loop);
    loop.previous = std::move(loop.current);
    if (shown.wide_k != 0) {
        const WideCells cells = wide::side_cells(shown, loop.capture);
        loop.current = ViewSnapshot::from_state(shown, &cells);
    } else {
        loop.current = ViewSnapshot::from_state(shown);
    }
    loop.snapshots_valid = static_cast<std::uint8_t>(std::min(loop.snapshots_valid + 1, 2));
}

}  // namespace

const GameState& shown_game(const LoopState& loop) {
    return loop.other && loop.state.game_over ? *loop.other : loop.state;
}

void sync_menu(LoopState& loop) {
    if (!loop.menu) return;
    MenuState& menu = *loop.menu;
    const GameState& s = loop.state;
    menu.settings = loop.settings;
    menu.sound_device = loop.audio_device != nullptr;
    menu.session_active = loop.session.has_value();
    const bool playing = s.screen == Screen::InGame && !s.legacy_model;
    bool players_ready = true;
    if (loop.session) {
        const NetSession& session = *loop.session;
        players_ready = session.own_ready && session.other_ready &&
                        (loop.other || s.player == session.player_index);
    }
    menu.restart_stage_allowed =
        menu.in_game && s.in_normal_play() && !s.legacy_model && players_ready;
    menu.restart_game_allowed =
        menu.in_game && !loop.session && loop.game_mode != GameMode::Network && playing;
    menu.update_status = loop.update_status;
    menu.set_modules(loop.module_rows, loop.active_module_id);
    menu.authentic = loop.authentic;
    menu.set_saved_games(loop.saved_games);
    menu.save_on_quit = saves_on_quit(loop);
}

void gather_frame_input(LoopState& loop) {
    if (loop.state.ybx && loop.state.ybx->menu) {
        loop.bindings.menu_flags(loop.held, loop.frame_input);
    } else {
        loop.bindings.action_flags(loop.held, loop.frame_input);
        loop.frame_input.up = 0;
    }
}

void run_tick(LoopState& loop, TickClock& clock) {
    clock.pay_tick();
    if (loop.menu && loop.menu->screen == MenuScreen::Result && loop.menu->result_lock > 0) {
        --loop.menu->result_lock;
    }
    loop.frame_input.give_up = loop.pending.restart_stage && !loop.menu ? 1 : 0;
    const bool restart_game = loop.pending.restart_game;
    loop.pending.restart_stage = false;
    loop.pending.restart_game = false;
    const Screen before = loop.state.screen;

    advance(loop, restart_game);
    record_progress(loop);
    end_of_game(loop);
    hand_off_audio(loop, before);
    capture_wide_columns(loop);
    take_snapshots(loop);
}

ScoreTable load_scores_or_empty(const std::optional<std::filesystem::path>& path) {
    if (!path) return {};
    return scores::load(*path);
}

void drop_saved_game_rows(std::vector<SavedGameRow>& rows, std::uint8_t players) {
    std::erase_if(rows, [players](const SavedGameRow& r) { return r.players == players; });
}

void keep_local_entries(std::vector<ScoreEntry>& entries, std::uint8_t player) {
    const std::string_view keep = player == 1 ? "FENLA" : "MORVI";
    std::erase_if(entries, [keep](const ScoreEntry& e) { return e.name != keep; });
}

}  // namespace main
