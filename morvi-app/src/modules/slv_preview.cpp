// Where the Silvara preview's disk image is kept among the modules, and the id it goes by.
#include <string>
#include <system_error>

#include "morvi/app/modules.hpp"
#include "morvi/engine_c/decrunch.hpp"

namespace modules {

std::string slv_preview_id() { return std::string(decrunch::preview_digest().substr(0, 16)); }

std::optional<std::filesystem::path> find_slv_preview(const std::filesystem::path& folder) {
    auto path = folder / (slv_preview_id() + ".d64");
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

}  // namespace modules
