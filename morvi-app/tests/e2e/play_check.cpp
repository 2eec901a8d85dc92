// The whole program as a player meets it, in a real window (run under Xvfb by xvfb_check.sh):
// the test game's data in a fresh home, the title menu, a new game chosen with Return, a walk
// to the right and a jump, Escape to PAUSED and the window closed, which keeps the game as a
// saved game. Each point is checked on the program's own state and its frame is written as a
// picture.
// Usage: play_check WORK_FOLDER PICTURES_FOLDER (the home is WORK_FOLDER/home)
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "morvi/app/main/run.hpp"
#include "morvi/app/suspend.hpp"
#include "script.hpp"

namespace {

namespace fs = std::filesystem;

// Where the player stands: the screen position and the map's scroll.
struct Position {
    int x = 0;
    int y = 0;
    int column = 0;
    bool operator==(const Position&) const = default;
};

Position position_of(const GameState& s) { return {s.player_x_low, s.player_y_c64, s.map_column}; }

// What the loop shows, for a failure's message.
std::string describe(const main::LoopState& loop) {
    const GameState& s = loop.state;
    std::string text = "screen " + std::to_string(static_cast<int>(s.screen)) + ", main line " +
                       std::to_string(s.main.index()) + ", confirm banner " +
                       std::to_string(s.confirm_banner ? 1 : 0);
    if (const auto* restart = std::get_if<main_line::Restart>(&s.main)) {
        text += ", restart phase " + std::to_string(restart->phase.index());
    }
    text += loop.menu ? ", menu screen " + std::to_string(static_cast<int>(loop.menu->screen))
                      : ", no menu";
    return text;
}

// The player's script, one call per presented frame.
class Player : public e2e::StepScript {
public:
    explicit Player(fs::path pictures)
        : StepScript("the title menu"), pictures_(std::move(pictures)) {}

private:
    void on_frame(main::RunResources& run) override {
        const main::LoopState& loop = *run.loop;
        const GameState& s = loop.state;
        switch (step()) {
            case 0:  // the title with its main menu, drawn a few times
                if (e2e::on_title_menu(loop) && waited(0.5)) {
                    picture(run.frame, pictures_ / "play-1-title-menu.png");
                    e2e::push_key(SDLK_RETURN, true);
                    e2e::push_key(SDLK_RETURN, false);
                    next("a new game in play");
                }
                break;
            case 1:  // 1 PLAYER started a game, in play from its first frame
                if (s.screen == Screen::InGame && !loop.menu && s.in_normal_play()) {
                    start_ = position_of(s);
                    e2e::push_key(SDLK_RIGHT, true);
                    next("a walk to the right");
                }
                break;
            case 2:
                if (waited(1.2)) {
                    if (position_of(s).x == start_.x && position_of(s).column == start_.column) {
                        return fail("holding Right moved neither the player nor the map");
                    }
                    start_ = position_of(s);
                    lowest_y_ = start_.y;
                    released_ = false;
                    pictured_ = false;
                    e2e::push_key(SDLK_SPACE, true);
                    next("a jump");
                }
                break;
            case 3:
                lowest_y_ = std::min(lowest_y_, position_of(s).y);
                if (waited(0.25) && !released_) {
                    e2e::push_key(SDLK_SPACE, false);
                    released_ = true;
                }
                if (waited(0.3) && !pictured_) {
                    picture(run.frame, pictures_ / "play-2-stage-in-play.png");
                    pictured_ = true;
                }
                if (waited(0.8)) {
                    if (lowest_y_ >= start_.y) return fail("the jump did not lift the player");
                    e2e::push_key(SDLK_RIGHT, false);
                    e2e::push_key(SDLK_ESCAPE, true);
                    e2e::push_key(SDLK_ESCAPE, false);
                    next("PAUSED");
                }
                break;
            case 4:
                if (loop.menu && loop.menu->in_game && loop.menu->screen == MenuScreen::Main &&
                    waited(0.2)) {
                    if (!loop.held.empty()) return fail("inputs are still held in PAUSED");
                    picture(run.frame, pictures_ / "play-3-paused.png");
                    finish();
                    std::printf("closed the window in PAUSED\n");
                }
                break;
            default:
                break;
        }
    }

    std::string shown(const main::RunResources& run) const override {
        return " (" + describe(*run.loop) + ")";
    }

    fs::path pictures_;
    bool released_ = false;  // the jump's key has been let go
    bool pictured_ = false;
    Position start_;
    int lowest_y_ = 0;
};

int check(const fs::path& home, const fs::path& pictures) {
    if (!e2e::import_test_game(home)) return 1;
    fs::create_directories(pictures);
    Player player(pictures);
    if (!e2e::run_script(player)) return 1;
    // Closing the window during a local game kept it as the one-player saved game.
    const auto saved = suspend::saved_game_path("", 1);
    if (!saved || !fs::exists(*saved)) {
        std::fprintf(stderr, "FAILED: no saved game after closing the window in play\n");
        return 1;
    }
    std::printf("saved game: %s\nall play checks passed\n", saved->c_str());
    return 0;
}

}  // namespace

// The check's entry; its `main` stands apart (play_check_main.cpp), since the application's
// namespace is called main.
int play_check(int argc, char** argv) { return e2e::check_entry(argc, argv, "play_check", check); }
