// The game program's raster interrupt, one 50 Hz frame of it: the column copy split around the
// tile and block animations, the main-line hooks, the stage timer, the player's tile contacts,
// hazards, joystick and movement, the player's sprite frames and the end of a column scroll.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "detail/addr.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/state.hpp"
#include "morvi/extract/builtin_digests.hpp"

namespace {

using morvi::Addr;

// Joystick bits as the CIA gives them, set for a pressed direction.
constexpr std::uint8_t joy_up = 0x01;
constexpr std::uint8_t joy_down = 0x02;
constexpr std::uint8_t joy_left = 0x04;
constexpr std::uint8_t joy_right = 0x08;
// Bit 7 marks that the jump start used the up bit.
constexpr std::uint8_t jump_used_up = 0x80;
// Held fire repeats: 128 on the press, then 8 less a frame down to 0.
constexpr std::uint8_t fire_repeat_start = 128;
constexpr std::uint8_t fire_repeat_step = 8;
// JSR, the instruction of the hack's call.
constexpr std::uint8_t jsr_opcode = 0x20;

// Whether the game image holds the hack's fire-to-jump routine and its call.
bool has_fire_jump_hack() {
    const std::vector<std::uint8_t>& image = data::game_data().ingame;
    morvi::check(image.size() >= std::size_t{addr::fire_jump_call} + 3,
                 "the game image reaches the fire-to-jump call");
    const auto& routine = digests::fire_jump_routine;
    const Addr routine_at = addr::fire_jump_routine;
    if (image[addr::fire_jump_call] != jsr_opcode ||
        image[addr::fire_jump_call + 1u] != morvi::lo(routine_at) ||
        image[addr::fire_jump_call + 2u] != morvi::hi(routine_at)) {
        return false;
    }
    morvi::check(image.size() >= routine_at + routine.size(),
                 "the game image reaches the fire-to-jump routine");
    return std::equal(routine.begin(), routine.end(), image.begin() + routine_at);
}

}  // namespace

// The joystick of the frame from the input.
void GameState::read_joystick(const FrameInput& input) {
    const bool fire = input.fire != 0 || input.item != 0;
    bool up = input.up != 0 || input.jump != 0;
    // Some hacks let fire jump as well.
    if (fire && has_fire_jump_hack()) up = true;
    const auto bits = static_cast<std::uint8_t>(
        (up ? joy_up : 0) | (input.duck != 0 ? joy_down : 0) | (input.left != 0 ? joy_left : 0) |
        (input.right != 0 ? joy_right : 0));
    // Releasing up clears the jump's mark; fire is never stored here.
    joystick_directions =
        up ? static_cast<std::uint8_t>(bits | (joystick_directions & jump_used_up))
           : static_cast<std::uint8_t>(bits & 0x0e);
    if (!fire) {
        joystick_fire = 0;
    } else if (joystick_fire == 0) {
        joystick_fire = fire_repeat_start;
    } else {
        joystick_fire = static_cast<std::uint8_t>(std::max(joystick_fire - fire_repeat_step, 0));
    }
}
