// ROM modules as a player meets them, in a real window (run under Xvfb by xvfb_check.sh): the
// title menu, ROM MODULES with no module, a module file dropped on it (installed and
// selected while the window keeps drawing), its ROM MODULE page, PLAY (the game switched to
// the module at its title) and a new game on the module's red-skied stage. Each point is
// checked on the program's own state and its frame is written as a picture.
// Usage: modules_check WORK_FOLDER PICTURES_FOLDER (the home is WORK_FOLDER/home)
#include <SDL.h>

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

class Player : public e2e::StepScript {
public:
    Player(fs::path pictures, fs::path module_file)
        : StepScript("the title menu"),
          pictures_(std::move(pictures)),
          module_file_(std::move(module_file)) {}

    const std::string& id() const { return id_; }

private:
    void on_frame(main::RunResources& run) override {
        const main::LoopState& loop = *run.loop;
        switch (step()) {
            case 0:  // the title menu: NEW GAME, 2 PLAYERS, NETWORK GAME, ROM MODULES
                if (e2e::on_title_menu(loop) && waited(0.5)) {
                    e2e::open_rom_modules();
                    next("ROM MODULES");
                }
                break;
            case 1:
                if (e2e::on(loop, MenuScreen::RomModules) && waited(0.3)) {
                    if (!loop.module_rows.empty()) return fail("modules listed in a new home");
                    picture(run.frame, pictures_ / "modules-1-rom-modules-empty.png");
                    e2e::push_drop(module_file_);
                    next("the dropped module installed and selected");
                }
                break;
            case 2:
                if (e2e::on(loop, MenuScreen::RomModules) && loop.module_rows.size() == 1 &&
                    loop.menu->selection == 1 && !loop.installs.busy() && waited(0.3)) {
                    id_ = loop.module_rows[0].id;
                    if (loop.module_rows[0].title != "RED SKIES") {
                        return fail("the row is titled " + loop.module_rows[0].title);
                    }
                    picture(run.frame, pictures_ / "modules-2-dropped-module-selected.png");
                    e2e::press(SDLK_RETURN);
                    next("ROM MODULE");
                }
                break;
            case 3:
                if (e2e::on(loop, MenuScreen::RomModule) && waited(0.3)) {
                    picture(run.frame, pictures_ / "modules-3-rom-module-page.png");
                    e2e::press(SDLK_RETURN);  // PLAY
                    next("the module's title");
                }
                break;
            case 4:
                if (loop.active_module_id == id_ && e2e::on(loop, MenuScreen::Main) &&
                    loop.state.screen == Screen::Title && waited(0.5)) {
                    if (loop.settings.module != id_) return fail("the module is not remembered");
                    picture(run.frame, pictures_ / "modules-4-title-with-the-module.png");
                    e2e::press(SDLK_RETURN);  // NEW GAME
                    next("the module's stage in play");
                }
                break;
            case 5:
                if (loop.state.screen == Screen::InGame && !loop.menu &&
                    loop.state.in_normal_play() && waited(1.0)) {
                    picture(run.frame, pictures_ / "modules-5-red-stage.png");
                    finish();
                    std::printf("closed the window on the module's stage\n");
                }
                break;
            default:
                break;
        }
    }

    fs::path pictures_;
    fs::path module_file_;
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
    return e2e::check_entry(argc, argv, "modules_check", check);
}
