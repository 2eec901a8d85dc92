// Fuzz target of the VICE snapshot walk: whatever the module list holds, the C64 memory found
// lies inside the file and is 64 KB.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "morvi/module/make.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const auto ram = make::snapshot_memory(file);
    if (ram &&
        (ram->size() != 0x10000 || ram->data() < data || ram->data() + ram->size() > data + size)) {
        std::abort();
    }
    return 0;
}
