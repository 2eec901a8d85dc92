// A module's data made the running game: applied, derived into the data files, put into the
// store with the player's verified image, and the core's rule variant and feature slots set.
#include "morvi/module/game_data.hpp"

#include <memory>
#include <string>
#include <utility>

#include "morvi/core/data.hpp"
#include "morvi/core/features.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/module/apply.hpp"

namespace module {
namespace {

// Copies each disk file into a new feature set, its byte name becoming a string byte for byte, in
// the order apply_module sorted them.
std::shared_ptr<const Features> features_of(const AppliedModule& applied) {
    auto features = std::make_shared<Features>();
    for (const auto& file : applied.files) {
        features->files.emplace_back(std::string(file.name.begin(), file.name.end()), file.data);
    }
    return features;
}

}  // namespace

morvi::Result<void> load_game_data(const Module& module, std::vector<std::uint8_t> verified_ingame,
                                   std::span<const std::uint8_t> title_program) {
    // Checked before anything is applied: the verified image must have the size of the first data
    // file.
    if (verified_ingame.size() != data::data_files[0].size) {
        return morvi::fail("ingame.bin in the game data folder is not 65536 bytes long");
    }
    auto applied = apply::apply_module(module, verified_ingame, title_program);
    if (!applied) return morvi::fail(applied.error());
    auto derived = derive::derive_files(applied->image, applied->title, std::nullopt);
    if (!derived) return morvi::fail(derived.error());
    std::vector<GameData::NamedFile> files;
    for (auto& file : *derived) files.emplace_back(std::move(file.name), std::move(file.bytes));
    auto data = GameData::from_files(files);
    if (!data) return morvi::fail(data.error());

    // Every step that can fail lies above, so a failing module leaves the installed data, the rule
    // variant and the feature slots unchanged.
    data::install_game_data(std::move(*data), std::move(verified_ingame));
    set_rule_variant(rule_variant_of_module(applied->variant));
    // Engine "b" fills only the feature slot and "t" only the ybx slot; any other engine, or none,
    // clears both to null.
    features::set_active_features(applied->engine == "b" ? features_of(*applied) : nullptr);
    features::ybx::set_active_ybx(applied->engine == "t" ? features_of(*applied) : nullptr);
    return {};
}

}  // namespace module
