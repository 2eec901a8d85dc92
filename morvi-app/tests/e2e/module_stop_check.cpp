// ROM modules whose bytes point the game's tables past the end of memory, as a player starts
// them (run under Xvfb by xvfb_check.sh): each one given with --module and as the program's FILE
// followed by a plain start, with the run's own internal-error hook installed as the program
// installs it. Each run reaches the title, takes the menu's first row (a new game, or the game
// that an earlier run kept when it was closed in play), walks right for a while and must still
// answer, in play or at the title; a picture of each run's last frame is written.
// Usage: module_stop_check WORK_FOLDER PICTURES_FOLDER (the home is WORK_FOLDER/home)
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "morvi/app/errors.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/container.hpp"
#include "morvi/testkit/game.hpp"
#include "script.hpp"

namespace {

namespace fs = std::filesystem;

constexpr double walk_seconds = 4.0;

// One way a module's image can point the game outside its tables.
struct Route {
    const char* name;
    std::function<void(testkit::TestGame&)> change;
};

std::vector<Route> routes() {
    using namespace testkit;
    return {
        // The first text's pointer at $FFE0: no end byte before memory ends.
        {"text-pointer",
         [](TestGame& g) {
             g.set_byte(text_pointer_table, 0xE0);
             g.set_byte(text_pointer_table + 1, 0xFF);
         }},
        // Every tile-animation slot's frame table at $FFFF.
        {"anim-frames",
         [](TestGame& g) {
             for (std::size_t c = 0; 8 * c + 8 < anim_table_size; ++c) {
                 g.set_byte(static_cast<Addr>(anim_table_address + 8 * c + 7), 0xFF);
                 g.set_byte(static_cast<Addr>(anim_table_address + 8 * c + 8), 0xFF);
             }
         }},
        // The record of stage 1's first object at $FFF0.
        {"object-record",
         [](TestGame& g) {
             const std::uint8_t code = g.byte(stage1_objects_address + 2);
             const auto at = static_cast<Addr>(object_pointer_table + 2 * code);
             g.set_byte(at, 0xF0);
             g.set_byte(at + 1, 0xFF);
         }},
        // Stage 1's first object on row $F0, far past the row table.
        {"object-row", [](TestGame& g) { g.set_byte(stage1_objects_address + 1, 0xF0); }},
    };
}

Module module_of(const Route& route) {
    const testkit::TestGame original;
    testkit::TestGame changed;
    route.change(changed);
    const auto ingame = original.image();
    Module module;
    module.meta = ModuleMeta::create(route.name, "MORVI", "1.0", "Tables past the end.");
    module.meta.base = sha256_hex(ingame);
    module.ingame_bps = bps::create(ingame, changed.image());
    return module;
}

// The player of one run: the title, its first row, a walk to the right, and then the program
// must still draw and be in play or at the title.
class Player : public e2e::StepScript {
public:
    explicit Player(fs::path picture)
        : StepScript("the title menu"), picture_(std::move(picture)) {}

private:
    void on_frame(main::RunResources& run) override {
        const main::LoopState& loop = *run.loop;
        const GameState& s = loop.state;
        switch (step()) {
            case 0:
                if (e2e::on_title_menu(loop) && waited(0.5)) {
                    e2e::press(SDLK_RETURN);
                    next("a walk to the right");
                }
                break;
            case 1:
                if (s.screen == Screen::InGame && !loop.menu && !walking_) {
                    e2e::push_key(SDLK_RIGHT, true);
                    walking_ = true;
                }
                if (waited(walk_seconds)) {
                    e2e::push_key(SDLK_RIGHT, false);
                    next("the game in play or the title");
                }
                break;
            case 2:
                if ((s.screen == Screen::InGame || s.screen == Screen::Title) && waited(0.3)) {
                    picture(run.frame, picture_);
                    std::printf("ends %s, module '%s', notice '%s'\n",
                                s.screen == Screen::InGame ? "in play" : "at the title",
                                loop.active_module_id.c_str(),
                                loop.menu && loop.menu->notice ? loop.menu->notice->c_str() : "");
                    finish();
                }
                break;
            default:
                break;
        }
    }

    fs::path picture_;
    bool walking_ = false;
};

bool play(const main::RunOptions& options, const fs::path& picture) {
    Player player(picture);
    return e2e::run_script(player, options);
}

// No box to wait for under Xvfb: an internal error ends the check at once, with the program's
// status.
morvi::Result<void> no_box(const char*, const char*) { return {}; }

int check(const fs::path& home, const fs::path& pictures) {
    if (!e2e::import_test_game(home)) return 1;
    main::set_message_box(no_box);
    main::install_internal_error_hook();
    fs::create_directories(pictures);
    const fs::path settings = home / ".config/morvi-native/settings.conf";
    int failed = 0;
    for (const Route& route : routes()) {
        const fs::path file = home / "Downloads" / (std::string(route.name) + ".mrom");
        if (!fileio::write_atomic(file, container::write_module(module_of(route)))) return 1;
        const std::string stem = std::string("module-stop-") + route.name;

        std::printf("%s with --module\n", route.name);
        std::fflush(stdout);
        main::RunOptions given;
        given.module = file.string();
        if (!play(given, pictures / (stem + "-1-module-option.png"))) ++failed;

        std::printf("%s as FILE, then a plain start\n", route.name);
        std::fflush(stdout);
        main::RunOptions as_file;
        as_file.module_file = file;
        if (!play(as_file, pictures / (stem + "-2-file.png"))) ++failed;
        if (!play({}, pictures / (stem + "-3-plain-start.png"))) ++failed;
        std::error_code error;
        fs::remove(settings, error);  // the next route starts from no remembered module
    }
    if (failed != 0) return 1;
    std::printf("all module routes kept the program running\n");
    return 0;
}

}  // namespace

// The check's entry; its `main` stands apart (module_stop_check_main.cpp), since the
// application's namespace is called main.
int module_stop_check(int argc, char** argv) {
    return e2e::check_entry(argc, argv, "module_stop_check", check);
}
