// The AUTHENTIC presentation's start-up: the availability check with its two ways back to the
// modern presentation, the loading of ingame.bin, atg.prg, the title and the saved table, the
// score area, the C64 key map, and the held inputs as a tick reads them.
#include "morvi/app/main/authentic.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "morvi/app/bindings.hpp"
#include "morvi/app/errors.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/core/title.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/render/highscore.hpp"
#include "morvi/render/title.hpp"

namespace main {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view disk_table_name = "atg.prg";
constexpr std::string_view scores_file_name = "authentic_scores.prg";
constexpr std::size_t program_image_size = 0x10000;

// The C64 keys with the labels a to z and 0 to 9: (label, matrix column, row).
struct C64Key {
    char label;
    std::uint8_t column;
    std::uint8_t row;
};
// clang-format off
constexpr std::array<C64Key, 36> c64_keys{{
    {'a', 1, 2}, {'b', 3, 4}, {'c', 2, 4}, {'d', 2, 2}, {'e', 1, 6}, {'f', 2, 5},
    {'g', 3, 2}, {'h', 3, 5}, {'i', 4, 1}, {'j', 4, 2}, {'k', 4, 5}, {'l', 5, 2},
    {'m', 4, 4}, {'n', 4, 7}, {'o', 4, 6}, {'p', 5, 1}, {'q', 7, 6}, {'r', 2, 1},
    {'s', 1, 5}, {'t', 2, 6}, {'u', 3, 6}, {'v', 3, 7}, {'w', 1, 1}, {'x', 2, 7},
    {'y', 3, 1}, {'z', 1, 4},
    {'0', 4, 3}, {'1', 7, 0}, {'2', 7, 3}, {'3', 1, 0}, {'4', 1, 3}, {'5', 2, 0},
    {'6', 2, 3}, {'7', 3, 0}, {'8', 3, 3}, {'9', 4, 0},
}};
// clang-format on

// The keys beside the characters: Return and keypad Enter on RETURN, Backspace on INST/DEL,
// Space on SPACE.
constexpr std::array<KeyMapEntry, 4> fixed_keys{{
    {static_cast<std::uint32_t>(SDLK_RETURN), 0, 1},
    {static_cast<std::uint32_t>(SDLK_KP_ENTER), 0, 1},
    {static_cast<std::uint32_t>(SDLK_BACKSPACE), 0, 0},
    {static_cast<std::uint32_t>(SDLK_SPACE), 7, 4},
}};

// A saved table that cannot be read, or is larger than a table can be, is passed over.
std::optional<std::vector<std::uint8_t>> read_saved_table(const std::optional<fs::path>& path) {
    if (!path) return std::nullopt;
    auto read = morvi::read_file_limited(*path, authentic::score_file_size);
    if (!read || !read->fits()) return std::nullopt;
    return std::move(read->bytes);
}

// A failure of the loading: told on standard error, and the presentation goes back.
void stop(Settings& settings, std::string& notice, std::string_view why) {
    print_error_line(fmt::format("AUTHENTIC stopped: {}", why));
    leave_authentic(settings, "AUTHENTIC STOPPED", notice);
}

// The files of the data folder that the presentation keeps, and its first title.
struct Loaded {
    std::vector<std::uint8_t> ingame;
    std::vector<std::uint8_t> atg;
    std::unique_ptr<TitleMachine> title;
};

morvi::Result<Loaded> load(const fs::path& data_folder) {
    auto ingame = title::read_data_file(data_folder, "ingame.bin");
    if (!ingame) return morvi::fail(ingame.error());
    if (ingame->size() < program_image_size)
        return morvi::fail("ingame.bin is not a program image");
    auto atg = title::read_data_file(data_folder, std::string(disk_table_name));
    if (!atg) return morvi::fail(atg.error());
    auto machine = title::load_title_assets(data_folder, title::render_line);
    if (!machine) return morvi::fail(machine.error());
    return Loaded{std::move(*ingame), std::move(*atg), std::move(*machine)};
}

}  // namespace

std::uint8_t authentic_availability(const fs::path& data_folder, bool module_active) {
    if (module_active) return 2;
    return derive::missing_optional_files(data_folder).empty() ? 0 : 1;
}

void leave_authentic(Settings& settings, std::string_view text, std::string& notice) {
    settings.presentation = Presentation::Modern;
    if (const auto path = settings::settings_path()) (void)settings.save(*path);
    notice = std::string(text);
}

std::optional<fs::path> authentic_scores_path() {
    auto controls = datadir::controls_conf_path();
    if (!controls) return std::nullopt;
    return controls->parent_path() / scores_file_name;
}

morvi::Result<std::unique_ptr<AuthenticGame>> start_authentic(
    Settings& settings, std::string& notice, const fs::path& data_folder, bool module_active,
    const AuthenticFirstStart& first_start) {
    switch (authentic_availability(data_folder, module_active)) {
        case 2:
            leave_authentic(settings, "AUTHENTIC NEEDS THE ORIGINAL GAME", notice);
            return std::unique_ptr<AuthenticGame>();
        case 1: {
            auto imported = first_start(data_folder);
            if (!imported) return morvi::fail(imported.error());
            if (!*imported || authentic_availability(data_folder, module_active) != 0) {
                leave_authentic(settings, "AUTHENTIC NEEDS THE DISK IMAGE", notice);
                return std::unique_ptr<AuthenticGame>();
            }
            break;
        }
        default:
            break;
    }

    auto game = std::make_unique<AuthenticGame>();
    game->scores_path = authentic_scores_path();
    auto loaded = load(data_folder);
    if (!loaded) {
        stop(settings, notice, loaded.error());
        return std::unique_ptr<AuthenticGame>();
    }
    const auto saved = read_saved_table(game->scores_path);
    game->score_area = authentic::build_score_area(loaded->ingame, loaded->atg, saved);
    game->key_map = authentic_key_map();
    game->data_dir = data_folder;
    game->ingame_image = std::move(loaded->ingame);
    game->atg = std::move(loaded->atg);
    game->phase = authentic::Title{std::move(loaded->title)};
    game->key_wait_ticks = authentic::no_key_wait;
    game->make_highscore_lines = highscore::render_line;
    return game;
}

bool restart_authentic(AuthenticGame& game, Settings& settings, std::string& notice) {
    game.key_wait_ticks = authentic::no_key_wait;
    auto machine = title::load_title_assets(game.data_dir, title::render_line);
    if (!machine) {
        stop(settings, notice, machine.error());
        return false;
    }
    game.phase = authentic::Title{std::move(*machine)};
    // What earlier saves could not write goes into the file that the table is rebuilt from.
    game.save_unsaved();
    game.score_area = authentic::build_score_area(game.ingame_image, game.atg,
                                                  read_saved_table(game.scores_path));
    return true;
}

std::vector<KeyMapEntry> authentic_key_map() {
    std::vector<KeyMapEntry> map;
    for (const auto& key : c64_keys) {
        const char name[2] = {key.label, '\0'};
        const SDL_Keycode code = SDL_GetKeyFromName(name);
        if (code == SDLK_UNKNOWN) continue;
        map.push_back({static_cast<std::uint32_t>(code), key.column, key.row});
    }
    map.insert(map.end(), fixed_keys.begin(), fixed_keys.end());
    return map;
}

AuthenticInput authentic_input(const HeldInputs& held, const Bindings& bindings) {
    const auto key = [&held](SDL_Keycode code) { return held.contains(InputId::key(code)); };
    AuthenticInput in;
    in.left = bindings.is_held(static_cast<std::size_t>(Action::Left), held);
    in.right = bindings.is_held(static_cast<std::size_t>(Action::Right), held);
    in.duck = bindings.is_held(static_cast<std::size_t>(Action::Duck), held);
    in.jump = bindings.is_held(static_cast<std::size_t>(Action::Jump), held);
    in.fire = bindings.is_held(static_cast<std::size_t>(Action::Fire), held);
    in.item = bindings.is_held(static_cast<std::size_t>(Action::Item), held);
    in.one = key(SDLK_1) || key(SDLK_KP_1);
    in.two = key(SDLK_2) || key(SDLK_KP_2);
    in.f1 = key(SDLK_F1);
    in.key_held = [&held](std::uint32_t code) {
        return held.contains(InputId::key(static_cast<std::int32_t>(code)));
    };
    return in;
}

void hand_back_authentic(const AuthenticGame& game, std::string& notice) {
    if (game.notice) notice = *game.notice;
}

}  // namespace main
