// The test game's death arc and the texts of the time-out and the ending, with their setters.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "detail/objects.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/game.hpp"

namespace testkit {

namespace {

constexpr std::uint8_t text_end = 0xFF;

std::vector<std::uint8_t> ended(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    out.push_back(text_end);
    return out;
}

}  // namespace

void TestGame::set_death_arc(std::span<const std::uint8_t> rise) {
    morvi::check(rise.size() <= max_death_arc, "the death arc ends before the row table");
    set_bytes(death_arc_address, ended(rise));
}

void TestGame::set_time_out_text(std::span<const std::uint8_t> codes) {
    set_bytes(time_out_text_address, ended(codes));
}

void TestGame::set_ending_text(std::size_t n, std::span<const std::uint8_t> codes) {
    morvi::check(n < ending_text_addresses.size(), "the ending has three texts");
    morvi::check(codes.size() <= max_ending_text, "an ending text ends before the next");
    set_bytes(ending_text_addresses[n], ended(codes));
}

namespace detail {

void fill_ending(TestGame& game) {
    // Up 31 lines over ten frames, slowing towards the top.
    constexpr std::array<std::uint8_t, 10> rise{6, 5, 4, 4, 3, 3, 2, 2, 1, 1};
    game.set_death_arc(rise);
    game.set_time_out_text(screen_codes("TIME UP"));
    game.set_ending_text(0, screen_codes("YES"));  // the name follows it
    game.set_ending_text(1, screen_codes("YOU HAVE FREED"));
    game.set_ending_text(2, screen_codes("THE DREAM"));
}

}  // namespace detail

}  // namespace testkit
