// The Silvara preview among the ROM modules: the player's own disk image of it, kept unchanged
// in the modules folder under the preview id, and the fixed entry that lists it.
#include <fmt/format.h>

#include <system_error>

#include "morvi/app/modules.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/engine_c/decrunch.hpp"

namespace modules {
namespace {

std::filesystem::path stored_path(const std::filesystem::path& folder) {
    return folder / (slv_preview_id() + std::string(slv_preview_extension));
}

}  // namespace

std::string slv_preview_id() {
    return std::string(engine_c::decrunch::preview_digest().substr(0, 16));
}

ModuleEntry slv_preview_info(const std::filesystem::path& path) {
    ModuleEntry entry;
    entry.id = slv_preview_id();
    entry.meta = ModuleMeta::create("SILVARA", "VORTAN, PELLIX", "2.0",
                                    "THE FAN SEQUEL OF 2018 BY THE FOUR-K-EIGHT, 16 STAGES");
    entry.meta.engine = "c";
    entry.path = path;
    entry.engine = "c";
    return entry;
}

morvi::Result<ModuleEntry> add_slv_preview(const std::filesystem::path& folder,
                                           const std::filesystem::path& path) {
    auto bytes = read_input_file(path);
    if (!bytes) return morvi::fail(bytes.error());
    // Only the known preview is kept; the unpacked program itself is made again at every start.
    if (auto program = engine_c::decrunch::load_slv_program(*bytes); !program) {
        return morvi::fail(program.error());
    }
    const auto target = stored_path(folder);
    if (auto written = fileio::write_atomic(target, *bytes); !written) {
        return morvi::fail(
            fmt::format("cannot store the disk image in {}: {}", target.string(), written.error()));
    }
    return slv_preview_info(target);
}

std::optional<std::filesystem::path> find_slv_preview(const std::filesystem::path& folder) {
    auto path = stored_path(folder);
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::status(path, error))) {
        return std::nullopt;
    }
    return path;
}

}  // namespace modules
