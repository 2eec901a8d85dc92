// The Silvara preview as a player meets it, in a real window (run under Xvfb by
// xvfb_check.sh): ADD SLV PREVIEW... with the test edition's disk given through the open-file
// dialog (a chooser of our own on the PATH), the preview chosen on ROM MODULES, its intro and
// title answered with fire and its first stage walked on, its pause menu opened over the play,
// QUIT TO TITLE (and YES) back to the title menu of the game that ran before.
// Each point is checked on the program's own state and its frame is written as a picture. Usage:
// slv_preview_check WORK_FOLDER PICTURES_FOLDER (the home is WORK_FOLDER/home)
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "edition.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/main/slv_loop.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/engine_c/decrunch.hpp"
#include "script.hpp"

namespace {

namespace fs = std::filesystem;

class Player : public e2e::StepScript {
public:
    explicit Player(fs::path pictures)
        : StepScript("the title menu"), pictures_(std::move(pictures)) {}

private:
    // After each frame of the main loop.
    void on_frame(main::RunResources& run) override {
        if (!run.slv_watch.observer)
            run.slv_watch.observer = [this](main::SlvLoop& loop) { in_preview(loop); };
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
                    e2e::press(SDLK_DOWN);
                    e2e::press(SDLK_RETURN);  // the dialog answers with the edition's disk
                    next("the preview listed and selected");
                }
                break;
            case 2:
                if (e2e::on(loop, MenuScreen::RomModules) && loop.module_rows.size() == 1 &&
                    loop.module_rows[0].id == modules::slv_preview_id() &&
                    loop.menu->selection == 1 && !loop.installs.busy() && waited(0.3)) {
                    picture(run.frame, "slv-play-1-preview-listed.png");
                    e2e::press(SDLK_RETURN);
                    next("the preview's page");
                }
                break;
            case 3:
                if (e2e::on(loop, MenuScreen::RomModule) && waited(0.3)) {
                    picture(run.frame, "slv-play-2-preview-page.png");
                    e2e::press(SDLK_RETURN);  // PLAY
                    next("the preview running");
                }
                break;
            case 10:  // back from the preview
                if (e2e::on(loop, MenuScreen::Main) && !loop.menu->in_game && waited(0.5)) {
                    if (loop.menu->notice) return fail("a notice after QUIT TO TITLE");
                    picture(run.frame, "slv-play-5-back-at-the-title.png");
                    finish();
                    std::printf("closed the window at the title after the preview\n");
                }
                break;
            default:
                break;
        }
    }

    // After each pass of the preview's loop.
    void in_preview(main::SlvLoop& loop) {
        if (done()) return;
        const engine_c::FlowKind kind = loop.program.flow.kind;
        switch (step()) {
            case 4:  // PLAY was pressed: the preview runs
                next("the edition's stage in play");
                break;
            case 5:
                // The intro's pages, the title and the stage's caption each wait for fire:
                // a tenth of a second held, then let go, until play begins.
                if (kind == engine_c::FlowKind::MainLoop) {
                    hold_fire(false);
                    e2e::push_key(SDLK_RIGHT, true);
                    next("a walk on the first stage");
                } else if (!loop.menu) {
                    hold_fire(std::fmod(waited(), 0.4) < 0.1);
                }
                break;
            case 6:
                if (waited(1.5)) {
                    e2e::push_key(SDLK_RIGHT, false);
                    if (kind != engine_c::FlowKind::MainLoop) return fail("the walk left play");
                    if (loop.machine->ram(0x00fc) != 1) return fail("play is not on stage 1");
                    picture(loop.output_frame, "slv-play-3-playing.png");
                    if (const auto blank = blank_screen(loop.tick_frame)) {
                        return fail("play shows a blank screen: " + *blank);
                    }
                    e2e::press(SDLK_ESCAPE);
                    next("the preview's pause menu");
                }
                break;
            case 7:
                if (loop.menu && waited(0.5)) {
                    const auto frames = loop.rendered;
                    if (frames != rendered_at_menu_ && rendered_at_menu_ != 0) {
                        return fail("the preview ran on behind its menu");
                    }
                    rendered_at_menu_ = frames;
                    if (loop.menu->screen != MenuScreen::Main || !loop.menu->in_game) {
                        return fail("ESCAPE did not open the pause menu");
                    }
                    picture(loop.output_frame, "slv-play-4-pause-menu.png");
                    if (kind != engine_c::FlowKind::MainLoop || blank_screen(loop.tick_frame)) {
                        return fail("the pause menu is not over the stage in play");
                    }
                    // RESUME, CONTROLS, OPTIONS, QUIT TO TITLE
                    for (int i = 0; i < 3; ++i) e2e::press(SDLK_DOWN);
                    next("the rows moved to QUIT TO TITLE");
                }
                break;
            case 8:
                if (loop.menu && waited(0.3)) {
                    if (loop.rendered != rendered_at_menu_) {
                        return fail("the preview ran on behind its menu");
                    }
                    e2e::press(SDLK_RETURN);
                    next("the question whether to quit");
                }
                break;
            case 9:
                if (loop.menu && loop.menu->screen == MenuScreen::QuitConfirm && waited(0.3)) {
                    e2e::press(SDLK_UP);  // from NO to YES
                    e2e::press(SDLK_RETURN);
                    next("the title menu after the preview");
                }
                break;
            default:
                break;
        }
        give_up_when_late();
    }

    // Fire (Left Ctrl) held down or let go; a change only when it is one.
    void hold_fire(bool down) {
        if (down == fire_held_) return;
        e2e::push_key(SDLK_LCTRL, down);
        fire_held_ = down;
    }

    // A picture and not a blank screen: a black one, or one colour all over. The failure's
    // text gives what the frame showed.
    static std::optional<std::string> blank_screen(const Framebuffer& frame) {
        std::set<std::uint32_t> colours;
        std::size_t lit = 0;
        for (const auto pixel : frame.pixels) {
            if (colours.size() < 8) colours.insert(pixel);
            if ((pixel & 0xffffff) != 0) ++lit;
        }
        if (colours.size() >= 4 && lit * 20 >= frame.pixels.size()) return std::nullopt;
        return std::to_string(colours.size()) + " colours, " +
               std::to_string(100 * lit / frame.pixels.size()) + "% of the pixels lit";
    }

    void picture(const Framebuffer& frame, const char* name) {
        StepScript::picture(frame, pictures_ / name);
    }

    fs::path pictures_;
    std::uint64_t rendered_at_menu_ = 0;
    bool fire_held_ = false;
};

int check(const fs::path& home, const fs::path& pictures) {
    const auto disk_bytes = slv_kit::disk_d64({slv_kit::edition_program()});
    if (!engine_c::decrunch::load_slv_program(disk_bytes)) {
        std::printf("skipped: the built-in preview digest is not the test edition's\n");
        return 77;
    }
    if (!e2e::import_test_game(home)) return 1;
    const fs::path disk = home / "Downloads/silvara demo.d64";
    if (!fileio::write_atomic(disk, disk_bytes)) return 1;
    if (!e2e::install_chooser(home / "bin", disk, home / "chooser.txt")) {
        std::fprintf(stderr, "FAILED: the chooser could not be put on the PATH\n");
        return 1;
    }
    fs::create_directories(pictures);
    Player player(pictures);
    if (!e2e::run_script(player)) return 1;
    std::printf("all preview checks passed\n");
    return 0;
}

}  // namespace

// The check's entry; its `main` stands apart (slv_preview_check_main.cpp), since the
// application's namespace is called main.
int slv_preview_check(int argc, char** argv) {
    return e2e::check_entry(argc, argv, "slv_preview_check", check);
}
