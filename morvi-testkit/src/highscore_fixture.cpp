// The high-score machine's fixtures as acme assembled them.
#include "morvi/testkit/highscore_fixture.hpp"

#include <array>
#include <cstdint>

#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/highscore_fixture_labels.hpp"

namespace testkit {
namespace detail {
// From the first fixture to the end of the last one, the joystick poll's LDA abs and RTS.
extern const std::array<std::uint8_t,
                        highscore_fixture_labels::k_joystick + 4 - highscore_fixture_labels::k_imm>
    highscore_fixture_bytes;
}  // namespace detail

morvi::Mem64 highscore_fixture_image() {
    morvi::Mem64 image;
    morvi::check(
        image.write(highscore_fixture_labels::k_imm, detail::highscore_fixture_bytes).has_value(),
        "the high-score fixtures fit");
    return image;
}

}  // namespace testkit
