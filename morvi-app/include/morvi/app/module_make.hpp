// Making a module from a hack's file, the entry of the command line's make job and of
// installing a hack. Apart from modules.hpp so that the module analyses' names stay out of the
// many files that only list and load modules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "morvi/base/result.hpp"
#include "morvi/module/apply.hpp"
#include "morvi/module/container.hpp"

namespace modules {

// A module made from a hack's file, and what applying it to the player's data gives.
struct MadeModule {
    Module module;
    AppliedModule applied;
};
// Makes a module from the hack's file (and optionally a title program) against the player's
// ingame.bin and f_2.prg; a fast loader's or an unknown game's refusal comes back as advice.
morvi::Result<MadeModule> make_from_file(std::span<const std::uint8_t> ingame,
                                         std::span<const std::uint8_t> title_program,
                                         const std::filesystem::path& path,
                                         const std::optional<std::filesystem::path>& title_path,
                                         const ModuleMeta& meta);

}  // namespace modules
