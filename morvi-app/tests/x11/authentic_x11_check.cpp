// The AUTHENTIC presentation as a player meets it, in a real window under Xvfb (run by
// xvfb_check.sh): the run starts with `presentation = authentic` on the test game's
// data, goes through the title, the pause, the start screen, a game, PAUSED and the high-score
// program, then STYLE -> MODERN hands back to the main loop. Each phase is photographed into the
// test pictures folder. Usage: authentic_x11_check WORK_FOLDER PICTURES_FOLDER
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "morvi/app/firstrun.hpp"
#include "morvi/app/main/authentic_loop.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/testkit/authentic_highscore.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/store.hpp"

namespace {

namespace fs = std::filesystem;
using main::AuthenticLoop;

int failures = 0;

void fail(const std::string& what) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
}

void push(SDL_Event e) {
    if (SDL_PushEvent(&e) != 1) fail(std::string("push: ") + SDL_GetError());
}

void key(SDL_Keycode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = code;
    push(e);
}

void tap(SDL_Keycode code) {
    key(code, true);
    key(code, false);
}

// The frame as drawn, and the window as the X server shows it.
void photograph(const fs::path& pictures, const std::string& name,
                const std::vector<std::uint32_t>& frame) {
    if (auto written = testkit::write_png(pictures / (name + "-frame.png"), frame, 384, 272);
        !written) {
        fail("png: " + written.error());
    }
    const std::string shoot = "import -window root '" + (pictures / (name + ".png")).string() + "'";
    if (std::system(shoot.c_str()) != 0) fail("screenshot " + name);
    std::printf("photographed %s\n", name.c_str());
}

bool uniform(const std::vector<std::uint32_t>& frame) {
    return std::ranges::all_of(frame, [&frame](std::uint32_t p) { return p == frame.front(); });
}

// Steps through the phases pass by pass; each stage waits for its phase, acts and moves on.
class Script {
public:
    Script(fs::path pictures, fs::path scores)
        : pictures_(std::move(pictures)), scores_(std::move(scores)) {}

    void operator()(AuthenticLoop& loop) {
        ++passes_in_stage_;
        if (passes_in_stage_ > 3000) {
            fail("stage " + std::to_string(stage_) + " never ended");
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            push(quit);
            return;
        }
        auto& phase = loop.game->phase;
        auto* game = std::get_if<authentic::Game>(&phase);
        switch (stage_) {
            case 0:  // the title program runs; fire ends it
                if (passes_in_stage_ == 1) {
                    // The kit's game with a small high-score program where the original's is.
                    testkit::TestGame kit;
                    testkit::put_authentic_highscore(kit);
                    testkit::install_game(kit);
                }
                if (passes_in_stage_ == 40) {
                    photograph(pictures_, "authentic-1-title", loop.frame.pixels);
                    if (uniform(loop.frame.pixels)) fail("the title shows nothing");
                    key(SDLK_x, true);
                }
                if (std::holds_alternative<authentic::Pause>(phase)) {
                    key(SDLK_x, false);
                    next();
                }
                break;
            case 1:  // the black pause
                if (std::holds_alternative<authentic::Pause>(phase) &&
                    std::get<authentic::Pause>(phase).pause_ticks >= 25) {
                    photograph(pictures_, "authentic-2-pause", loop.frame.pixels);
                    if (loop.frame.pixels.front() != 0xFF000000 || !uniform(loop.frame.pixels)) {
                        fail("the pause is not black");
                    }
                    next();
                }
                break;
            case 2:  // the in-game program's start screen; "1" starts a game
                if (game && game->start_screen && passes_in_stage_ > 30) {
                    photograph(pictures_, "authentic-3-start-screen", loop.frame.pixels);
                    key(SDLK_1, true);
                    next();
                }
                break;
            case 3:  // a game in play, walking right
                if (game && !game->start_screen) {
                    if (passes_in_stage_ == 2) {
                        key(SDLK_1, false);
                        key(SDLK_RIGHT, true);
                    }
                    if (passes_in_stage_ == 200) {
                        key(SDLK_RIGHT, false);
                        if (game->state.screen != Screen::InGame) fail("not in play");
                        photograph(pictures_, "authentic-4-game", loop.frame.pixels);
                        tap(SDLK_F10);
                        next();
                    }
                }
                break;
            case 4:  // PAUSED over the dimmed game
                if (loop.menu) {
                    if (!loop.menu->in_game || loop.menu->screen != MenuScreen::Main) {
                        fail("F10 did not open PAUSED");
                    }
                    photograph(pictures_, "authentic-5-paused", loop.frame.pixels);
                    tap(SDLK_ESCAPE);
                    next();
                }
                break;
            case 5:  // back in play; the kit's game has no quick way to lose every life, so the
                     // script ends the game as the last death would
                if (!loop.menu && game && !game->start_screen) {
                    game->state.game_over = true;
                    next();
                }
                break;
            case 6:  // the high-score program: S saves its table, RETURN ends it
                if (std::holds_alternative<authentic::HighScore>(phase)) {
                    if (passes_in_stage_ == 60) {
                        photograph(pictures_, "authentic-6-high-score", loop.frame.pixels);
                        if (uniform(loop.frame.pixels))
                            fail("the high-score program shows nothing");
                        key(SDLK_s, true);
                    }
                    if (passes_in_stage_ == 64) key(SDLK_s, false);
                    if (passes_in_stage_ == 70) key(SDLK_RETURN, true);
                    if (passes_in_stage_ == 74) key(SDLK_RETURN, false);
                } else if (game && game->start_screen) {
                    if (!fs::exists(scores_)) fail("the high-score table was not saved");
                    next();
                }
                break;
            case 7:  // after the game over the start screen is back; PAUSED, OPTIONS, GENERAL
                if (passes_in_stage_ == 1) tap(SDLK_F10);
                if (passes_in_stage_ >= 3 && passes_in_stage_ - 3 < menu_keys.size()) {
                    tap(menu_keys[passes_in_stage_ - 3]);
                }
                if (passes_in_stage_ == 3 + menu_keys.size() + 1) {
                    if (!loop.menu || loop.menu->screen != MenuScreen::General ||
                        loop.menu->selection != 1) {
                        fail("the menu is not on STYLE");
                    }
                    photograph(pictures_, "authentic-7-style", loop.frame.pixels);
                    tap(SDLK_RIGHT);  // STYLE: MODERN
                    next();
                }
                break;
            default:
                break;
        }
    }

    int stage() const { return stage_; }

private:
    static constexpr std::array<SDL_Keycode, 7> menu_keys{
        SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_DOWN};

    void next() {
        ++stage_;
        passes_in_stage_ = 0;
    }

    fs::path pictures_;
    fs::path scores_;
    int stage_ = 0;
    std::size_t passes_in_stage_ = 0;
};

int run(const fs::path& work, const fs::path& pictures) {
    const fs::path data = work / "data";
    const fs::path disk = work / "game.d64";
    if (!fileio::write_atomic(disk, testkit::game_d64())) return fail("disk"), 1;
    if (firstrun::import_disk_image(disk, data)) return fail("import"), 1;
    if (main::authentic_availability(data, false) != 0) return fail("atg.prg is missing"), 1;
    Settings settings;
    settings.presentation = Presentation::Authentic;
    const auto settings_path = settings::settings_path();
    if (!settings_path || !settings.save(*settings_path)) return fail("settings.conf"), 1;
    const auto scores = datadir::controls_conf_path()->parent_path() / "authentic_scores.prg";

    Script script(pictures, scores);
    main::Instant now{std::chrono::seconds(1)};
    main::RunResources run;
    run.authentic_watch.now = [&now] { return now; };
    run.authentic_watch.observer = [&](AuthenticLoop& loop) {
        script(loop);
        now += std::chrono::milliseconds(20);
    };
    main::RunOptions options;
    options.data_dir = data;
    options.no_update_check = true;  // no release service in tests
    const auto started = main::start_up(options, run);
    if (!started) return fail("start-up: " + started.error()), 1;
    if (*started != main::StartOutcome::Ready) fail("the run ended in the presentation");
    if (script.stage() != 8) fail("the script stopped at stage " + std::to_string(script.stage()));

    // Back in the main loop: the title menu in the modern presentation.
    main::LoopState& loop = *run.loop;
    if (loop.settings.presentation != Presentation::Modern) fail("still authentic");
    if (!loop.menu || loop.menu->in_game) fail("no title menu");
    const auto file = morvi::read_file(*settings_path);
    if (!file || std::string(file->begin(), file->end()).find("presentation = modern") ==
                     std::string::npos) {
        fail("settings.conf does not say modern");
    }
    for (int i = 0; i < 10; ++i) {
        if (auto drawn = main::draw_frame(run); !drawn) return fail(drawn.error()), 1;
    }
    photograph(pictures, "authentic-8-main-loop", run.frame.pixels);

    // STYLE: AUTHENTIC from the main loop's menu starts the presentation again from within the
    // loop; closing the window there ends the run through the quit path.
    loop.pending.setting_changes.emplace_back(setting_id::presentation, std::uint8_t{1});
    int passes = 0;
    run.authentic_watch.observer = [&](AuthenticLoop& shown) {
        if (++passes == 40) {
            if (!std::holds_alternative<authentic::Title>(shown.game->phase)) {
                fail("the presentation did not start on its title");
            }
            photograph(pictures, "authentic-9-again-from-the-main-loop", shown.frame.pixels);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            push(quit);
        }
        now += std::chrono::milliseconds(20);
    };
    if (auto ended = main::run_loop(run); !ended) fail("main loop: " + ended.error());
    if (passes < 40) fail("the main loop never started the presentation");
    if (loop.settings.presentation != Presentation::Authentic) fail("the style is not authentic");
    return failures == 0 ? 0 : 1;
}

}  // namespace

// The process entry lives apart (authentic_x11_main.cpp): here `main` names the application's
// namespace.
int authentic_x11_check(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: authentic_x11_check WORK_FOLDER PICTURES_FOLDER\n");
        return 2;
    }
    const int status = run(argv[1], argv[2]);
    std::printf("%s\n", status == 0 ? "all AUTHENTIC checks passed" : "AUTHENTIC checks failed");
    return status;
}
