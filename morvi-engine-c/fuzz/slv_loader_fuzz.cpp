// Fuzzes the edition's program loader. The first input byte picks the way in: 0 the whole load
// from disk-image bytes, 1 the candidate checks and unpacking of one program file, 2 the
// depacker alone: the output position (two bytes, low first) and the first literal count,
// then the stream, placed from $0A01 up as the loader places it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "morvi/engine_c/decrunch.hpp"

namespace slv_loader_fuzz {

// The seeds are kept inputs in fuzz/slv_loader_fuzz/.
std::vector<std::vector<std::uint8_t>> seeds() { return {}; }

void one(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    if (size == 0) return;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    switch (data[0]) {
        case 0:
            (void)engine_c::decrunch::load_slv_program(input);
            break;
        case 1:
            (void)engine_c::decrunch::unpack_program(input);
            break;
        case 2: {
            if (input.size() < 3) break;
            engine_c::decrunch::DecrunchState state;
            state.out = static_cast<std::uint16_t>(input[0] | (input[1] << 8));
            state.count = input[2];
            constexpr std::size_t bottom = 0x0a01;
            const auto stream = input.subspan(3, std::min(input.size() - 3, 0x10000 - bottom));
            std::ranges::copy(stream, state.image.begin() + bottom);
            state.read = static_cast<std::uint16_t>(bottom + stream.size());
            (void)engine_c::decrunch::decrunch(state);
            break;
        }
        default:
            break;
    }
}

}  // namespace slv_loader_fuzz
