// Fuzz target of the module-file reader: any bytes, read as a whole module file. A module that
// reads must keep the limits that the reader promises.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "morvi/module/container.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto module = container::read_module(std::span(data, size));
    if (!module) return 0;
    if (!container::check_meta(module->meta)) std::abort();
    if (!module->ingame_bps && !module->f2_bps) std::abort();
    if (module->disk_files.size() > container::max_disk_files) std::abort();
    std::size_t total = 0;
    for (std::size_t i = 0; i < module->disk_files.size(); ++i) {
        const auto& f = module->disk_files[i];
        if (f.name.empty() || f.name.size() > container::max_disk_file_name) std::abort();
        if (f.data.size() > container::max_disk_file_size) std::abort();
        if (i > 0 && !(module->disk_files[i - 1].name < f.name)) std::abort();
        total += f.data.size();
    }
    if (total > container::max_disk_data) std::abort();
    return 0;
}
