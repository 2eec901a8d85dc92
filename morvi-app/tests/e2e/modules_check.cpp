// ROM modules as a player meets them, in a real window (run under Xvfb by xvfb_check.sh): the
// title menu, ROM MODULES with no module, a module file dropped on it (installed and
// selected while the window keeps drawing), its ROM MODULE page, PLAY (the game switched to
// the module at its title) and a new game on the module's red-skied stage. Each point is
// checked on the program's own state and its frame is written as a picture.
// Usage: modules_check WORK_FOLDER PICTURES_FOLDER (the home is WORK_FOLDER/home)
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "../run/red_skies.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/module/container.hpp"
#include "script.hpp"

namespace {

namespace fs = std::filesystem;

using Seconds = std::chrono::duration<double>;

// Wall time, not frames: without vsync (as under Xvfb) a frame may take a millisecond.
constexpr Seconds step_limit{40.0};

bool on(const main::LoopState& loop, MenuScreen screen) {
    return loop.menu && loop.menu->screen == screen;
}

class Player {
public:
    Player(fs::path pictures, fs::path module_file)
        : pictures_(std::move(pictures)), module_file_(std::move(module_file)) {}

    void operator()(main::RunResources& run) {
        if (done_) return;
        const double t = Seconds(std::chrono::steady_clock::now() - step_started_).count();
        const main::LoopState& loop = *run.loop;
        switch (step_) {
            case 0:  // the title menu: NEW GAME, 2 PLAYERS, NETWORK GAME, ROM MODULES
                if (loop.state.screen == Screen::Title && on(loop, MenuScreen::Main) &&
                    !loop.menu->in_game && t > 0.5) {
                    for (int i = 0; i < 3; ++i) e2e::press(SDLK_DOWN);
                    e2e::press(SDLK_RETURN);
                    next("ROM MODULES");
                }
                break;
            case 1:
                if (on(loop, MenuScreen::RomModules) && t > 0.3) {
                    if (!loop.module_rows.empty()) return fail("modules listed in a new home");
                    picture(run, "modules-1-rom-modules-empty.png");
                    e2e::push_drop(module_file_);
                    next("the dropped module installed and selected");
                }
                break;
            case 2:
                if (on(loop, MenuScreen::RomModules) && loop.module_rows.size() == 1 &&
                    loop.menu->selection == 1 && !loop.installs.busy() && t > 0.3) {
                    id_ = loop.module_rows[0].id;
                    if (loop.module_rows[0].title != "RED SKIES") {
                        return fail("the row is titled " + loop.module_rows[0].title);
                    }
                    picture(run, "modules-2-dropped-module-selected.png");
                    e2e::press(SDLK_RETURN);
                    next("ROM MODULE");
                }
                break;
            case 3:
                if (on(loop, MenuScreen::RomModule) && t > 0.3) {
                    picture(run, "modules-3-rom-module-page.png");
                    e2e::press(SDLK_RETURN);  // PLAY
                    next("the module's title");
                }
                break;
            case 4:
                if (loop.active_module_id == id_ && on(loop, MenuScreen::Main) &&
                    loop.state.screen == Screen::Title && t > 0.5) {
                    if (loop.settings.module != id_) return fail("the module is not remembered");
                    picture(run, "modules-4-title-with-the-module.png");
                    e2e::press(SDLK_RETURN);  // NEW GAME
                    next("the module's stage in play");
                }
                break;
            case 5:
                if (loop.state.screen == Screen::InGame && !loop.menu &&
                    loop.state.in_normal_play() && t > 1.0) {
                    picture(run, "modules-5-red-stage.png");
                    e2e::push_quit();
                    done_ = true;
                    std::printf("closed the window on the module's stage\n");
                }
                break;
            default:
                break;
        }
        if (!done_ && t > step_limit.count()) fail("gave up waiting for " + waiting_for_);
    }

    const std::string& failure() const { return failure_; }
    bool finished() const { return done_ && failure_.empty(); }
    const std::string& id() const { return id_; }

private:
    void next(std::string what) {
        std::printf("reached step %d, now waiting for %s\n", step_, what.c_str());
        std::fflush(stdout);
        ++step_;
        step_started_ = std::chrono::steady_clock::now();
        waiting_for_ = std::move(what);
    }

    void fail(std::string why) {
        failure_ = std::move(why);
        done_ = true;
        e2e::push_quit();
    }

    void picture(main::RunResources& run, const char* name) {
        if (auto failed = e2e::write_frame(run, pictures_ / name)) fail(std::move(*failed));
    }

    fs::path pictures_;
    fs::path module_file_;
    int step_ = 0;
    std::chrono::steady_clock::time_point step_started_ = std::chrono::steady_clock::now();
    bool done_ = false;
    std::string waiting_for_ = "the title menu";
    std::string failure_;
    std::string id_;
};

int check(const fs::path& home, const fs::path& pictures) {
    if (!e2e::import_test_game(home)) return 1;
    const fs::path module_file = home / "Downloads/red skies.mrom";
    if (!fileio::write_atomic(module_file, container::write_module(red_skies_module()))) return 1;
    fs::create_directories(pictures);
    Player player(pictures, module_file);
    if (!e2e::run_script(player)) return 1;
    const fs::path installed = home / ".config/morvi-native/modules" / (player.id() + ".mrom");
    if (!fs::exists(installed)) {
        std::fprintf(stderr, "FAILED: %s is not there\n", installed.c_str());
        return 1;
    }
    std::printf("installed: %s\nall module checks passed\n", installed.c_str());
    return 0;
}

}  // namespace

// The check's entry; its `main` stands apart (modules_check_main.cpp), since the application's
// namespace is called main.
int modules_check(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: modules_check WORK_FOLDER PICTURES_FOLDER\n");
        return 2;
    }
    return check(std::filesystem::path(argv[1]) / "home", argv[2]);
}
