// What the checks that drive the whole run in a real window share: keys, a close request and a
// dropped file pushed as the window system would send them, the test game imported into a
// fresh home, the drawn frame written as a picture, and the run of a script with its verdict.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "morvi/app/firstrun.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/base/fileio.hpp"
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

// The frame the loop drew last, written as a picture and named on standard output; the
// failure's text when it cannot be written.
inline std::optional<std::string> write_frame(const main::RunResources& run,
                                              const std::filesystem::path& path) {
    if (const auto written = testkit::write_png(path, run.frame.view(), 384, 272); !written) {
        return "could not write " + path.string() + ": " + written.error();
    }
    std::printf("picture: %s\n", path.c_str());
    return std::nullopt;
}

// Runs the program with the script called after every frame, without the update check (no
// release service in tests); true when the run ended well and the script finished without a
// failure, else false after a line on standard error.
template <class Script>
bool run_script(Script& script) {
    main::RunHooks hooks;
    hooks.after_frame = std::ref(script);
    main::RunOptions options;
    options.no_update_check = true;
    const auto ran = main::run(options, hooks);
    if (!ran) {
        std::fprintf(stderr, "FAILED: the run ended with: %s\n", ran.error().c_str());
        return false;
    }
    if (!script.failure().empty()) {
        std::fprintf(stderr, "FAILED: %s\n", script.failure().c_str());
        return false;
    }
    if (!script.finished()) {
        std::fprintf(stderr, "FAILED: the run ended before the script did\n");
        return false;
    }
    return true;
}

}  // namespace e2e
