// The Silvara preview added as a player adds it, in a real window (run under Xvfb by
// xvfb_check.sh): ROM MODULES with no module, ADD SLV PREVIEW... chosen, the test edition's
// disk given through the open-file dialog (a chooser program of our own on the PATH, which
// notes what it was asked), and the preview's row in the list, selected, with its page. Each
// point is checked on the program's own state and its frame is written as a picture.
// Usage: preview_check WORK_FOLDER PICTURES_FOLDER (the home is WORK_FOLDER/home)
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "edition.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/engine_c/decrunch.hpp"
#include "script.hpp"

namespace {

namespace fs = std::filesystem;

// The program's exit code for a check that cannot run here.
constexpr int skipped = 77;

class Player : public e2e::StepScript {
public:
    explicit Player(fs::path pictures)
        : StepScript("the title menu"), pictures_(std::move(pictures)) {}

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
            case 1:  // ORIGINAL, ADD SLV PREVIEW..., ADD ROM MODULE..., BACK
                if (e2e::on(loop, MenuScreen::RomModules) && waited(0.3)) {
                    if (!loop.module_rows.empty()) return fail("modules listed in a new home");
                    e2e::press(SDLK_DOWN);
                    next("ADD SLV PREVIEW... selected");
                }
                break;
            case 2:
                if (e2e::on(loop, MenuScreen::RomModules) && loop.menu->selection == 1 &&
                    waited(0.3)) {
                    picture(run.frame, pictures_ / "preview-1-add-slv-preview.png");
                    e2e::press(SDLK_RETURN);
                    next("the chosen disk stored as the preview and selected");
                }
                break;
            case 3:
                if (e2e::on(loop, MenuScreen::RomModules) && loop.module_rows.size() == 1 &&
                    loop.module_rows[0].is_preview && loop.menu->selection == 1 &&
                    !loop.installs.busy() && waited(0.3)) {
                    if (loop.module_rows[0].id != modules::slv_preview_id()) {
                        return fail("the preview's row has the id " + loop.module_rows[0].id);
                    }
                    if (loop.module_rows[0].title != "SILVARA") {
                        return fail("the row is titled " + loop.module_rows[0].title);
                    }
                    if (loop.menu->modules_notice) {
                        return fail("ROM MODULES says " + *loop.menu->modules_notice);
                    }
                    picture(run.frame, pictures_ / "preview-2-preview-listed.png");
                    e2e::press(SDLK_RETURN);
                    next("the preview's ROM MODULE page");
                }
                break;
            case 4:
                if (e2e::on(loop, MenuScreen::RomModule) && waited(0.3)) {
                    picture(run.frame, pictures_ / "preview-3-preview-page.png");
                    finish();
                    std::printf("closed the window on the preview's page\n");
                }
                break;
            default:
                break;
        }
    }

    fs::path pictures_;
};

int check(const fs::path& home, const fs::path& pictures) {
    const auto disk_bytes = slv_kit::disk_d64({slv_kit::edition_program()});
    if (!engine_c::decrunch::load_slv_program(disk_bytes)) {
        std::printf("skipped: the build carries another preview digest\n");
        return skipped;
    }
    if (!e2e::import_test_game(home)) return 1;
    const fs::path disk = home / "Downloads/silvara demo.d64";
    const fs::path chooser_log = home / "chooser.txt";
    if (!fileio::write_atomic(disk, disk_bytes)) return 1;
    if (!e2e::install_chooser(home / "bin", disk, chooser_log)) {
        std::fprintf(stderr, "FAILED: the chooser could not be put on the PATH\n");
        return 1;
    }
    fs::create_directories(pictures);
    Player player(pictures);
    if (!e2e::run_script(player)) return 1;

    // The dialog asked for the preview's disk, and the disk was kept unchanged.
    std::stringstream asked;
    asked << std::ifstream(chooser_log).rdbuf();
    if (asked.str().find("--title=Choose the Silvara preview disk image\n") == std::string::npos) {
        std::fprintf(stderr, "FAILED: the dialog was asked: %s\n", asked.str().c_str());
        return 1;
    }
    const fs::path stored =
        home / ".config/morvi-native/modules" / (modules::slv_preview_id() + ".d64");
    const auto kept = morvi::read_file(stored);
    if (!kept || *kept != disk_bytes) {
        std::fprintf(stderr, "FAILED: %s does not hold the chosen disk\n", stored.c_str());
        return 1;
    }
    std::printf("stored: %s\nall preview checks passed\n", stored.c_str());
    return 0;
}

}  // namespace

// The check's entry; its `main` stands apart (preview_check_main.cpp), since the application's
// namespace is called main.
int preview_check(int argc, char** argv) {
    return e2e::check_entry(argc, argv, "preview_check", check);
}
