// The Silvara test edition played as a whole game, as a player meets it, in a real window (run
// under Xvfb by xvfb_check.sh). The preview is added with --add-module and played from ROM
// MODULES. The first run: the intro and the title, stage 1 (a block and its pickup, the shot
// at a walker, the moving platform, the scroll, the exit), the stage-clear bonus, stage 2, the
// PAUSED menu and back, and SAVE AND QUIT from the game's own menu. The second run resumes the
// saved game, loses every life, reaches GAME OVER, types a name into the entry, shows it on the
// title's high-score screen and starts a new game from there with fire; cslv_scores.bin holds
// the name after the program ends.
//
// The script runs on a thread of its own and takes the loop's passes one at a time: the loop
// waits after each pass until the script has looked at the state and pushed its keys, so
// each key event reaches the pass (and the tick) the script meant. The preview runs on time
// of its own, one tick a pass, so a game of some thousand frames takes seconds. Each step is
// checked on the program's state and written as a picture.
// Usage: slv_game_check WORK_FOLDER PICTURES_FOLDER (the home is WORK_FOLDER/home)
#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "edition.hpp"
#include "edition_input.hpp"
#include "morvi/app/main/main.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/main/slv_loop.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/engine_c/decrunch.hpp"
#include "morvi/engine_c/flow.hpp"
#include "script.hpp"

namespace {

namespace fs = std::filesystem;
using engine_c::Flow;
using engine_c::flow_at;
using engine_c::FlowKind;
using morvi::Addr;
using SteadyClock = std::chrono::steady_clock;

// The script gives up on a step after e2e::step_limit, and on the whole run after this much wall
// time.
constexpr std::chrono::seconds run_limit{150};

using namespace slv_kit::input;

// Where the edition keeps what the script looks at.
constexpr Addr lives = 0x00fb;
constexpr Addr stage = 0x00fc;
constexpr Addr menu_mode = 0x0095;
constexpr Addr menu_redraw = 0x0096;
constexpr Addr menu_line = 0x0097;
constexpr std::size_t saved_flag = 0x5210 - 0x5192;  // in the scores block

// The run ended while the script waited for a pass.
struct Ended {};
// A check failed; the script stops with this text.
struct Failure {
    std::string why;
};

// The loop's passes, handed to the script one at a time.
class Turns {
public:
    // The loop's side: the script's turn, back when the script has taken its pass or is done.
    void give() {
        std::unique_lock lock(mutex_);
        if (done_) return;
        script_turn_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !script_turn_ || done_; });
    }
    // The run is over: a waiting script ends.
    void end() {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    // The script's side: the pass back to the loop, and the wait for the next one.
    void take() {
        std::unique_lock lock(mutex_);
        script_turn_ = false;
        changed_.notify_all();
        changed_.wait(lock, [&] { return script_turn_ || ended_; });
        if (!script_turn_) throw Ended{};
    }
    // The script ended: the loop no longer waits for it.
    void finish() {
        const std::lock_guard lock(mutex_);
        done_ = true;
        script_turn_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool script_turn_ = false;
    bool ended_ = false;
    bool done_ = false;
};

// What a script sees and does: the passes of the main loop and of the preview's loop, keys
// pushed as the window system sends them, the edition's memory and pictures.
class Session {
public:
    explicit Session(fs::path pictures) : pictures_(std::move(pictures)) {}

    // ---- the loop's side (main thread) ----

    void operator()(main::RunResources& run) {
        if (!run.slv_watch.observer) {
            now_ = main::Clock::now();
            run.slv_watch.now = [this] { return now_; };
            run.slv_watch.observer = [this](main::SlvLoop& loop) {
                now_ += main::Nanos(loop.clock.period_ns) * ticks_per_pass_;
                preview_ = &loop;
                turns_.give();
                preview_ = nullptr;
            };
        }
        run_ = &run;
        turns_.give();
    }

    // Runs the program with the script on its thread for the length of the run; true when
    // both ended well, else false after a line on standard error.
    template <class Script>
    bool play(Script script) {
        std::thread player([&] {
            try {
                turns_.take();
                script(*this);
                finished_ = true;
            } catch (const Failure& f) {
                failure_ = f.why;
            } catch (const Ended&) {
                failure_ = "the run ended while the script waited for " + steps_.waiting_for();
            }
            release_all();
            e2e::push_quit();
            turns_.finish();
        });
        main::RunHooks hooks;
        hooks.after_frame = std::ref(*this);
        main::RunOptions options;
        options.no_update_check = true;
        const auto ran = main::run(options, hooks);
        turns_.end();
        player.join();
        return e2e::verdict(ran, failure_, finished_);
    }

    // ---- the script's side ----

    // The next pass of whichever loop runs.
    void pass() {
        turns_.take();
        if (steps_.late(e2e::step_limit)) {
            throw Failure{"gave up waiting for " + steps_.waiting_for()};
        }
        if (SteadyClock::now() - run_started_ > run_limit) {
            throw Failure{"the run took too long, at " + steps_.waiting_for()};
        }
    }
    // The start of a step: what it waits for, named in the log and in a failure.
    void next(std::string what) {
        steps_.next(std::move(what), ", tick " + std::to_string(frame_));
    }
    // A failed check ends the script, with a picture of what the window showed then.
    void check(bool ok, const std::string& what) {
        if (ok) return;
        if (preview_) {
            picture("failure");
            throw Failure{what + " (state " + std::to_string(static_cast<int>(flow().kind)) +
                          ", map column " + std::to_string(column()) + ", x " +
                          std::to_string(x()) + ", tick " + std::to_string(frame_) + ")"};
        }
        throw Failure{what};
    }

    // The main loop's passes until `ok`, and then some more for the given wall time.
    void until_main(const std::function<bool(const main::LoopState&)>& ok, double settle = 0.3) {
        while (preview_ || !ok(*run_->loop)) pass();
        const auto from = SteadyClock::now();
        while (std::chrono::duration<double>(SteadyClock::now() - from).count() < settle) pass();
    }
    const main::LoopState& main_loop() const { return *run_->loop; }

    main::SlvLoop& preview() {
        if (!preview_) throw Failure{"the preview is not running, at " + steps_.waiting_for()};
        return *preview_;
    }
    bool in_preview() const { return preview_ != nullptr; }
    std::uint8_t ram(Addr a) { return preview().machine->ram(a); }
    Flow flow() { return preview().program.flow; }

    // Holds exactly these keys from the next pass on.
    void hold(std::set<SDL_Keycode> keys) {
        for (const auto k : held_) {
            if (!keys.contains(k)) e2e::push_key(k, false);
        }
        for (const auto k : keys) {
            if (!held_.contains(k)) e2e::push_key(k, true);
        }
        held_ = std::move(keys);
    }
    void release_all() { hold({}); }

    // While the edition only waits or counts, the loop catches up several ticks a pass, as
    // it does after a slow frame; play that needs each tick's keys takes one tick a pass.
    class Fast {
    public:
        explicit Fast(Session& s) : s_(s), was_(s.ticks_per_pass_) { s.ticks_per_pass_ = 5; }
        ~Fast() { s_.ticks_per_pass_ = was_; }
        Fast(const Fast&) = delete;
        Fast& operator=(const Fast&) = delete;

    private:
        Session& s_;
        int was_;
    };

    // One pass of the edition's loop with these keys held: one tick, or several while fast.
    void tick_with(std::set<SDL_Keycode> keys) {
        hold(std::move(keys));
        const auto before = preview().rendered;
        do {
            pass();
        } while (preview().rendered == before);
        ++frame_;
    }
    // One tick with the joystick as the edition reads it, from the bound keys: Up jumps, Left
    // and Right walk, Down ducks, Left Ctrl fires.
    void step(std::uint8_t joystick) {
        std::set<SDL_Keycode> keys;
        if (!(joystick & 0x01)) keys.insert(SDLK_UP);
        if (!(joystick & 0x02)) keys.insert(SDLK_DOWN);
        if (!(joystick & 0x04)) keys.insert(SDLK_LEFT);
        if (!(joystick & 0x08)) keys.insert(SDLK_RIGHT);
        if (!(joystick & 0x10)) keys.insert(SDLK_LCTRL);
        tick_with(std::move(keys));
    }
    void ticks(int n, std::uint8_t joystick = released) {
        for (int i = 0; i < n; ++i) step(joystick);
    }
    // Fire for one tick in every 50, as a player answers the prompts.
    std::uint8_t prompts() const { return frame_ % 50 == 10 ? fire : released; }
    void run_until(FlowKind kind, int limit, bool answer = true) {
        for (int i = 0; i < limit && flow().kind != kind; ++i) step(answer ? prompts() : released);
        check(flow().kind == kind, "the edition did not reach the awaited state at " +
                                       steps_.waiting_for() + " (state " +
                                       std::to_string(static_cast<int>(flow().kind)) + ")");
    }

    int x() { return ram(0x0070) + ((ram(0x0088) & 1) ? 256 : 0); }
    // The map column under the player's left probe cell.
    int column() { return ram(0x0021) - 39 + ram(0x00db); }
    bool standing() { return ram(0x0017) == 0; }
    int form() { return ram(0x00fd); }
    int score() {
        const auto bcd = [](std::uint8_t b) { return (b >> 4) * 10 + (b & 15); };
        return bcd(ram(0xcbf2)) * 10000 + bcd(ram(0xcbf1)) * 100 + bcd(ram(0xcbf0));
    }
    // The object slot (4-7) that shows one of the frames, or 0.
    int slot_showing(std::initializer_list<std::uint8_t> frames) {
        for (int n = 4; n < 8; ++n) {
            if (!(ram(0x007a) >> n & 1)) continue;
            for (const auto f : frames) {
                if (ram(static_cast<Addr>(0x0080 + n)) == f) return n;
            }
        }
        return 0;
    }
    int slot_x(int n) {
        return ram(static_cast<Addr>(0x0070 + n)) + ((ram(0x0088) >> n & 1) ? 256 : 0);
    }

    // The picture shown now: the preview's output with its menu, or the main loop's frame.
    void picture(const std::string& name) {
        const fs::path path = pictures_ / ("slv-game-" + name + ".png");
        const Framebuffer& frame = preview_ ? preview_->output_frame : run_->frame;
        if (auto failed = e2e::write_picture(frame, path)) throw Failure{std::move(*failed)};
    }

private:
    fs::path pictures_;
    Turns turns_;
    main::RunResources* run_ = nullptr;
    main::SlvLoop* preview_ = nullptr;
    main::Instant now_{};
    std::set<SDL_Keycode> held_;
    int frame_ = 0;
    int ticks_per_pass_ = 1;  // read by the loop's thread while the script waits
    bool finished_ = false;
    std::string failure_;
    e2e::Steps steps_{"the title menu"};
    SteadyClock::time_point run_started_ = SteadyClock::now();
};

// ---- what a player does ----

// Walks until the player's left cell stands on the map column.
void walk_to(Session& s, int column, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
        const int c = s.column();
        if (c == column && s.standing()) return;
        s.step(c < column ? right : c > column ? left : released);
    }
    s.check(false, "could not walk to map column " + std::to_string(column));
}

// A jump with up held for `hold` frames and the direction held throughout, until the player
// stands again.
void jump(Session& s, std::uint8_t direction = released, int hold = 30) {
    s.ticks(hold, static_cast<std::uint8_t>(up & direction));
    for (int i = 0; i < 200 && !s.standing(); ++i) s.step(direction);
    s.check(s.standing(), "the player did not land after a jump");
}

// Follows the pickup once it has risen out of its block until it raises the form.
void collect_pickup(Session& s, int form) {
    for (int i = 0; i < 400 && s.form() < form; ++i) {
        const int n = s.slot_showing({pickup_frame});
        std::uint8_t j = released;
        if (n && s.ram(static_cast<Addr>(0x0222 + n)) >= 18) {
            const int d = s.slot_x(n) - s.x();
            j = d > 4 ? right : d < -4 ? left : released;
        }
        s.step(j);
    }
    // The new form's sprite set is put in place before play goes on.
    s.run_until(FlowKind::MainLoop, 200);
    s.check(s.form() >= form, "the pickup did not raise the form to " + std::to_string(form));
}

// On to the exit, shooting ahead and jumping where the way is blocked, until the stage is left.
void to_the_exit(Session& s, int limit = 3000) {
    int last = s.column();
    int still = 0;
    for (int i = 0; i < limit && s.flow().kind == FlowKind::MainLoop; ++i) {
        const int c = s.column();
        still = c == last ? still + 1 : 0;
        last = c;
        std::uint8_t j = i % 16 < 2 ? fire : right;
        if (still > 20 && s.standing()) j = up & right;
        s.step(j);
    }
    s.check(s.ram(0x0098) != 0 && s.ram(0x0099) == 0, "the stage was not left by its exit");
}

// From the title menu through ROM MODULES to the preview's page and PLAY.
void start_preview(Session& s) {
    s.next("the title menu");
    s.until_main(e2e::on_title_menu);
    e2e::open_rom_modules();
    s.next("ROM MODULES with the added preview");
    s.until_main([](const main::LoopState& l) { return e2e::on(l, MenuScreen::RomModules); });
    const auto& rows = s.main_loop().module_rows;
    s.check(
        std::ranges::any_of(rows, [](const auto& r) { return r.id == modules::slv_preview_id(); }),
        "the preview added with --add-module is not listed");
    e2e::press(SDLK_DOWN);
    s.until_main([](const main::LoopState& l) { return l.menu && l.menu->selection == 1; }, 0.2);
    s.picture("01-rom-modules");
    e2e::press(SDLK_RETURN);
    s.next("the preview's page");
    s.until_main([](const main::LoopState& l) { return e2e::on(l, MenuScreen::RomModule); });
    e2e::press(SDLK_RETURN);  // PLAY
    s.next("the preview running");
    while (!s.in_preview()) s.pass();
}

// The intro's pages answered with fire, then the title, pictured; fire starts a new game.
void intro_and_title(Session& s, const char* picture) {
    s.next("the edition's title");
    const Session::Fast fast(s);
    for (int i = 0; i < 3000; ++i) {
        const Flow f = s.flow();
        if (f.kind == FlowKind::Title && f.step == 9) break;
        s.step(f.kind == FlowKind::Intro ? s.prompts() : released);
    }
    s.check(s.flow() == flow_at(FlowKind::Title, 9), "the title does not wait for a choice");
    s.ticks(30);
    if (picture) s.picture(picture);
    for (int i = 0; i < 20 && s.flow().kind == FlowKind::Title; ++i) {
        s.ticks(2, fire);
        s.ticks(2);
    }
    s.check(s.flow().kind != FlowKind::Title, "fire did not start a game from the title");
}

// Stage 1 from its start to its exit as a player plays it, a picture at each step.
void stage_one(Session& s) {
    s.next("stage 1");
    s.run_until(FlowKind::StageStart, 3000);
    s.run_until(FlowKind::MainLoop, 600);
    s.check(s.ram(stage) == 1 && s.ram(lives) == 5, "a new game starts on stage 1 with 5 lives");
    s.picture("03-stage1-start");

    s.next("the prize block");
    walk_to(s, 10);
    jump(s);
    s.check(s.ram(0x00fe) == 1 && s.score() == 25, "the prize block's prize is worth 25");
    s.picture("04-stage1-prize-block");

    s.next("the special blocks and their pickups");
    walk_to(s, 22);
    jump(s);
    collect_pickup(s, 1);
    walk_to(s, 34);
    jump(s);
    s.picture("05-stage1-pickup-rising");
    collect_pickup(s, 2);

    s.next("a walker shot");
    bool walker_seen = false;
    const int before = s.score();
    for (int i = 0; i < 400; ++i) {
        const int w = s.slot_showing(
            {walker_frames[0], walker_frames[1], walker_frames[2], walker_frames[3]});
        walker_seen = walker_seen || w != 0;
        if (walker_seen && w == 0) break;
        if (i == 8) s.picture("06-stage1-shot");
        s.step(i % 20 < 2 ? fire : (s.column() < 40 ? right : released));
    }
    s.check(walker_seen && s.score() - before >= 50, "the walker was not shot");

    s.next("the moving platform");
    for (int i = 0; i < 600 && s.column() < 73; ++i) s.step(i % 16 < 2 ? fire : right);
    walk_to(s, 73);
    s.check(s.ram(0x0021) > 39 + 40, "the map did not scroll on the way");
    bool boarded = false;
    for (int i = 0; i < 400 && !boarded; ++i) {
        const int n = s.slot_showing({platform_frame});
        const int d = n ? s.slot_x(n) - s.x() : 0;
        if (n && d >= 20 && d <= 28 && s.ram(static_cast<Addr>(0x0268 + n)) == 1) {
            for (int k = 0; k < 60 && !boarded; ++k) {
                s.step(k < 12 ? (up & right) : (k < 24 ? right : released));
                boarded = s.ram(0x001f) != 0;
            }
        } else {
            s.step(released);
        }
    }
    s.check(boarded, "the player did not get onto the moving platform");
    const int boarded_at = s.column();
    const int ridden = s.ram(0x0022);
    for (int i = 0; i < 200; ++i) {
        if (i > 10 && s.ram(static_cast<Addr>(0x0268 + ridden)) == 1) break;
        if (i == 20) s.picture("07-stage1-riding");
        s.step(released);
        s.check(s.ram(0x001f) != 0, "the player fell off the platform");
    }
    s.check(s.column() > boarded_at, "the platform did not carry the player");
    jump(s, right, 20);
    s.check(s.column() >= 86, "the player did not get off past the spikes");

    s.next("stage 1's exit");
    to_the_exit(s);
    s.picture("08-stage1-exit");
    s.check(s.ram(lives) == 5, "no life is lost on stage 1");
}

// The game's own menu (P) opened in play, pictured, and the line chosen with the joystick.
void game_menu(Session& s, int line, const char* picture) {
    s.tick_with({SDLK_p});
    s.ticks(2);
    for (int i = 0; i < 100 && !(s.ram(menu_mode) != 0 && s.ram(menu_redraw) == 0); ++i) {
        s.step(released);
    }
    s.check(s.ram(menu_mode) != 0, "P did not open the game's menu");
    s.ticks(5);
    if (picture) s.picture(picture);
    for (int i = 0; i < 12 && s.ram(menu_line) != line; ++i) {
        s.ticks(3, down);
        s.ticks(3);
    }
    s.check(s.ram(menu_line) == line, "the menu line could not be chosen");
    s.ticks(3, fire);
    s.ticks(3);
}

std::vector<std::uint8_t> read_scores(const fs::path& path) {
    const auto read = morvi::read_file_limited(path, 4096);
    if (!read) return {};
    return read->bytes;
}

// The first run: stage 1, its bonus, stage 2, PAUSED and back, SAVE AND QUIT.
struct FirstRun {
    int* saved_score;
    void operator()(Session& s) const {
        start_preview(s);
        // From power-on to the platform the keys are those of the engine's own play test, tick
        // for tick, so that the jump onto the moving platform meets it as there.
        stage_one(s);

        s.next("the stage-clear bonus");
        const int at_clear = s.score();
        bool bonus_seen = false;
        for (int i = 0; i < 4000 && s.flow().kind != FlowKind::StageStart; ++i) {
            if (s.flow().kind == FlowKind::Bonus && !bonus_seen && s.score() > at_clear) {
                s.picture("09-stage1-bonus");
                bonus_seen = true;
            }
            s.step(s.prompts());
        }
        s.check(bonus_seen, "no bonus was counted into the score after stage 1");

        s.next("stage 2");
        s.run_until(FlowKind::MainLoop, 1000);
        s.check(s.ram(stage) == 2, "stage 2 follows stage 1");
        s.ticks(10);
        s.picture("10-stage2-start");
        *saved_score = s.score();

        s.next("the PAUSED menu");
        s.release_all();
        e2e::press(SDLK_ESCAPE);
        while (!s.preview().menu) s.pass();
        const auto rendered = s.preview().rendered;
        for (int i = 0; i < 20; ++i) s.pass();
        s.check(s.preview().rendered == rendered, "the game ran on behind the PAUSED menu");
        s.picture("11-paused");
        e2e::press(SDLK_RETURN);  // RESUME
        s.next("play after the PAUSED menu");
        while (s.preview().menu) s.pass();
        s.ticks(5);
        s.check(s.flow().kind == FlowKind::MainLoop, "play did not go on after RESUME");

        s.next("SAVE AND QUIT mid-stage");
        walk_to(s, 6);
        s.check(s.ram(0x0021) == 39, "the walk scrolled the map, so saving is not offered");
        game_menu(s, 3, "12-stage2-game-menu");
        s.run_until(FlowKind::Title, 600, false);
        const Session::Fast fast(s);
        const auto scores = read_scores(*main::slv_scores_path());
        s.check(scores.size() == slv_scores_size && scores[saved_flag] == 0xff,
                "cslv_scores.bin does not hold the saved game");
        for (int i = 0; i < 200 && s.flow() != flow_at(FlowKind::Title, 9); ++i) s.step(released);
        s.ticks(20);
        s.picture("13-saved-back-at-the-title");
    }
};

// The second run: the saved game resumed, every life lost, GAME OVER, the name entry and the
// title's high-score screen.
struct SecondRun {
    int saved_score;
    void operator()(Session& s) const {
        start_preview(s);
        intro_and_title(s, "02-title");

        s.next("the saved game offered");
        s.run_until(FlowKind::SavedGame, 600, false);
        for (int i = 0; i < 300 && s.flow() != flow_at(FlowKind::SavedGame, 8); ++i) {
            s.step(released);
        }
        s.check(s.flow() == flow_at(FlowKind::SavedGame, 8), "the saved game is not offered");
        s.ticks(10);
        s.picture("14-saved-game-offered");
        s.ticks(3, fire);  // the first line, to continue
        s.next("the saved game resumed");
        s.run_until(FlowKind::MainLoop, 2000);
        s.ticks(10);
        s.picture("15-resumed-on-stage2");
        s.check(s.ram(stage) == 2 && s.score() == saved_score && s.ram(lives) == 5,
                "the resumed game is not stage 2 with the saved score and lives");
        const auto scores = read_scores(*main::slv_scores_path());
        s.check(scores.size() == slv_scores_size && scores[saved_flag] == 0,
                "cslv_scores.bin still offers the resumed game");

        // Every life lost, down to the last one at 0: the first by running into the walkers
        // (over the wall, without shooting), the others by the game menu's LOSE A LIFE.
        for (int life = 5; life >= 0; --life) {
            s.next("life " + std::to_string(life) + " lost");
            s.check(s.ram(lives) == life, "lives do not count down one at a time");
            bool menu = life != 5;
            if (!menu) {
                int last = s.column();
                int still = 0;
                for (int i = 0; i < 1500 && s.flow().kind == FlowKind::MainLoop; ++i) {
                    const int c = s.column();
                    if (c >= 62) break;  // past both walkers: before the exit, use the menu
                    still = c == last ? still + 1 : 0;
                    last = c;
                    s.step(still > 20 && s.standing() ? (up & right) : right);
                }
                menu = s.flow().kind == FlowKind::MainLoop;
                std::printf("the first life was lost %s\n",
                            menu ? "by the menu: the walkers were passed" : "to a walker");
            }
            if (menu) game_menu(s, 1, life == 4 ? "17-game-menu-lose-a-life" : nullptr);
            s.check(s.flow().kind != FlowKind::MainLoop, "no life was lost");
            bool shown = false;
            const Session::Fast fast(s);
            for (int i = 0; i < 3000; ++i) {
                const Flow f = s.flow();
                if (f.kind == FlowKind::MainLoop || f.kind == FlowKind::GameOver) break;
                if (life == 5 && !shown && f.kind == FlowKind::DeathJump) {
                    s.picture("16-life-lost");
                    shown = true;
                }
                // The stage's caption waits for fire.
                s.step(f.kind == FlowKind::StageStart ? s.prompts() : released);
            }
            if (life == 5) s.check(shown, "the player's fall was not shown");
            if (life > 0) s.check(s.flow().kind == FlowKind::MainLoop, "play did not go on");
        }
        s.next("GAME OVER and the name entry");
        const Session::Fast fast(s);
        s.run_until(FlowKind::Entry, 3000, false);
        s.ticks(30);
        s.picture("18-game-over-name-entry");
        for (const SDL_Keycode k : {SDLK_k, SDLK_i, SDLK_t}) {
            s.hold({k});
            s.ticks(1);
            s.release_all();
            s.ticks(30);
        }
        s.picture("19-name-typed");
        s.hold({SDLK_RETURN});
        s.ticks(1);
        s.release_all();
        for (int i = 0; i < 400 && s.flow() != flow_at(FlowKind::GameOver, 7); ++i) {
            s.step(released);
        }
        s.check(s.flow() == flow_at(FlowKind::GameOver, 7),
                "the table is not shown after the entry");
        s.ticks(10);
        s.picture("20-high-scores-after-entry");
        s.step(up);  // keeps the table

        s.next("the title's high-score screen");
        s.run_until(FlowKind::Title, 600, false);
        for (int i = 0; i < 300 && s.flow() != flow_at(FlowKind::Title, 9); ++i) s.step(released);
        s.tick_with({SDLK_h});
        s.release_all();
        for (int i = 0; i < 600 && s.flow() != flow_at(FlowKind::GameOver, 7); ++i) {
            s.step(released);
        }
        s.check(s.flow() == flow_at(FlowKind::GameOver, 7), "H did not show the high scores");
        s.ticks(20);
        s.picture("21-title-high-scores");
        // In both tables a score's last digit, the space before the name, then K, I, T: the
        // first letter typed took the name's first place.
        int shown = 0;
        for (Addr a = 0xc800; a + 4 < 0xc800 + 1000; ++a) {
            const auto at = [&](int i) { return s.ram(static_cast<Addr>(a + i)); };
            if (at(0) >= 0x30 && at(0) <= 0x39 && at(1) == 0x20 && at(2) == 11 && at(3) == 9 &&
                at(4) == 20) {
                ++shown;
            }
        }
        s.check(shown == 2, "the typed name does not follow its score in both tables");

        // Fire on the title's table starts a new game, as fire on the title does.
        s.next("a new game from the title's high-score screen");
        s.ticks(3, fire);
        s.run_until(FlowKind::MainLoop, 2000);
        s.ticks(10);
        s.picture("22-new-game-from-the-high-scores");
        s.check(s.ram(stage) == 1 && s.ram(lives) == 5 && s.score() == 0,
                "fire on the title's high-score screen did not start a new game");
        const int at_start = s.column();
        s.ticks(40, right);
        s.check(s.column() > at_start, "the new game's player does not walk");
    }
};

// True when the name cells of one saved entry hold the typed name: the entry line's space,
// then K, I, T, then an empty place.
bool holds_name(const std::vector<std::uint8_t>& scores) {
    if (scores.size() != slv_scores_size) return false;
    const std::array<std::uint8_t, 5> kit{0x20, 11, 9, 20, 0};
    for (std::size_t entry = 0; entry < 5; ++entry) {
        const auto name = scores.begin() + static_cast<std::ptrdiff_t>(25 * entry + 6);
        if (std::equal(kit.begin(), kit.end(), name)) return true;
    }
    return false;
}

int check(const fs::path& home, const fs::path& pictures) {
    const auto disk_bytes = slv_kit::disk_d64({slv_kit::edition_program()});
    if (!engine_c::decrunch::load_slv_program(disk_bytes)) {
        std::printf("skipped: the built-in preview digest is not the test edition's\n");
        return 77;
    }
    if (!e2e::import_test_game(home)) return 1;
    const fs::path disk = home.parent_path() / "silvara test.d64";
    if (!fileio::write_atomic(disk, disk_bytes)) return 1;
    // The program's own command line adds the preview.
    {
        std::string program = "morvi-app", flag = "--add-module", file = disk.string();
        std::array<char*, 4> argv{program.data(), flag.data(), file.data(), nullptr};
        if (main::main(3, argv.data()) != 0) {
            std::fprintf(stderr, "FAILED: --add-module did not add the test edition's disk\n");
            return 1;
        }
    }
    fs::create_directories(pictures);
    const auto started = SteadyClock::now();

    int saved_score = -1;
    {
        Session first(pictures);
        if (!first.play(FirstRun{&saved_score})) return 1;
    }
    std::printf("first run: saved on stage 2 with %d points\n", saved_score);
    {
        Session second(pictures);
        if (!second.play(SecondRun{saved_score})) return 1;
    }
    const auto path = main::slv_scores_path();
    if (!path || !holds_name(read_scores(*path))) {
        std::fprintf(stderr, "FAILED: cslv_scores.bin does not hold the typed name\n");
        return 1;
    }
    std::printf("the whole game passed in %.1f s\n",
                std::chrono::duration<double>(SteadyClock::now() - started).count());
    return 0;
}

}  // namespace

// The check's entry; its `main` stands apart (slv_game_check_main.cpp), since the
// application's namespace is called main.
int slv_game_check(int argc, char** argv) {
    return e2e::check_entry(argc, argv, "slv_game_check", check);
}
