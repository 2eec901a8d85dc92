// The test game as a player's data folder holds it, and ROM modules made against it: the set-up
// of the tests and benchmarks that load, list, play or hand over modules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/module/container.hpp"

namespace testkit {

// Writes the files that an import derives from the test game into `folder`.
morvi::Result<void> write_game_data(const std::filesystem::path& folder);

// A module of the game whose in-game image is `ingame` that makes it `image`; its base is the
// game's digest.
Module module_of(std::span<const std::uint8_t> ingame, std::span<const std::uint8_t> image,
                 ModuleMeta meta);

// Applies the module to the game as a player's copy would and writes its file into `folder`,
// named after its id unless `file_name` is given; the module's id.
morvi::Result<std::string> install_module(const Module& module,
                                          std::span<const std::uint8_t> ingame,
                                          std::span<const std::uint8_t> title,
                                          const std::filesystem::path& folder,
                                          std::optional<std::string> file_name = std::nullopt);

}  // namespace testkit
