// ROM modules whose bytes point the game's tables past the end of memory, and one whose game
// meets an internal error in play, as a player starts them (run under Xvfb by xvfb_check.sh):
// each one given with --module and as the program's FILE followed by a plain start, with the
// run's own internal-error hook installed as the program installs it. Each run reaches the
// title, takes the menu's first row (a new game, or the game that an earlier run kept when it
// was closed in play), walks right for a while and must still answer, in play or at the title;
// a picture of each run's last frame is written. A run whose module stopped keeps the notice
// until a key is pressed, and its report in last-error.txt.
// Usage: module_stop_check WORK_FOLDER PICTURES_FOLDER (the home is WORK_FOLDER/home)
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "morvi/app/errors.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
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
    // An internal error is raised where the engine works on the module's data in play, as a
    // rule of the engine that the module's bytes break raises it: the module's game must stop.
    bool fault_in_play = false;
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
        // A harmless change, and the fault raised in play.
        {"fault-in-play", [](TestGame& g) { g.set_byte(0x3700, g.byte(0x3700) ^ 0xFF); }, true},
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

// The player of one run: the title, its first row, a walk to the right with the key repeating
// as the window system repeats a held key, and then the program must still draw and be in play
// or at the title. A module's game that stopped on the way shows the stop's notice through the
// repeats and the release, and a key pressed afterwards takes it away.
class Player : public e2e::StepScript {
public:
    Player(fs::path picture, bool fault_in_play)
        : StepScript("the title menu"),
          picture_(std::move(picture)),
          fault_in_play_(fault_in_play) {}

    // The module's game stopped in this run.
    bool stopped() const { return stopped_; }

private:
    void on_frame(main::RunResources& run) override {
        const main::LoopState& loop = *run.loop;
        const GameState& s = loop.state;
        switch (step()) {
            case 0:
                if (e2e::on_title_menu(loop) && waited(0.5)) {
                    with_module_ = !loop.active_module_id.empty();
                    e2e::press(SDLK_RETURN);
                    next("a walk to the right");
                }
                break;
            case 1:
                if (s.screen == Screen::InGame && !loop.menu && !walking_) {
                    e2e::push_key(SDLK_RIGHT, true);
                    walking_ = true;
                } else if (walking_) {
                    e2e::push_key(SDLK_RIGHT, true, true);
                }
                if (fault_in_play_ && with_module_ && walking_ && !faulted_ && waited(1.0)) {
                    faulted_ = true;
                    const auto went_on = main::on_module_data(*run.loop, main::LoopHooks{}, [] {
                        morvi::internal_error("a rule of the engine that the module broke");
                    });
                    if (!went_on) return fail("the stop failed: " + went_on.error());
                }
                if (waited(walk_seconds)) {
                    e2e::push_key(SDLK_RIGHT, false);
                    next("the game in play or the title");
                }
                break;
            case 2:
                if ((s.screen == Screen::InGame || s.screen == Screen::Title) && waited(0.3)) {
                    picture(run.frame, picture_);
                    if (done()) return;
                    const std::string notice =
                        loop.menu && loop.menu->notice ? *loop.menu->notice : "";
                    std::printf("ends %s, module '%s', notice '%s'\n",
                                s.screen == Screen::InGame ? "in play" : "at the title",
                                loop.active_module_id.c_str(), notice.c_str());
                    stopped_ = with_module_ && loop.active_module_id.empty();
                    if (!stopped_) {
                        finish();
                    } else if (notice != "ROM MODULE STOPPED") {
                        fail("the stop's notice went with the held key");
                    } else {
                        e2e::press(SDLK_DOWN);
                        next("the notice gone after a key pressed");
                    }
                }
                break;
            case 3:
                if (waited(0.3)) {
                    if (loop.menu && loop.menu->notice) {
                        return fail("the stop's notice stayed after a key was pressed");
                    }
                    finish();
                }
                break;
            default:
                break;
        }
    }

    fs::path picture_;
    bool fault_in_play_ = false;
    bool faulted_ = false;
    bool walking_ = false;
    bool with_module_ = false;
    bool stopped_ = false;
};

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stop's report in last-error.txt: an internal error's, with the place and the module.
bool report_is_kept(const fs::path& report) {
    const std::string text = file_text(report);
    std::printf("last-error.txt: %s", text.c_str());
    const auto place = text.find(".cpp:", morvi::internal_error_prefix.size());
    const bool kept = text.starts_with(morvi::internal_error_prefix) &&
                      place != std::string::npos && text.find("the ROM module ") > place &&
                      text.find(" stopped the game: ") != std::string::npos;
    if (!kept) std::fprintf(stderr, "FAILED: the stop left no report in %s\n", report.c_str());
    return kept;
}

// One run of the route; `stops` counts the runs in which the module's game stopped, which it
// must when `must_stop` is set.
bool play(const main::RunOptions& options, const Route& route, bool must_stop,
          const fs::path& picture, const fs::path& report, int& stops) {
    std::error_code error;
    fs::remove(report, error);
    Player player(picture, route.fault_in_play);
    if (!e2e::run_script(player, options)) return false;
    if (!player.stopped()) {
        if (must_stop) std::fprintf(stderr, "FAILED: the module's game did not stop\n");
        return !must_stop;
    }
    ++stops;
    return report_is_kept(report);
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
    const fs::path report = home / ".config/morvi-native/last-error.txt";
    int stops = 0;
    int failed = 0;
    for (const Route& route : routes()) {
        const fs::path file = home / "Downloads" / (std::string(route.name) + ".mrom");
        if (!fileio::write_atomic(file, container::write_module(module_of(route)))) return 1;
        const std::string stem = std::string("module-stop-") + route.name;

        std::printf("%s with --module\n", route.name);
        std::fflush(stdout);
        main::RunOptions given;
        given.module = file.string();
        if (!play(given, route, route.fault_in_play, pictures / (stem + "-1-module-option.png"),
                  report, stops)) {
            ++failed;
        }

        std::printf("%s as FILE, then a plain start\n", route.name);
        std::fflush(stdout);
        main::RunOptions as_file;
        as_file.module_file = file;
        if (!play(as_file, route, route.fault_in_play, pictures / (stem + "-2-file.png"), report,
                  stops)) {
            ++failed;
        }
        // A module whose game stopped is no longer the start module.
        if (!play({}, route, false, pictures / (stem + "-3-plain-start.png"), report, stops)) {
            ++failed;
        }
        std::error_code error;
        fs::remove(settings, error);  // the next route starts from no remembered module
    }
    if (failed != 0) return 1;
    std::printf("all module routes kept the program running (%d runs stopped the module)\n", stops);
    return 0;
}

}  // namespace

// The check's entry; its `main` stands apart (module_stop_check_main.cpp), since the
// application's namespace is called main.
int module_stop_check(int argc, char** argv) {
    return e2e::check_entry(argc, argv, "module_stop_check", check);
}
