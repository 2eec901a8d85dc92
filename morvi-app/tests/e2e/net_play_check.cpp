// One side of a network game between two programs, each in a real window (net_play_check.sh
// runs a host and a joining side under one Xvfb, in a network namespace of their own). The
// host offers the game from the menu; the other side finds it with the search and joins; both
// press jump to be ready and play at least 1,000 frames with inputs of their own. Then each
// side stops its game in the PAUSED menu, waits until the other side's copy has caught up, and
// writes the frame counts and state hashes for the script to compare. At the end the host
// leaves (closing its window, or killed by the script) and the joining side checks what it
// shows.
// Usage: net_play_check HOME EXCHANGE_FOLDER host|join same|turns quit|kill
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "morvi/app/main/run.hpp"
#include "morvi/app/net.hpp"
#include "script.hpp"

namespace {

namespace fs = std::filesystem;

// Finding the other side and catching up with it take longer than a step on one machine.
constexpr e2e::Seconds net_step_limit{60.0};
constexpr std::uint64_t frames_to_play = 1000;

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

class Side : public e2e::StepScript {
public:
    Side(fs::path exchange, bool host, bool same_time, bool kill)
        : StepScript("the title menu", net_step_limit, host ? "host" : "join"),
          exchange_(std::move(exchange)),
          host_(host),
          same_time_(same_time),
          kill_(kill) {}

private:
    void on_frame(main::RunResources& run) override {
        main::LoopState& loop = *run.loop;
        switch (step()) {
            case 0:  // the title menu: NETWORK GAME
                if (loop.menu && loop.menu->screen == MenuScreen::Main && waited(0.5)) {
                    const auto items = loop.menu->main_items();
                    for (std::size_t i = 0; i < items.size(); ++i) {
                        if (items[i].kind == MenuItemKind::Network) loop.menu->selection = i;
                    }
                    e2e::press(SDLK_RETURN);
                    next("NETWORK GAME");
                }
                break;
            case 1:  // host in the mode, or look for games
                if (loop.menu && loop.menu->screen == MenuScreen::NetworkGame && waited(0.3)) {
                    loop.menu->selection = host_ ? (same_time_ ? 0 : 1) : 2;
                    e2e::press(SDLK_RETURN);
                    next(host_ ? "HOSTING" : "a host found by the search");
                }
                break;
            case 2:
                if (host_ && loop.menu && loop.menu->screen == MenuScreen::Hosting) {
                    std::ofstream(exchange_ / "hosting");
                    next("the other player");
                } else if (!host_ && loop.menu && loop.menu->screen == MenuScreen::JoinGame &&
                           !loop.menu->found_hosts.empty()) {
                    std::printf("found %s\n", loop.menu->found_hosts.front().c_str());
                    loop.menu->selection = 0;
                    e2e::press(SDLK_RETURN);
                    next("the connection");
                }
                break;
            case 3:  // the network game is created: released, then jump says ready
                if (loop.session && loop.game_mode == main::GameMode::Network &&
                    !loop.session_new && waited(0.3)) {
                    hold_jump();
                    next("both players ready");
                }
                break;
            case 4:
                if (jump_until_ && std::chrono::steady_clock::now() > *jump_until_) {
                    e2e::push_key(SDLK_SPACE, false);
                    jump_until_.reset();
                }
                if (loop.session && loop.session->own_ready && loop.session->other_ready) {
                    if (jump_until_) e2e::push_key(SDLK_SPACE, false);
                    jump_until_.reset();
                    created_ = std::chrono::steady_clock::now();
                    next("1,000 frames of play");
                } else if (loop.session && !loop.session->own_ready && !jump_until_ &&
                           std::fmod(waited(), 1.0) < 0.05) {
                    hold_jump();
                }
                break;
            case 5:  // play: walk, turn and jump now and then
                play(loop);
                if (!loop.session) {
                    fail("the session ended in play: " + loop.menu->notice.value_or("no text"));
                } else if (own_frames(loop) >= frames_to_play) {
                    // A pause in the other player's turn lets the game run on until the turn
                    // comes here; then it stands still on both sides.
                    release_all();
                    e2e::push_key(SDLK_ESCAPE, true);
                    e2e::push_key(SDLK_ESCAPE, false);
                    next("the other side's copy to catch up");
                }
                break;
            case 6:  // both stand still: the counts stop moving for a second
                if (!loop.session) {
                    fail("the session ended while pausing: " +
                         (loop.menu ? loop.menu->notice.value_or("no text") : "no menu"));
                } else if (counts(loop) != last_counts_) {
                    last_counts_ = counts(loop);
                    restart_step();
                } else if (waited(1.5)) {
                    write_result(loop);
                    next("the other side's result");
                }
                break;
            case 7:
                if (fs::exists(exchange_ / (host_ ? "join.txt" : "host.txt")) && waited(0.5)) {
                    if (host_) {
                        std::ofstream(exchange_ / "host-leaves");
                        // The script kills the host now; otherwise the window closes.
                        if (kill_) {
                            stop();
                        } else {
                            finish();
                        }
                    } else {
                        next("the host to leave");
                    }
                }
                break;
            case 8:
                check_end(loop);
                break;
            default:
                break;
        }
    }

    std::uint64_t own_frames(const main::LoopState& loop) const {
        return loop.other ? loop.session->local_frame : loop.session->remote_frame;
    }
    std::pair<std::uint64_t, std::uint64_t> counts(const main::LoopState& loop) const {
        return {loop.session->local_frame, loop.session->remote_frame};
    }

    void play(const main::LoopState& loop) {
        // Every 0.4 s one input changes: a walk to the right with two jumps, then a pause.
        const auto since = std::chrono::steady_clock::now() - created_;
        const int phase = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count() / 400 % 8);
        if (phase == last_phase_) return;
        last_phase_ = phase;
        const bool right = phase < 5;
        if (right != right_held_) e2e::push_key(SDLK_RIGHT, right_held_ = right);
        const bool jump = phase == 2 || phase == 6;
        if (jump != jump_held_) e2e::push_key(SDLK_SPACE, jump_held_ = jump);
        (void)loop;
    }

    void release_all() {
        if (right_held_) e2e::push_key(SDLK_RIGHT, right_held_ = false);
        if (jump_held_) e2e::push_key(SDLK_SPACE, jump_held_ = false);
    }

    void write_result(const main::LoopState& loop) {
        const NetSession& s = *loop.session;
        std::string text;
        if (loop.other) {
            // My own game and my copy of the other's, by the frame counts each was stepped.
            text = "own " + std::to_string(s.local_frame) + " " + hex(net::state_hash(loop.state)) +
                   "\ncopy " + std::to_string(s.remote_frame) + " " +
                   hex(net::state_hash(*loop.other)) + "\n";
        } else {
            text = "game " + std::to_string(s.remote_frame) + " " +
                   hex(net::state_hash(loop.state)) + "\n";
        }
        const auto path = exchange_ / (host_ ? "host.txt" : "join.txt");
        std::ofstream(path.string() + ".tmp") << text;
        fs::rename(path.string() + ".tmp", path);
        std::printf("%s", text.c_str());
    }

    void check_end(const main::LoopState& loop) {
        if (same_time_) {
            // The other player left: this one plays on alone, without a text.
            if (!loop.session && waited(1.0)) {
                if (loop.other) return fail("the other player's game is still there");
                if (loop.state.screen != Screen::InGame || loop.state.game_over) {
                    return fail("the own game did not go on");
                }
                if (loop.menu && loop.menu->notice) return fail("shown: " + *loop.menu->notice);
                std::printf("plays on alone\n");
                finish();
            }
            return;
        }
        if (!loop.session && loop.menu && loop.menu->notice) {
            const std::string expected = kill_ ? "CONNECTION LOST" : "THE OTHER PLAYER LEFT";
            if (*loop.menu->notice != expected) return fail("shown: " + *loop.menu->notice);
            std::printf("shown: %s\n", loop.menu->notice->c_str());
            finish();
        }
    }

    // Jump held long enough for a tick to see it.
    void hold_jump() {
        e2e::push_key(SDLK_SPACE, true);
        jump_until_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    }

    fs::path exchange_;
    bool host_;
    bool same_time_;
    bool kill_;
    int last_phase_ = -1;
    bool right_held_ = false;
    bool jump_held_ = false;
    std::optional<std::chrono::steady_clock::time_point> jump_until_;
    std::chrono::steady_clock::time_point created_;
    std::pair<std::uint64_t, std::uint64_t> last_counts_{~0ull, ~0ull};
};

}  // namespace

int net_play_check(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: net_play_check HOME EXCHANGE_FOLDER host|join same|turns quit|kill\n");
        return 2;
    }
    const fs::path home = argv[1];
    if (!e2e::import_test_game(home)) return 1;
    Side side(argv[2], std::string(argv[3]) == "host", std::string(argv[4]) == "same",
              std::string(argv[5]) == "kill");
    if (!e2e::run_script(side)) return 1;
    return 0;
}
