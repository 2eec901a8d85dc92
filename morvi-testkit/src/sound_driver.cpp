// The test game's sound driver as acme assembled it.
#include "morvi/testkit/sound_driver.hpp"

#include <array>

#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/sound_driver_labels.hpp"

namespace testkit {
namespace detail {
// Its length is driver_end - jump_table, so the bytes placed at jump_table end exactly at the
// driver_end label.
extern const std::array<std::uint8_t,
                        sound_driver_labels::driver_end - sound_driver_labels::jump_table>
    sound_driver_bytes;
}  // namespace detail

SoundDriverCode sound_driver_code() {
    return {sound_driver_labels::jump_table, detail::sound_driver_bytes};
}

void place_sound_driver(morvi::Mem64& image) {
    const auto code = sound_driver_code();
    // A failed write is treated as an internal error here instead of being passed to the caller.
    morvi::check(image.write(code.address, code.bytes).has_value(),
                 "the sound driver fits below $FFFF");
}

morvi::Mem64 sound_driver_image() {
    morvi::Mem64 image;
    place_sound_driver(image);
    return image;
}

}  // namespace testkit
