// Fuzz target of the VICE snapshot walk: whatever the module list holds, the C64 memory found
// lies inside the file and is 64 KB.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "morvi/module/make.hpp"

namespace snapshot_walk_fuzz {

// The seeds are kept inputs in fuzz/snapshot_walk_fuzz/.
std::vector<std::vector<std::uint8_t>> seeds() { return {}; }

void one(std::span<const std::uint8_t> bytes) {
    const auto ram = make::snapshot_memory(bytes);
    if (ram && (ram->size() != 0x10000 || ram->data() < bytes.data() ||
                ram->data() + ram->size() > bytes.data() + bytes.size())) {
        std::abort();
    }
}

}  // namespace snapshot_walk_fuzz
