// Loading the game of the run: the player's data changed by an installed module, or the original
// game when there is none or it cannot be loaded. Nothing of a module is installed before every
// step that can fail has passed.
#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "morvi/app/errors.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/core/features.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/module/apply.hpp"

namespace modules {
namespace {

// Everything a module brings, ready to be installed.
struct Prepared {
    GameData data;
    AppliedModule applied;
    std::string name;
    // The player's ingame.bin that the module changes: the sound routine runs its code.
    std::vector<std::uint8_t> verified_ingame;
};

morvi::Result<Prepared> prepare(const std::filesystem::path& modules_folder, const std::string& id,
                                const std::filesystem::path& data_folder) {
    if (!is_module_id(id)) return morvi::fail("not a module id");
    // Whatever keeps the file from being read, the player sees one reason.
    const auto path = module_file_path(modules_folder, id, ".mrom");
    if (!path) return morvi::fail("the module is not installed any more");
    const auto read = morvi::read_file_limited(*path, container::max_file_size);
    if (!read) return morvi::fail("the module is not installed any more");
    if (!read->fits()) return morvi::fail("module file is larger than 1 MB");
    auto module = container::read_module(read->bytes);
    if (!module) return morvi::fail(module.error());
    auto originals = datadir::read_originals(data_folder);
    if (!originals) return morvi::fail(originals.error());
    if (originals->first.size() != data::data_files[0].size) {
        return morvi::fail("ingame.bin in the game data folder is not 65536 bytes long");
    }
    auto applied = apply::apply_module(*module, originals->first, originals->second);
    if (!applied) return morvi::fail(applied.error());
    const std::vector<std::uint8_t> image = applied->image;
    const std::vector<std::uint8_t> title = applied->title;
    auto derived = derive::derive_files(image, title, std::nullopt);
    if (!derived) return morvi::fail(derived.error());
    std::vector<GameData::NamedFile> files;
    for (auto& file : *derived) files.emplace_back(std::move(file.name), std::move(file.bytes));
    auto data = GameData::from_files(files);
    if (!data) return morvi::fail(data.error());
    return Prepared{std::move(*data), std::move(*applied), module->meta.name,
                    std::move(originals->first)};
}

std::shared_ptr<const Features> features_of(const AppliedModule& applied) {
    auto features = std::make_shared<Features>();
    for (const auto& file : applied.files) {
        features->files.emplace_back(std::string(file.name.begin(), file.name.end()), file.data);
    }
    return features;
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
        auto prepared = prepare(*modules_folder, *id, data_folder);
        if (prepared) {
            const auto& applied = prepared->applied;
            data::install_game_data(std::move(prepared->data),
                                    std::move(prepared->verified_ingame));
            set_rule_variant(rule_variant_of_module(applied.variant));
            features::set_active_features(applied.engine == "b" ? features_of(applied) : nullptr);
            features::ybx::set_active_ybx(applied.engine == "t" ? features_of(applied) : nullptr);
            main::print_info_line(
                fmt::format("ROM module: {} ({})", text::terminal_text(prepared->name), *id));
            settings.set_last_played(*id, seconds_since_1970());
            if (const auto path = settings::settings_path()) (void)settings.save(*path);
            result.id = *id;
            return result;
        }
        main::print_error_line(fmt::format("could not load the ROM module {}: {}", *id,
                                           text::terminal_text(prepared.error())));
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
