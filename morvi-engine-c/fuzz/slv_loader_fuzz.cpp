// Fuzzes the edition's program loader. The first input byte picks the way in: 0 the whole load
// from disk-image bytes, 1 the candidate checks and unpacking of one program file, 2 the
// depacker alone on a stream placed below $FF00 (read position, output position and the first
// literal count from the next five bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "morvi/engine_c/decrunch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    switch (data[0]) {
        case 0:
            (void)decrunch::load_slv_program(input);
            break;
        case 1:
            (void)decrunch::unpack_program(input);
            break;
        case 2: {
            if (input.size() < 5) break;
            decrunch::DecrunchState state;
            state.read = static_cast<std::uint16_t>(input[0] | (input[1] << 8));
            state.out = static_cast<std::uint16_t>(input[2] | (input[3] << 8));
            state.count = input[4];
            const auto stream = input.subspan(5, std::min<std::size_t>(input.size() - 5, 0xff00));
            std::ranges::copy(stream, state.image.begin() + (0xff00 - stream.size()));
            (void)decrunch::decrunch(state);
            break;
        }
        default:
            break;
    }
    return 0;
}
