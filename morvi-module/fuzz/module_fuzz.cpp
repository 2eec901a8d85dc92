// Fuzz target of the module-file reader: any bytes, read as a whole module file. A module that
// reads must keep the limits that the reader promises.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "morvi/module/container.hpp"

namespace module_fuzz {

// The writer's modules: format 1 with both patches and a readme, format 2 with disk files and
// an engine; the odd archives that no writer makes are kept inputs in fuzz/module_fuzz/.
std::vector<std::vector<std::uint8_t>> seeds() {
    Module plain{ModuleMeta::create("Plain", "Someone", "1.0", "Two patches and a readme"),
                 {},
                 std::vector<std::uint8_t>{'B', 'P', 'S', '1', 0x80, 0x80, 0x80},
                 std::vector<std::uint8_t>{},
                 "Read me."};
    plain.meta.base = std::string(64, 'a');
    Module disk = plain;
    disk.meta.format = 2;
    disk.meta.engine = "b";
    disk.meta.url = "https://example.org/hack";
    disk.f2_bps.reset();
    disk.disk_files = {{{'L', 'V', 'L', '1'}, std::vector<std::uint8_t>(300, 0x11)},
                       {{'M', 'O', 'N'}, {1, 2, 3}}};
    return {container::write_module(plain), container::write_module(disk)};
}

void one(std::span<const std::uint8_t> bytes) {
    const auto module = container::read_module(bytes);
    if (!module) return;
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
}

}  // namespace module_fuzz
