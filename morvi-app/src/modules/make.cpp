// Making a module from a hack's file, the application's entry: the files are read within the
// input limit, the module is made, the runner's refusals become advice for the player, and the
// finished module is applied once more for what the callers show and store.
#include "morvi/module/make.hpp"

#include <fmt/format.h>

#include "morvi/app/module_make.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/base/utf8.hpp"

namespace modules {
namespace {

// The messages that a player can act on differently from how they read.
std::string advice_for(std::string message) {
    if (message.find("FAST LOADER") != std::string::npos ||
        message.find("DIRECT ACCESS") != std::string::npos) {
        return "this disk loads with its own fast loader, which this program cannot run. Use a "
               "version of the hack that loads with the normal disk routines";
    }
    if (message.find("does not look like a hack") != std::string::npos) {
        return fmt::format(
            "{}. If this is a disk, its game may need a construction tool or an engine this "
            "program does not know",
            message);
    }
    return message;
}

}  // namespace

morvi::Result<MadeModule> make_from_file(std::span<const std::uint8_t> ingame,
                                         std::span<const std::uint8_t> title_program,
                                         const std::filesystem::path& path,
                                         const std::optional<std::filesystem::path>& title_path,
                                         const ModuleMeta& meta) {
    auto bytes = read_input_file(path);
    if (!bytes) return morvi::fail(bytes.error());
    std::optional<std::vector<std::uint8_t>> title;
    if (title_path) {
        auto read = read_input_file(*title_path);
        if (!read) return morvi::fail(read.error());
        title = std::move(*read);
    }
    std::string name = path.filename().string();
    if (!utf8::is_valid(name)) name.clear();
    auto module = make::make_from_input(ingame, title_program, *bytes, name, title, meta);
    if (!module) return morvi::fail(advice_for(module.error()));
    auto applied = apply::apply_module(*module, ingame, title_program);
    if (!applied) return morvi::fail(applied.error());
    return MadeModule{std::move(*module), std::move(*applied)};
}

}  // namespace modules
