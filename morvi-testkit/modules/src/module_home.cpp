// The test game's data folder and modules made against the test game.
#include "morvi/testkit/module_home.hpp"

#include <utility>

#include "morvi/base/fileio.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/module/apply.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/testkit/game.hpp"

namespace testkit {

morvi::Result<void> write_game_data(const std::filesystem::path& folder) {
    const TestGame game;
    // The files come from the default test game's image and its title program.
    const auto files = derive::derive_files(game.image(), TestGame::title_program(), std::nullopt);
    if (!files) return morvi::fail(files.error());
    // Writing stops at the first failing file, and the files written before it stay in the folder.
    for (const auto& f : *files) {
        auto written = fileio::write_atomic(folder / f.name, f.bytes);
        if (!written) return morvi::fail(written.error());
    }
    return {};
}

Module module_of(std::span<const std::uint8_t> ingame, std::span<const std::uint8_t> image,
                 ModuleMeta meta) {
    Module m;
    m.meta = std::move(meta);
    // The base is set after the move, so any base in the given meta is replaced by the digest of
    // `ingame`.
    m.meta.base = sha256_hex(ingame);
    m.ingame_bps = bps::create(ingame, image);
    return m;
}

morvi::Result<std::string> install_module(const Module& module,
                                          std::span<const std::uint8_t> ingame,
                                          std::span<const std::uint8_t> title,
                                          const std::filesystem::path& folder,
                                          std::optional<std::string> file_name) {
    // The module is applied before anything is written, so a module that does not apply leaves no
    // file behind; the applied result supplies the id.
    const auto applied = apply::apply_module(module, ingame, title);
    if (!applied) return morvi::fail(applied.error());
    // The file holds the module in its container form, not the applied image; the default name is
    // the id plus ".mrom".
    auto written = fileio::write_atomic(folder / file_name.value_or(applied->id + ".mrom"),
                                        container::write_module(module));
    if (!written) return morvi::fail(written.error());
    return applied->id;
}

}  // namespace testkit
