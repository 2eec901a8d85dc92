// What the checks that drive the whole run in a real window share: keys, a close request and a
// dropped file pushed as the window system would send them, the test game imported into a
// fresh home, frames written as pictures, the step runner of their scripts with the run's
// verdict, and the checks' entry.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "morvi/app/firstrun.hpp"
#include "morvi/app/main/loop.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/png.hpp"

namespace e2e {

// A key pressed or let go; `repeat` marks the presses that a held key repeats.
inline void push_key(SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

// A key pressed and let go.
inline void press(SDL_Keycode key) {
    push_key(key, true);
    push_key(key, false);
}

inline void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// What the window system hands SDL when a file is dropped on the window.
inline void push_drop(const std::filesystem::path& path) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());
    SDL_PushEvent(&e);
}

// Whether the loop's menu is open on `screen`.
inline bool on(const main::LoopState& loop, MenuScreen screen) {
    return loop.menu && loop.menu->screen == screen;
}

// The title's own menu, as a run starts with it: no game behind it.
inline bool on_title_menu(const main::LoopState& loop) {
    return loop.state.screen == Screen::Title && on(loop, MenuScreen::Main) && !loop.menu->in_game;
}

// From the title menu (NEW GAME, 2 PLAYERS, NETWORK GAME, ROM MODULES) to ROM MODULES.
inline void open_rom_modules() {
    for (int i = 0; i < 3; ++i) press(SDLK_DOWN);
    press(SDLK_RETURN);
}

// The test game's disk written into the home and imported into its data folder, as the first
// start would; false after a line on standard error when that fails.
inline bool import_test_game(const std::filesystem::path& home) {
    const std::filesystem::path disk = home / "game.d64";
    if (!fileio::write_atomic(disk, testkit::game_d64())) return false;
    if (firstrun::import_disk_image(disk, home / ".local/share/morvi-native/data")) {
        std::fprintf(stderr, "FAILED: the test game's disk did not import\n");
        return false;
    }
    return true;
}

// A chooser on the PATH in place of the desktop's: it notes its arguments, one a line, and
// answers with the disk as a player's choice would.
inline bool install_chooser(const std::filesystem::path& bin, const std::filesystem::path& disk,
                            const std::filesystem::path& log) {
    std::filesystem::create_directories(bin);
    const std::filesystem::path chooser = bin / "zenity";
    {
        std::ofstream out(chooser);
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string() << "'\nprintf '%s\\n' '"
            << disk.string() << "'\n";
        if (!out) return false;
    }
    std::filesystem::permissions(chooser, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string search = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
    return ::setenv("PATH", search.c_str(), 1) == 0;
}

using Seconds = std::chrono::duration<double>;

// How long a step may wait for its state before the check gives up. Wall time, not frames:
// without vsync (as under Xvfb) a frame may take a millisecond.
inline constexpr Seconds step_limit{40.0};

// Where a script is: the step it is at, what that step waits for and since when. Each step is
// named on standard output as it begins, after `who` when given (one of two programs).
class Steps {
public:
    explicit Steps(std::string first, std::string who = {})
        : waiting_for_(std::move(first)), who_(std::move(who)) {}

    int number() const { return number_; }
    const std::string& waiting_for() const { return waiting_for_; }
    double seconds() const { return Seconds(Clock::now() - started_).count(); }
    bool late(Seconds limit) const { return Clock::now() - started_ > limit; }

    // The step is done; the next one waits for `what`. A note goes into the line of the log.
    void next(std::string what, const std::string& note = {}) {
        std::printf("%s%sreached step %d at %.1f s%s, now waiting for %s\n", who_.c_str(),
                    who_.empty() ? "" : ": ", number_, Seconds(Clock::now() - begun_).count(),
                    note.c_str(), what.c_str());
        std::fflush(stdout);
        ++number_;
        started_ = Clock::now();
        waiting_for_ = std::move(what);
    }
    // The step waits on for the same from now.
    void restart() { started_ = Clock::now(); }

private:
    using Clock = std::chrono::steady_clock;
    int number_ = 0;
    std::string waiting_for_;
    std::string who_;
    Clock::time_point begun_ = Clock::now();
    Clock::time_point started_ = begun_;
};

// A frame written as a picture and named on standard output; the failure's text when it cannot
// be written.
inline std::optional<std::string> write_picture(const Framebuffer& frame,
                                                const std::filesystem::path& path) {
    if (const auto written = testkit::write_png(path, frame.view(), 384, 272); !written) {
        return "could not write " + path.string() + ": " + written.error();
    }
    std::printf("picture: %s\n", path.c_str());
    return std::nullopt;
}

// A script that the run calls after every frame it presents: each step waits for the state it
// names, acts and moves on. The script fails with a reason, or when a step waits past its limit,
// and the window closes when it fails or ends. A check's player derives from it and takes its
// turns in `on_frame`.
class StepScript {
public:
    explicit StepScript(std::string first, Seconds limit = step_limit, std::string who = {})
        : steps_(std::move(first), std::move(who)), limit_(limit) {}
    StepScript(const StepScript&) = delete;
    StepScript& operator=(const StepScript&) = delete;
    virtual ~StepScript() = default;

    void operator()(main::RunResources& run) {
        if (done_) return;
        on_frame(run);
        give_up_when_late(shown(run));
    }

    const std::string& failure() const { return failure_; }
    bool finished() const { return done_ && failure_.empty(); }

protected:
    // The script's turn after a frame, until it is done.
    virtual void on_frame(main::RunResources& run) = 0;
    // What the loop shows, added to the text of a step that waited past its limit.
    virtual std::string shown(const main::RunResources& /*run*/) const { return {}; }

    int step() const { return steps_.number(); }
    double waited() const { return steps_.seconds(); }
    bool waited(double seconds) const { return steps_.seconds() > seconds; }
    void next(std::string what) { steps_.next(std::move(what)); }
    void restart_step() { steps_.restart(); }
    bool done() const { return done_; }

    // The script ends well: the window closes.
    void finish() {
        done_ = true;
        e2e::push_quit();
    }
    // The script ends well and leaves the window open, for whatever ends the program instead.
    void stop() { done_ = true; }
    void fail(std::string why) {
        failure_ = std::move(why);
        finish();
    }
    // A failure when the step has waited past its limit; `shown` is added to its text.
    void give_up_when_late(const std::string& shown = {}) {
        if (!done_ && steps_.late(limit_)) {
            fail("gave up waiting for " + steps_.waiting_for() + shown);
        }
    }
    void picture(const Framebuffer& frame, const std::filesystem::path& path) {
        if (auto failed = write_picture(frame, path)) fail(std::move(*failed));
    }

private:
    Steps steps_;
    Seconds limit_;
    bool done_ = false;
    std::string failure_;
};

// A run's verdict: true when the run ended well and its script finished without a failure, else
// false after a line on standard error.
inline bool verdict(const morvi::Result<void>& ran, const std::string& failure, bool finished) {
    if (!ran) {
        std::fprintf(stderr, "FAILED: the run ended with: %s\n", ran.error().c_str());
        return false;
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
        return false;
    }
    if (!finished) {
        std::fprintf(stderr, "FAILED: the run ended before the script did\n");
        return false;
    }
    return true;
}

// Runs the program with the options and the script called after every frame, without the
// update check (no release service in tests), and gives the run's verdict.
inline bool run_script(StepScript& script, main::RunOptions options = {}) {
    main::RunHooks hooks;
    hooks.after_frame = std::ref(script);
    options.no_update_check = true;
    const auto ran = main::run(options, hooks);
    return verdict(ran, script.failure(), script.finished());
}

// The entry of a check program that takes WORK_FOLDER PICTURES_FOLDER: the check runs with the
// home WORK_FOLDER/home and the pictures folder; 2 after a usage line for other arguments.
inline int check_entry(int argc, char** argv, const char* name,
                       int (*check)(const std::filesystem::path& home,
                                    const std::filesystem::path& pictures)) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER PICTURES_FOLDER\n", name);
        return 2;
    }
    return check(std::filesystem::path(argv[1]) / "home", argv[2]);
}

}  // namespace e2e
