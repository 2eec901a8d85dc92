// ROM modules whose bytes point the game's tables past the end of memory, as a player starts
// them (run under Xvfb by xvfb_check.sh): each one given with --module and as the program's FILE
// followed by a plain start, with the run's own internal-error hook installed as the program
// installs it. Each run reaches the title, takes the menu's first row (a new game, or the game
// that an earlier run kept when it was closed in play), walks right for a while and must still
// answer, in play or at the title; a picture of each run's last frame is written.
// Usage: module_stop_check WORK_FOLDER PICTURES_FOLDER (the home is WORK_FOLDER/home)
#include <SDL.h>

#include <chrono>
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

using Seconds = std::chrono::duration<double>;

constexpr Seconds step_limit{40.0};
constexpr Seconds walk_time{4.0};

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
class Player {
public:
    Player(fs::path picture) : picture_(std::move(picture)) {}

    void operator()(main::RunResources& run) {
        if (done_) return;
        const double t = Seconds(std::chrono::steady_clock::now() - step_started_).count();
        const main::LoopState& loop = *run.loop;
        const GameState& s = loop.state;
        switch (step_) {
            case 0:
                if (s.screen == Screen::Title && loop.menu &&
                    loop.menu->screen == MenuScreen::Main && !loop.menu->in_game && t > 0.5) {
                    e2e::press(SDLK_RETURN);
                    next("a walk to the right");
                }
                break;
            case 1:
                if (s.screen == Screen::InGame && !loop.menu && !walking_) {
                    e2e::push_key(SDLK_RIGHT, true);
                    walking_ = true;
                }
                if (t > walk_time.count()) {
                    e2e::push_key(SDLK_RIGHT, false);
                    next("the game in play or the title");
                }
                break;
            case 2:
                if ((s.screen == Screen::InGame || s.screen == Screen::Title) && t > 0.3) {
                    if (auto failed = e2e::write_frame(run, picture_)) return fail(*failed);
                    std::printf("ends %s, module '%s', notice '%s'\n",
                                s.screen == Screen::InGame ? "in play" : "at the title",
                                loop.active_module_id.c_str(),
                                loop.menu && loop.menu->notice ? loop.menu->notice->c_str() : "");
                    e2e::push_quit();
                    done_ = true;
                }
                break;
            default:
                break;
        }
        if (!done_ && t > step_limit.count()) fail("gave up waiting for " + waiting_for_);
    }

    const std::string& failure() const { return failure_; }
    bool finished() const { return done_ && failure_.empty(); }

private:
    void next(std::string what) {
        ++step_;
        step_started_ = std::chrono::steady_clock::now();
        waiting_for_ = std::move(what);
    }

    void fail(std::string why) {
        failure_ = std::move(why);
        done_ = true;
        e2e::push_quit();
    }

    fs::path picture_;
    int step_ = 0;
    bool walking_ = false;
    std::chrono::steady_clock::time_point step_started_ = std::chrono::steady_clock::now();
    bool done_ = false;
    std::string waiting_for_ = "the title menu";
    std::string failure_;
};

bool play(main::RunOptions options, const fs::path& picture) {
    Player player(picture);
    main::RunHooks hooks;
    hooks.after_frame = std::ref(player);
    options.no_update_check = true;
    const auto ran = main::run(options, hooks);
    if (!ran) {
        std::fprintf(stderr, "FAILED: the run ended with: %s\n", ran.error().c_str());
        return false;
    }
    if (!player.finished()) {
        std::fprintf(stderr, "FAILED: %s\n",
                     player.failure().empty() ? "the run ended early" : player.failure().c_str());
        return false;
    }
    return true;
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: module_stop_check WORK_FOLDER PICTURES_FOLDER\n");
        return 2;
    }
    return check(std::filesystem::path(argv[1]) / "home", argv[2]);
}
