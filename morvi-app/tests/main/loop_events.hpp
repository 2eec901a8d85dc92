// What the tests of the main loops feed them: SDL's key and quit events, and the length of a
// tick on the test's own clock.
#pragma once

#include <SDL.h>

#include "morvi/app/main/loop.hpp"

namespace loop_events {

// One game tick at 50 Hz.
inline constexpr main::Nanos tick_time{20'000'000};

inline SDL_Event key_event(SDL_Keycode key, bool down = true, bool repeat = false, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

inline SDL_Event quit_event() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

}  // namespace loop_events
