// The AUTHENTIC tests' high-score program as acme assembled it.
#include "morvi/testkit/authentic_highscore.hpp"

#include <array>
#include <cstdint>
#include <span>

#include "morvi/testkit/authentic_highscore_labels.hpp"

namespace testkit {
namespace detail {
// From the entry to the end of the key-wait loop; the bytes between the two pieces are filler.
extern const std::array<std::uint8_t, authentic_highscore_labels::hs_wait_end -
                                          authentic_highscore_labels::hs_entry>
    authentic_highscore_bytes;
}  // namespace detail

void put_authentic_highscore(TestGame& game) {
    using namespace authentic_highscore_labels;
    const std::span<const std::uint8_t> bytes(detail::authentic_highscore_bytes);
    // Only the two pieces, so that the game's tables between them stay.
    game.set_bytes(hs_entry, bytes.first(hs_entry_end - hs_entry));
    game.set_bytes(hs_wait, bytes.subspan(hs_wait - hs_entry, hs_wait_end - hs_wait));
}

}  // namespace testkit
