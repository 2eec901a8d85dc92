// Loading the game of the run: the player's data changed by an installed module, or the original
// game when there is none or it cannot be loaded. Nothing of a module is installed before every
// step that can fail has passed.
#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "morvi/app/errors.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/core/features.hpp"
#include "morvi/module/container.hpp"
#include "morvi/module/game_data.hpp"

namespace modules {
namespace {

// The module file of an installed module, read and checked; whatever keeps the file from being
// read, the player sees one reason.
morvi::Result<Module> read_installed(const std::filesystem::path& modules_folder,
                                     const std::string& id) {
    if (!is_module_id(id)) return morvi::fail("not a module id");
    const auto path = module_file_path(modules_folder, id, ".mrom");
    if (!path) return morvi::fail("the module is not installed any more");
    const auto read = morvi::read_file_limited(*path, container::max_file_size);
    if (!read) return morvi::fail("the module is not installed any more");
    if (!read->fits()) return morvi::fail("module file is larger than 1 MB");
    return container::read_module(read->bytes);
}

// The module's data made the running game, from the player's own files; nothing of it is
// installed when a step fails. The module's name on success.
morvi::Result<std::string> load_module(const std::filesystem::path& modules_folder,
                                       const std::string& id,
                                       const std::filesystem::path& data_folder) {
    auto module = read_installed(modules_folder, id);
    if (!module) return morvi::fail(module.error());
    auto originals = datadir::read_originals(data_folder);
    if (!originals) return morvi::fail(originals.error());
    auto loaded = module::load_game_data(*module, std::move(originals->first), originals->second);
    if (!loaded) return morvi::fail(loaded.error());
    return module->meta.name;
}

std::uint64_t seconds_since_1970() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

morvi::Result<LoadedGame> load_game(const std::optional<std::filesystem::path>& modules_folder,
                                    const std::optional<std::string>& id,
                                    const std::filesystem::path& data_folder, Settings& settings) {
    LoadedGame result;
    if (modules_folder && id && !id->empty()) {
        const auto name = load_module(*modules_folder, *id, data_folder);
        if (name) {
            main::print_info_line(
                fmt::format("ROM module: {} ({})", text::terminal_text(*name), *id));
            settings.set_last_played(*id, seconds_since_1970());
            if (const auto path = settings::settings_path()) (void)settings.save(*path);
            result.id = *id;
            return result;
        }
        main::print_error_line(fmt::format("could not load the ROM module {}: {}", *id,
                                           text::terminal_text(name.error())));
        result.notice = std::string(not_loaded_notice);
    }
    auto data = GameData::load(data_folder);
    if (!data) return morvi::fail(data.error());
    data::install_game_data(std::move(*data));
    set_rule_variant(0);
    features::set_active_features(nullptr);
    features::ybx::set_active_ybx(nullptr);
    return result;
}

}  // namespace modules
